/*
 * Reads a text font description into glyph rectangles, kerning pairs and page textures, and caches
 * the result by file path. fromFile() finds and reads the file, then parse() goes through it line
 * by line: splitLine() cuts a line into a tag and values, and FieldReader turns values into
 * integers. The first problem found is kept in one string shared by the whole parse; it ends the
 * reading and yields null. Glyphs are checked and stored only after the pages are known.
 */
#include "BitmapFont.h"

#include <charconv>
#include <map>
#include <optional>

#include "FileUtils.h"
#include "Log.h"
#include "TextureCache.h"

namespace engine {

namespace {

// One line of a .fnt file: a tag and its key=value pairs (values may be quoted).
struct FntLine {
    std::string tag;
    std::map<std::string, std::string, std::less<>> values;
};

// Walks the line once with `i`. The line `page id=0 file="a b.png"` gives tag `page`, `id` = `0`
// and `file` = `a b.png`; quotes let a value hold spaces. A key without `=` gets an empty value,
// and a repeated key keeps its last one.
FntLine splitLine(std::string_view line) {
    FntLine result;
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    skipSpaces();
    const std::size_t tagStart = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        ++i;
    result.tag = std::string(line.substr(tagStart, i - tagStart));
    while (true) {
        skipSpaces();
        if (i >= line.size()) break;
        const std::size_t keyStart = i;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t')
            ++i;
        std::string key(line.substr(keyStart, i - keyStart));
        std::string value;
        if (i < line.size() && line[i] == '=') {
            ++i;
            if (i < line.size() && line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                // An unclosed quote takes the rest of the line.
                const std::size_t end = close == std::string_view::npos ? line.size() : close;
                value = std::string(line.substr(i + 1, end - i - 1));
                i = end == line.size() ? end : end + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                    ++i;
                value = std::string(line.substr(valueStart, i - valueStart));
            }
        }
        result.values[std::move(key)] = std::move(value);
    }
    return result;
}

// Reads the integer `key` of a line; a missing key gives `fallback` when one is allowed.
class FieldReader {
  public:
    FieldReader(const FntLine& l, int number, std::string& problem)
        : line(l), lineNumber(number), error(problem) {}

    // The fallback covers a missing key only; a present but malformed value still fails.
    bool read(const char* key, int& out, std::optional<int> fallback = std::nullopt) {
        const auto it = line.values.find(key);
        if (it == line.values.end()) {
            if (fallback) {
                out = *fallback;
                return true;
            }
            return fail(std::string("has no \"") + key + "\"");
        }
        const std::string& text = it->second;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, out);
        // The whole text must be a number: `12px` stops at `p`, so ptr != end, and a value too
        // large for int sets ec.
        if (ec != std::errc() || ptr != end) {
            return fail(std::string("bad value \"") + text + "\" for \"" + key + "\"");
        }
        return true;
    }
    // Keeps the first problem and returns false, so read() can pass the result straight on.
    bool fail(const std::string& what) {
        if (error.empty())
            error = "line " + std::to_string(lineNumber) + ": " + line.tag + " " + what;
        return false;
    }

  private:
    const FntLine& line;
    int lineNumber;
    std::string& error;
};

std::map<std::string, Ptr<BitmapFont>>& fontCache() {
    static std::map<std::string, Ptr<BitmapFont>> cache;
    return cache;
}

}  // namespace

Ptr<BitmapFont> BitmapFont::fromFile(const std::string& fntFile, std::string* error) {
    // Returns nullptr so each failure can report and return in one statement; the message goes to
    // the caller or, without `error`, to the log.
    auto report = [&](const std::string& problem) {
        const std::string message = "bitmap font \"" + fntFile + "\": " + problem;
        if (error) {
            *error = message;
        } else {
            log("Error: %s", message.c_str());
        }
        return nullptr;
    };
    const std::string path = FileUtils::instance().fullPathForFilename(fntFile);
    if (path.empty()) return report("not found in the resource paths");
    // Keyed by the resolved path, so names that lead to the same file share one font.
    if (auto it = fontCache().find(path); it != fontCache().end()) return it->second;

    const auto contents = FileUtils::instance().getStringFromFile(path);
    if (!contents) return report("cannot be read");
    std::string problem;
    Ptr<BitmapFont> font = parse(*contents, FileUtils::directoryOf(path), &problem);
    if (!font) return report(problem);
    // Only a successful parse is cached; after a failure the next call reads the file again.
    fontCache()[path] = font;
    return font;
}

// Drops only the cache's references: a font held elsewhere by Ptr lives on, and the next
// fromFile() parses afresh.
void BitmapFont::clearCache() {
    fontCache().clear();
}

Ptr<BitmapFont> BitmapFont::parse(std::string_view text, const std::string& directory,
                                  std::string* error) {
    std::string problem;
    auto font = make<BitmapFont>();
    bool hasCommon = false;
    std::map<int, Ptr<Texture>> pageById;
    struct PendingChar {
        int id;
        BitmapGlyph glyph;
        int lineNumber;
    };
    // Held back until the lines are read, because a char line may come before the page line it
    // names.
    std::vector<PendingChar> chars;

    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size() && problem.empty()) {
        // find() gives npos on a last line without a newline; min() turns that into the text's
        // end, and `start` then passes it and ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++lineNumber;
        const FntLine line = splitLine(text.substr(start, end - start));
        start = end + 1;
        FieldReader field(line, lineNumber, problem);

        if (line.tag == "info") {
            int size = 0;
            // The sign is dropped: size=-32 is stored as 32. A bad value needs no break, since the
            // set problem ends the loop.
            if (field.read("size", size, 0)) font->size = static_cast<float>(std::abs(size));
        } else if (line.tag == "common") {
            int lineHeight = 0, base = 0;
            if (!field.read("lineHeight", lineHeight) || !field.read("base", base)) break;
            if (lineHeight <= 0) {
                field.fail("lineHeight must be positive");
                break;
            }
            font->lineHeight = static_cast<float>(lineHeight);
            font->base = static_cast<float>(base);
            hasCommon = true;
        } else if (line.tag == "page") {
            int id = 0;
            if (!field.read("id", id)) break;
            const auto file = line.values.find("file");
            if (file == line.values.end() || file->second.empty()) {
                field.fail("has no \"file\"");
                break;
            }
            std::string imageProblem;
            // The two are joined without a separator, so a non-empty directory must end in one.
            Ptr<Texture> page =
                TextureCache::instance().addImage(directory + file->second, &imageProblem);
            if (!page) {
                field.fail("page " + imageProblem);
                break;
            }
            if (pageById.count(id)) {
                field.fail("repeats page id " + std::to_string(id));
                break;
            }
            pageById[id] = std::move(page);
        } else if (line.tag == "char") {
            int id = 0, x = 0, y = 0, w = 0, h = 0, xo = 0, yo = 0, xa = 0, page = 0;
            if (!field.read("id", id) || !field.read("x", x) || !field.read("y", y) ||
                !field.read("width", w) || !field.read("height", h) ||
                !field.read("xoffset", xo, 0) || !field.read("yoffset", yo, 0) ||
                !field.read("xadvance", xa) || !field.read("page", page, 0)) {
                break;
            }
            if (id < 0 || x < 0 || y < 0 || w < 0 || h < 0) {
                field.fail("has a negative id or rectangle");
                break;
            }
            BitmapGlyph glyph;
            glyph.rect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                              static_cast<float>(h));
            glyph.xOffset = static_cast<float>(xo);
            glyph.yOffset = static_cast<float>(yo);
            glyph.xAdvance = static_cast<float>(xa);
            glyph.page = page;
            chars.push_back({id, glyph, lineNumber});
        } else if (line.tag == "kerning") {
            int first = 0, second = 0, amount = 0;
            if (!field.read("first", first) || !field.read("second", second) ||
                !field.read("amount", amount)) {
                break;
            }
            // Packs the pair into one 64-bit key, first in the high half: 65 and 86 give 65 << 32
            // | 86. Going through uint32_t keeps a negative `second` from spreading sign bits over
            // the high half. getKerning() must build the same key.
            const auto key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32 |
                             static_cast<std::uint32_t>(second);
            font->kernings[key] = static_cast<float>(amount);
        }
        // Other lines (chars count=, kernings count=, blank) carry nothing we need.
    }

    if (problem.empty() && !hasCommon) problem = "no \"common\" line with lineHeight and base";
    if (problem.empty() && pageById.empty()) problem = "no \"page\" line";
    // Pages are used by index: their ids must be 0, 1, 2...
    if (problem.empty()) {
        int expected = 0;
        for (auto& [id, page] : pageById) {
            // The map goes through ids in rising order, so ids 0 and 2 fail at 2, where 1 was
            // expected.
            if (id != expected++) {
                problem = "page ids must run 0, 1, 2... (found " + std::to_string(id) + ")";
                break;
            }
            font->pages.push_back(page);
        }
    }
    for (const PendingChar& c : chars) {
        if (!problem.empty()) break;
        const std::string where =
            "line " + std::to_string(c.lineNumber) + ": char " + std::to_string(c.id) + " ";
        if (c.glyph.page < 0 || static_cast<std::size_t>(c.glyph.page) >= font->pages.size()) {
            problem = where + "names missing page " + std::to_string(c.glyph.page);
            break;
        }
        const Texture* page = font->pages[static_cast<std::size_t>(c.glyph.page)].get();
        // Touching the edge is allowed: x=200 with width 56 fits a page 256 wide, width 57 does
        // not.
        if (c.glyph.rect.maxX() > static_cast<float>(page->getWidth()) ||
            c.glyph.rect.maxY() > static_cast<float>(page->getHeight())) {
            problem = where + "lies outside its page image";
            break;
        }
        font->glyphs[static_cast<char32_t>(c.id)] = c.glyph;
    }

    // A half-filled font is released here, so the caller gets a complete font or null.
    if (!problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    return font;
}

// The pointer leads into the font's own table, so the caller must keep the font while using it.
const BitmapGlyph* BitmapFont::getGlyph(char32_t c) const {
    const auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

// A pair without an entry needs no adjustment and gives 0.
float BitmapFont::getKerning(char32_t first, char32_t second) const {
    const auto it = kernings.find(static_cast<std::uint64_t>(first) << 32 | second);
    return it == kernings.end() ? 0 : it->second;
}

Texture* BitmapFont::getPage(std::size_t index) const {
    return index < pages.size() ? pages[index].get() : nullptr;
}

}  // namespace engine
