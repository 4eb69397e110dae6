/*
 * Turns atlas property lists into named SpriteFrames and hands them out by name.
 * addSpriteFramesWithFile resolves the file, reads its list, fetches the texture and has
 * stageFrame check each description into a local vector; the shared map is touched only after the
 * last one has passed. BraceReader parses the rect, offset and size strings for that check. The
 * file's path is recorded last, so a failed load can be tried again, and removeSpriteFrames clears
 * frames and paths together so that a later load reads the file anew.
 */
#include "SpriteFrameCache.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "Log.h"
#include "NumberText.h"
#include "PropertyList.h"
#include "TextureCache.h"
#include "Value.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Reads the brace notation of atlases: "{a,b}" and "{{a,b},{c,d}}", spaces allowed.
class BraceReader {
  public:
    // Keeps a view, not a copy, so the source string has to outlive the reader.
    explicit BraceReader(std::string_view source) : text(source) {}

    // The && chain is the grammar, read left to right. On failure the input is partly consumed and
    // a may already be written, so callers drop the outputs when this returns false.
    bool pair(float& a, float& b) {
        return eat('{') && number(a) && eat(',') && number(b) && eat('}');
    }
    bool pairOfPairs(float& a, float& b, float& c, float& d) {
        return eat('{') && pair(a, b) && eat(',') && pair(c, d) && eat('}');
    }
    // Catches trailing text: "{1,2}x" passes pair() but fails here.
    bool atEnd() {
        skipSpaces();
        return text.empty();
    }

  private:
    std::string_view text;

    void skipSpaces() {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
    }
    // Consumes c only when it comes next after any blanks; on a mismatch the blanks are gone but
    // the other character stays.
    bool eat(char c) {
        skipSpaces();
        if (text.empty() || text.front() != c) return false;
        text.remove_prefix(1);
        return true;
    }
    bool number(float& out) {
        skipSpaces();
        size_t length = 0;
        // Takes the longest run of characters that may occur in a number and leaves the verdict on
        // the whole run to readWholeNumber. In "{60,40}" the first run is "60", because the comma
        // ends it.
        while (length < text.size() &&
               std::string_view("0123456789+-.eE").find(text[length]) != std::string_view::npos) {
            ++length;
        }
        if (length == 0) return false;
        const auto number = readWholeNumber(text.substr(0, length));
        // A magnitude beyond float, such as 1e39, is refused before the cast, whose result would
        // be undefined for it.
        if (!number || std::fabs(*number) > std::numeric_limits<float>::max()) return false;
        out = static_cast<float>(*number);
        text.remove_prefix(length);
        return true;
    }
};

// Serves sizes as well: stageFrame reads "sourceSize" with it and takes x as the width and y as
// the height.
std::optional<Vec2> readPoint(const std::string& text) {
    BraceReader reader(text);
    Vec2 p;
    if (!reader.pair(p.x, p.y) || !reader.atEnd()) return std::nullopt;
    return p;
}

std::optional<Rect> readRect(const std::string& text) {
    BraceReader reader(text);
    Rect r;
    if (!reader.pairOfPairs(r.origin.x, r.origin.y, r.size.width, r.size.height) ||
        !reader.atEnd()) {
        return std::nullopt;
    }
    return r;
}

// Gives different spellings of a path one key, so "a/../b.plist" and "b.plist" match. The
// normalising is purely textual and does not resolve symbolic links; if no absolute path can be
// formed, the given path is the key.
std::string absoluteKey(const std::string& fullPath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fullPath, ec);
    return ec ? fullPath : absolute.lexically_normal().string();
}

// The checked values of one frame, held back until the whole atlas has passed.
struct StagedFrame {
    std::string name;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
};

// Checks one frame description; returns the fault, or an empty string when it is sound.
std::string stageFrame(const std::string& name, const Value& description, const Texture& texture,
                       StagedFrame& out) {
    const std::string where = "frame \"" + name + "\": ";
    if (!description.isMap())
        return where + "is a " + typeName(description.getType()) + ", not a dict";
    const ValueMap& fields = description.asValueMap();

    const Value& rectValue = valueForKey(fields, "rect");
    const auto rect = rectValue.isString() ? readRect(rectValue.asString()) : std::nullopt;
    if (!rect) return where + "\"rect\" is missing or not \"{{x,y},{w,h}}\"";
    if (rect->size.width <= 0 || rect->size.height <= 0) return where + "\"rect\" is empty";

    out.name = name;
    out.rect = *rect;
    out.rotated = valueForKey(fields, "rotated").asBool();

    // A rotated frame lies on its side in the texture.
    const float coveredWidth = out.rotated ? rect->size.height : rect->size.width;
    // A rect of {{2,2},{60,40}} that is rotated covers 40 x 60 pixels and so reaches x 42 and y
    // 62: it fits a 64 x 64 texture but not one 60 high. Ending exactly on the texture's edge is
    // allowed.
    const float coveredHeight = out.rotated ? rect->size.width : rect->size.height;
    if (rect->minX() < 0 || rect->minY() < 0 ||
        rect->minX() + coveredWidth > static_cast<float>(texture.getWidth()) ||
        rect->minY() + coveredHeight > static_cast<float>(texture.getHeight())) {
        return where + "\"rect\" reaches outside the " + std::to_string(texture.getWidth()) + "x" +
               std::to_string(texture.getHeight()) + " texture";
    }

    // A null value leaves the default offset; anything else must be a string that parses, or the
    // frame is faulty.
    if (const Value& offset = valueForKey(fields, "offset"); !offset.isNull()) {
        const auto point = offset.isString() ? readPoint(offset.asString()) : std::nullopt;
        if (!point) return where + "\"offset\" is not \"{x,y}\"";
        out.offset = *point;
    }
    out.sourceSize = rect->size;
    if (const Value& source = valueForKey(fields, "sourceSize"); !source.isNull()) {
        const auto size = source.isString() ? readPoint(source.asString()) : std::nullopt;
        if (!size || size->x <= 0 || size->y <= 0) return where + "\"sourceSize\" is not \"{w,h}\"";
        out.sourceSize = Size(size->x, size->y);
    }
    return {};
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& atlasPlist) {
    const auto fail = [&](const std::string& problem) {
        log("Error: atlas \"%s\": %s; no frames added", atlasPlist.c_str(), problem.c_str());
        return false;
    };
    const std::string path = FileUtils::instance().fullPathForFilename(atlasPlist);
    if (path.empty()) return fail("not found in the resource paths");
    const std::string key = absoluteKey(path);
    // A file loaded before counts as success without being read again, so frames replaced by hand
    // since then stay as they are.
    if (loadedFiles.count(key)) return true;

    std::string problem;
    const auto atlas = readPropertyList(key, &problem);
    if (!atlas) return fail(problem);

    const Value& framesValue = valueForKey(*atlas, "frames");
    if (!framesValue.isMap()) return fail("no \"frames\" dict");
    if (framesValue.asValueMap().empty()) return fail("\"frames\" is empty");
    const Value& textureName = valueForKey(valueForKey(*atlas, "metadata").asValueMap(), "texture");
    if (!textureName.isString() || textureName.asString().empty()) {
        return fail("no \"metadata\" dict with a \"texture\" name");
    }

    // Next to the atlas that was found, not wherever the search paths would lead.
    const fs::path texturePath = fs::path(key).parent_path() / textureName.asString();
    // The texture is needed before the frames can be checked, because stageFrame compares each
    // rect with its size.
    const Ptr<Texture> texture =
        TextureCache::instance().addImage(texturePath.lexically_normal().string(), &problem);
    if (!texture) return fail(problem);

    std::vector<StagedFrame> staged;
    for (const auto& [name, description] : framesValue.asValueMap()) {
        StagedFrame frame;
        // The first faulty frame ends the load; the ones staged before it are simply discarded.
        problem = stageFrame(name, description, *texture, frame);
        if (!problem.empty()) return fail(problem);
        staged.push_back(std::move(frame));
    }

    // Nothing can be refused from here on. All frames of the atlas share the one texture, and a
    // sprite that holds a replaced frame keeps it through its own Ptr.
    for (const StagedFrame& frame : staged) {
        frames.insert_or_assign(frame.name, SpriteFrame::create(texture, frame.rect, frame.rotated,
                                                                frame.offset, frame.sourceSize));
    }
    loadedFiles.insert(key);
    return true;
}

bool SpriteFrameCache::hasFramesFromFile(const std::string& atlasPlist) const {
    const std::string path = FileUtils::instance().fullPathForFilename(atlasPlist);
    // Resolves the name just as loading does, so a file that can no longer be found gives false
    // even while its frames are still cached.
    return !path.empty() && loadedFiles.count(absoluteKey(path)) > 0;
}

Ptr<SpriteFrame> SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    const auto it = frames.find(name);
    return it == frames.end() ? nullptr : it->second;
}

void SpriteFrameCache::addSpriteFrame(Ptr<SpriteFrame> frame, const std::string& name) {
    if (!frame || name.empty()) {
        log("Error: addSpriteFrame(\"%s\") without a frame or a name; ignored", name.c_str());
        return;
    }
    // Leaves loadedFiles alone, since the frame belongs to no atlas; loading an atlas that has the
    // same name replaces it.
    frames.insert_or_assign(name, std::move(frame));
}

void SpriteFrameCache::removeSpriteFrames() {
    frames.clear();
    loadedFiles.clear();
}

}  // namespace engine
