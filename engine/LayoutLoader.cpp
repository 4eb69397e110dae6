/*
 * Turns JSON layout files into node trees and timelines in two steps: a file is first read into a
 * staged description, and nodes are then built from that description as often as asked. findLayout
 * resolves a name to a full path and stages the file on first use; the result stays in one shared
 * cache until purgeCache. Reader converts the JSON values and logs wrong ones with their place, so
 * a bad value costs that value or its entry while the rest still loads. Builder walks the staged
 * tree, creates the widgets and nests further layouts as it meets them. When a file gives nothing
 * usable, callers get an empty node or timeline.
 */
#include "LayoutLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "BitmapLabel.h"
#include "Button.h"
#include "FileUtils.h"
#include "JsonText.h"
#include "Label.h"
#include "Log.h"
#include "ParticleSystem.h"
#include "ProgressBar.h"
#include "ScrollView.h"
#include "SpriteFrameCache.h"
#include "TextField.h"
#include "TextureCache.h"

namespace engine {

namespace {

using nlohmann::json;

// --- The staged description --------------------------------------------------------------

enum class NodeType {
    // A new type also needs its JSON name in nodeTypes, an entry in typeKeys, whose at() throws
    // without one, and a case in Builder::build, which dereferences the node straight after its
    // switch.
    Node,
    Sprite,
    Text,
    BitmapText,
    Button,
    TextField,
    ProgressBar,
    ScrollView,
    Particle,
    File
};

// One node as read from the file, with no live engine objects, so the same description can be
// built many times. An unset optional means the key was absent or its value was rejected; the
// builder then skips the setter or uses its own default. For strings, empty plays that part, so ""
// and a missing key look the same.
struct NodeDesc {
    NodeType type = NodeType::Node;
    std::string path;  // for messages

    std::string name;
    std::optional<int> tag;
    std::optional<Vec2> position;
    std::optional<Vec2> anchor;
    std::optional<Size> size;
    std::optional<Vec2> scale;
    std::optional<float> rotation;
    std::optional<bool> visible;
    std::optional<std::uint8_t> opacity;
    std::optional<Color3B> color;
    // Applied by the parent when it adds this node as a child. The z of a file's root node
    // therefore has no effect, and a nested layout takes the z of the File node that names it.
    int z = 0;

    std::string image;  // Sprite, ProgressBar
    std::string text;   // Text, BitmapText, TextField
    std::string font;   // Text, TextField
    std::optional<float> fontSize;
    std::optional<Color4B> textColor;
    std::optional<TextHAlignment> hAlign;
    std::optional<TextVAlignment> vAlign;
    std::string fnt;
    std::string normal, pressed, disabled;  // Button
    std::optional<float> zoom;
    std::optional<bool> enabled;
    std::string title, titleFont;
    std::optional<float> titleFontSize;
    std::optional<Color3B> titleColor;
    std::string placeholder;  // TextField
    std::optional<int> maxLength;
    std::optional<float> percent;  // ProgressBar
    // Read from the key "direction", which scrollDirection shares; the node type decides which of
    // the two is filled.
    std::optional<ProgressDirection> progressDirection;
    std::optional<Size> innerSize;  // ScrollView
    std::optional<ScrollDirection> scrollDirection;
    std::string file;  // Particle, File

    std::vector<NodeDesc> children;
};

// The result of staging one file, held as const in the cache and shared by whoever builds from it.
// When fatalError is set, root and timeline are both unset. Without a fatal error either may still
// be missing, as in a file that holds just a timeline.
struct StagedLayout {
    std::string filename;  // as first asked for
    std::string fullPath;
    std::string fatalError;  // the file gave nothing usable
    std::optional<NodeDesc> root;
    std::shared_ptr<const TimelineData> timeline;
};

const std::map<std::string_view, NodeType>& nodeTypes() {
    // The string_view keys point at string literals, which live as long as the program, so the map
    // never holds a dangling name.
    static const std::map<std::string_view, NodeType> types = {
        {"Node", NodeType::Node},
        {"Sprite", NodeType::Sprite},
        {"Text", NodeType::Text},
        {"BitmapText", NodeType::BitmapText},
        {"Button", NodeType::Button},
        {"TextField", NodeType::TextField},
        {"ProgressBar", NodeType::ProgressBar},
        {"ScrollView", NodeType::ScrollView},
        {"Particle", NodeType::Particle},
        {"File", NodeType::File},
    };
    return types;
}

// The keys each node type takes besides the common ones.
const std::set<std::string_view>& typeKeys(NodeType type) {
    // A new property has to be listed here, stored in NodeDesc, read in stageNode and used in
    // Builder::build. If it is missing from this table it is still read, but stageNode logs it as
    // unknown for the type.
    static const std::map<NodeType, std::set<std::string_view>> keys = {
        {NodeType::Node, {}},
        {NodeType::Sprite, {"image"}},
        {NodeType::Text, {"text", "font", "fontSize", "textColor", "hAlign", "vAlign"}},
        {NodeType::BitmapText, {"text", "fnt", "hAlign"}},
        {NodeType::Button,
         {"normal", "pressed", "disabled", "zoom", "enabled", "title", "titleFont", "titleFontSize",
          "titleColor"}},
        {NodeType::TextField,
         {"text", "placeholder", "font", "fontSize", "textColor", "maxLength"}},
        {NodeType::ProgressBar, {"image", "percent", "direction"}},
        {NodeType::ScrollView, {"innerSize", "direction"}},
        {NodeType::Particle, {"file"}},
        {NodeType::File, {"file"}},
    };
    // Throws std::out_of_range for a type without an entry, which is why Node is listed with an
    // empty set.
    return keys.at(type);
}

// Accepted on every known node type, so stageNode checks a key against this set and the set from
// typeKeys together.
const std::set<std::string_view> kCommonKeys = {"type",  "name",  "tag",      "position", "anchor",
                                                "size",  "scale", "rotation", "visible",  "opacity",
                                                "color", "z",     "children"};

// --- Reading values ------------------------------------------------------------------------

// A value as a message shows it, cut short when long.
std::string shown(const json& value) {
    std::string text = value.dump();
    // 57 characters plus the three dots make 60, so a cut text is no longer than the longest one
    // shown whole.
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// A JSON whole number that fits `lo..hi`, else nothing.
std::optional<int> wholeNumber(const json& v, long long lo, long long hi) {
    // A number written with a fraction part, such as 5.0, is stored as floating point and is
    // refused here, even though its value is whole.
    if (!v.is_number_integer()) return std::nullopt;
    // Checked before the signed conversion below, which could wrap a huge value into range:
    // 18446744073709551615 would turn into -1 and pass as an int. The cast of hi relies on callers
    // passing a bound that is not negative.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(hi))
        return std::nullopt;
    const long long n = v.get<long long>();
    if (n < lo || n > hi) return std::nullopt;
    return static_cast<int>(n);
}

// Numbers too large for a float are refused here, because converting them from double would be
// undefined: 1e39 fails, while 3e38 passes.
bool isFloat(const json& v) {
    return v.is_number() && std::abs(v.get<double>()) <= std::numeric_limits<float>::max();
}

// Reads one file's JSON into the staged form; every fault is logged with the file and place.
class Reader {
  public:
    // Keeps a reference to the name, not a copy, so the string has to outlive the Reader.
    explicit Reader(const std::string& layoutFile) : file(layoutFile) {}

    // The common exit for reading faults. It logs and returns, and the caller decides what is
    // dropped or replaced.
    void fault(const std::string& where, const std::string& what) const {
        log("Error: Layout \"%s\": %s: %s", file.c_str(), where.c_str(), what.c_str());
    }

    // Each reader leaves `out` alone when the key is absent, and logs a wrong value.
    bool expect(bool isRight, const std::string& where, const char* key, const json& value,
                const char* wanted) const {
        // Hands the condition back so that callers can test and report in one step. A string "3"
        // given for "z" on node "panel/ok" logs: node "panel/ok": "z" should be a whole number,
        // not "3".
        if (!isRight) {
            fault(where,
                  std::string("\"") + key + "\" should be " + wanted + ", not " + shown(value));
        }
        return isRight;
    }

    // Picks the conversion from the type of the target field, so declaring a field as
    // optional<Size> is enough to have its key checked as a size. A rejected value leaves the
    // field as it was, which for a fresh NodeDesc means unset.
    template <class T>
    void read(const json& object, const char* key, const std::string& where,
              std::optional<T>& out) const {
        auto it = object.find(key);
        if (it == object.end()) return;
        if (auto value = convert<T>(*it, where, key)) out = *value;
    }

    // Overload for plain string fields. Since a wrong value leaves the target alone, a caller can
    // preset a default, as stageNode does with the type name.
    void read(const json& object, const char* key, const std::string& where,
              std::string& out) const {
        auto it = object.find(key);
        if (it == object.end()) return;
        if (expect(it->is_string(), where, key, *it, "a string")) out = it->get<std::string>();
    }

    // Has no general body; the specializations below supply one per supported type. A new type
    // needs its own, declared before the first read or convert that uses it.
    template <class T>
    std::optional<T> convert(const json& v, const std::string& where, const char* key) const;

  private:
    // The key is passed along for the message only; the value has already been looked up by the
    // caller.
    std::optional<float> number(const json& v, const std::string& where, const char* key,
                                const char* wanted) const {
        if (!expect(isFloat(v), where, key, v, wanted)) return std::nullopt;
        return v.get<float>();
    }
    // Takes exactly two numbers. The size test comes before v[0] and v[1] are touched, so a short
    // array is reported and not read past its end.
    std::optional<std::array<float, 2>> pair(const json& v, const std::string& where,
                                             const char* key) const {
        const bool isPair = v.is_array() && v.size() == 2 && isFloat(v[0]) && isFloat(v[1]);
        if (!expect(isPair, where, key, v, "[x, y] numbers")) return std::nullopt;
        return std::array<float, 2>{v[0].get<float>(), v[1].get<float>()};
    }
    // Refuses values outside 0..255 instead of clamping them, so an opacity of 300 is logged and
    // the field stays unset.
    std::optional<std::uint8_t> byte(const json& v, const std::string& where,
                                     const char* key) const {
        const auto n = wholeNumber(v, 0, 255);
        if (!expect(n.has_value(), where, key, v, "a whole number 0..255")) return std::nullopt;
        return static_cast<std::uint8_t>(*n);
    }
    // Serves both colour types. Without hasAlpha, a fourth component makes the whole value wrong;
    // with it, a missing fourth component means opaque, so [255, 128, 0] becomes 255, 128, 0 with
    // alpha 255.
    std::optional<Color4B> color(const json& v, const std::string& where, const char* key,
                                 bool hasAlpha) const {
        bool isColor = v.is_array() && (v.size() == 3 || (hasAlpha && v.size() == 4));
        // Stops at the first bad component, and does not run at all when the array has the wrong
        // length or the value is no array.
        for (std::size_t i = 0; isColor && i < v.size(); ++i)
            isColor = wholeNumber(v[i], 0, 255).has_value();
        if (!expect(isColor, where, key, v,
                    hasAlpha ? "[r, g, b] or [r, g, b, a] of 0..255" : "[r, g, b] of 0..255")) {
            return std::nullopt;
        }
        // The narrowing loses nothing, since the loop above has shown that the components are
        // whole numbers in 0..255.
        auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(v[i].get<int>()); };
        return Color4B{at(0), at(1), at(2), v.size() == 4 ? at(3) : std::uint8_t{255}};
    }
    // Looks the string up in a short list of names. The match is exact, including upper and lower
    // case, so "Left" is refused where "left" is accepted.
    template <class E>
    std::optional<E> choice(const json& v, const std::string& where, const char* key,
                            std::initializer_list<std::pair<std::string_view, E>> names,
                            const char* wanted) const {
        if (v.is_string()) {
            for (const auto& [name, value] : names) {
                if (v.get<std::string>() == name) return value;
            }
        }
        // Reached both by a value that is no string and by a string that matches no name; the
        // result of expect is not needed, just its message.
        expect(false, where, key, v, wanted);
        return std::nullopt;
    }

    // A reference into the caller's data: stageFile passes its own parameter, and Builder passes
    // the name held by a staged layout.
    const std::string& file;
};

template <>
std::optional<int> Reader::convert<int>(const json& v, const std::string& where,
                                        const char* key) const {
    const auto n = wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!expect(n.has_value(), where, key, v, "a whole number")) return std::nullopt;
    return n;
}
template <>
std::optional<float> Reader::convert<float>(const json& v, const std::string& where,
                                            const char* key) const {
    return number(v, where, key, "a number");
}
template <>
std::optional<bool> Reader::convert<bool>(const json& v, const std::string& where,
                                          const char* key) const {
    if (!expect(v.is_boolean(), where, key, v, "true or false")) return std::nullopt;
    return v.get<bool>();
}
template <>
std::optional<std::uint8_t> Reader::convert<std::uint8_t>(const json& v, const std::string& where,
                                                          const char* key) const {
    return byte(v, where, key);
}
// Besides [x, y], this form depends on the key text, so a caller that wants the single-number
// shorthand must pass "scale" as the key. With it, 2 becomes (2, 2); under another key such as
// "position" the same 2 is a fault.
template <>
std::optional<Vec2> Reader::convert<Vec2>(const json& v, const std::string& where,
                                          const char* key) const {
    // A single number for "scale" scales both ways.
    if (v.is_number() && std::string_view(key) == "scale") {
        return Vec2{v.get<float>(), v.get<float>()};
    }
    const auto p = pair(v, where, key);
    return p ? std::optional<Vec2>(Vec2{(*p)[0], (*p)[1]}) : std::nullopt;
}
// Checks in two steps, so a value logs one message at most: first the shape, then the sign. [0, 0]
// is accepted, [-1, 5] is not.
template <>
std::optional<Size> Reader::convert<Size>(const json& v, const std::string& where,
                                          const char* key) const {
    const auto p = pair(v, where, key);
    if (!p) return std::nullopt;
    if (!expect((*p)[0] >= 0 && (*p)[1] >= 0, where, key, v, "a size [w, h] of at least 0")) {
        return std::nullopt;
    }
    return Size{(*p)[0], (*p)[1]};
}
// Reads through the four-component form with alpha refused, then drops the filled-in 255.
template <>
std::optional<Color3B> Reader::convert<Color3B>(const json& v, const std::string& where,
                                                const char* key) const {
    const auto c = color(v, where, key, false);
    return c ? std::optional<Color3B>(Color3B{c->r, c->g, c->b}) : std::nullopt;
}
template <>
std::optional<Color4B> Reader::convert<Color4B>(const json& v, const std::string& where,
                                                const char* key) const {
    return color(v, where, key, true);
}
template <>
std::optional<TextHAlignment> Reader::convert<TextHAlignment>(const json& v,
                                                              const std::string& where,
                                                              const char* key) const {
    return choice<TextHAlignment>(v, where, key,
                                  {{"left", TextHAlignment::Left},
                                   {"center", TextHAlignment::Center},
                                   {"right", TextHAlignment::Right}},
                                  "\"left\", \"center\" or \"right\"");
}
template <>
std::optional<TextVAlignment> Reader::convert<TextVAlignment>(const json& v,
                                                              const std::string& where,
                                                              const char* key) const {
    return choice<TextVAlignment>(v, where, key,
                                  {{"top", TextVAlignment::Top},
                                   {"center", TextVAlignment::Center},
                                   {"bottom", TextVAlignment::Bottom}},
                                  "\"top\", \"center\" or \"bottom\"");
}
template <>
std::optional<ProgressDirection> Reader::convert<ProgressDirection>(const json& v,
                                                                    const std::string& where,
                                                                    const char* key) const {
    return choice<ProgressDirection>(v, where, key,
                                     {{"leftToRight", ProgressDirection::LeftToRight},
                                      {"rightToLeft", ProgressDirection::RightToLeft}},
                                     "\"leftToRight\" or \"rightToLeft\"");
}
template <>
std::optional<ScrollDirection> Reader::convert<ScrollDirection>(const json& v,
                                                                const std::string& where,
                                                                const char* key) const {
    return choice<ScrollDirection>(v, where, key,
                                   {{"vertical", ScrollDirection::Vertical},
                                    {"horizontal", ScrollDirection::Horizontal},
                                    {"both", ScrollDirection::Both}},
                                   "\"vertical\", \"horizontal\" or \"both\"");
}
template <>
std::optional<Easing> Reader::convert<Easing>(const json& v, const std::string& where,
                                              const char* key) const {
    return choice<Easing>(v, where, key,
                          {{"linear", Easing::Linear},
                           {"hold", Easing::Hold},
                           {"cubicIn", Easing::CubicIn},
                           {"cubicOut", Easing::CubicOut},
                           {"cubicInOut", Easing::CubicInOut}},
                          "\"linear\", \"hold\", \"cubicIn\", \"cubicOut\" or \"cubicInOut\"");
}
// The property chosen here decides how stageKey reads the values of a track's keys.
template <>
std::optional<TrackProperty> Reader::convert<TrackProperty>(const json& v, const std::string& where,
                                                            const char* key) const {
    return choice<TrackProperty>(
        v, where, key,
        {{"position", TrackProperty::Position},
         {"scale", TrackProperty::Scale},
         {"rotation", TrackProperty::Rotation},
         {"opacity", TrackProperty::Opacity},
         {"color", TrackProperty::Color},
         {"visible", TrackProperty::Visible},
         {"anchor", TrackProperty::Anchor},
         {"spriteFrame", TrackProperty::SpriteFrame}},
        "one of \"position\", \"scale\", \"rotation\", \"opacity\", \"color\", \"visible\", "
        "\"anchor\", \"spriteFrame\"");
}

// --- Staging the node tree -----------------------------------------------------------------

std::string childPath(const std::string& parentPath, const std::string& name, std::size_t index) {
    // An unnamed child is known by its position, so the third child of "menu" becomes "menu/[2]".
    // Children of the root get no leading slash and no root name, because the root's own path is
    // empty.
    const std::string step = name.empty() ? "[" + std::to_string(index) + "]" : name;
    return parentPath.empty() ? step : parentPath + "/" + step;
}

// An empty path is the root's, since childPath gives every child at least a name or an index.
std::string nodePlace(const NodeDesc& node) {
    return node.path.empty() ? std::string("root node") : "node \"" + node.path + "\"";
}

// Stages a node and, by recursion, its children. It always returns a node: wrong values are logged
// and skipped, and an unknown type still keeps its common properties and its children, so one bad
// entry does not lose the branch below it.
NodeDesc stageNode(const Reader& in, const json& j, const std::string& path) {
    NodeDesc node;
    node.path = path;
    const std::string where = nodePlace(node);

    // Stays true when "type" is missing or is no string, since the name then keeps its default
    // "Node" and is found in the table.
    bool isKnownType = true;
    std::string typeName = "Node";
    in.read(j, "type", where, typeName);
    if (auto it = nodeTypes().find(typeName); it != nodeTypes().end()) {
        node.type = it->second;
    } else {
        in.fault(where, "unknown node type \"" + typeName + "\"; it becomes a plain Node");
        isKnownType = false;
    }
    // With an unknown type there is no list to check against, so its keys would all be reported
    // for one misspelt type name. The single message above stands for them.
    if (isKnownType) {
        const auto& extra = typeKeys(node.type);
        for (const auto& [key, value] : j.items()) {
            if (!kCommonKeys.count(key) && !extra.count(key)) {
                // The key is reported only; nothing stops the reads below from storing it. In
                // Builder::build, a case uses the fields of its own type, so a stray "title" on a
                // Text node has no effect on the label.
                in.fault(where, "unknown property \"" + key + "\" for a " + typeName + " node");
            }
        }
    }

    in.read(j, "name", where, node.name);
    in.read(j, "tag", where, node.tag);
    in.read(j, "position", where, node.position);
    in.read(j, "anchor", where, node.anchor);
    in.read(j, "size", where, node.size);
    in.read(j, "scale", where, node.scale);
    in.read(j, "rotation", where, node.rotation);
    in.read(j, "visible", where, node.visible);
    in.read(j, "opacity", where, node.opacity);
    in.read(j, "color", where, node.color);
    // Read through an optional because Reader has no overload for a plain int; a missing or wrong
    // z becomes 0.
    std::optional<int> z;
    in.read(j, "z", where, z);
    node.z = z.value_or(0);

    // Read in one block for all known types, as absent keys cost just a lookup. Only "direction"
    // needs a test on the type, because its allowed words differ between the two types that take
    // it.
    if (isKnownType) {
        in.read(j, "image", where, node.image);
        in.read(j, "text", where, node.text);
        in.read(j, "font", where, node.font);
        in.read(j, "fontSize", where, node.fontSize);
        in.read(j, "textColor", where, node.textColor);
        in.read(j, "hAlign", where, node.hAlign);
        in.read(j, "vAlign", where, node.vAlign);
        in.read(j, "fnt", where, node.fnt);
        in.read(j, "normal", where, node.normal);
        in.read(j, "pressed", where, node.pressed);
        in.read(j, "disabled", where, node.disabled);
        in.read(j, "zoom", where, node.zoom);
        in.read(j, "enabled", where, node.enabled);
        in.read(j, "title", where, node.title);
        in.read(j, "titleFont", where, node.titleFont);
        in.read(j, "titleFontSize", where, node.titleFontSize);
        in.read(j, "titleColor", where, node.titleColor);
        in.read(j, "placeholder", where, node.placeholder);
        in.read(j, "maxLength", where, node.maxLength);
        in.read(j, "percent", where, node.percent);
        in.read(j, "innerSize", where, node.innerSize);
        in.read(j, "file", where, node.file);
        if (node.type == NodeType::ProgressBar)
            in.read(j, "direction", where, node.progressDirection);
        if (node.type == NodeType::ScrollView) in.read(j, "direction", where, node.scrollDirection);
        // The node is kept even so. The builder puts a plain Node in its place, so its common
        // properties and children still appear.
        if ((node.type == NodeType::Particle || node.type == NodeType::File) && node.file.empty()) {
            in.fault(where, "a " + typeName + " node needs a \"file\"");
        }
    }

    if (auto it = j.find("children"); it != j.end()) {
        if (in.expect(it->is_array(), where, "children", *it, "an array of nodes")) {
            for (std::size_t i = 0; i < it->size(); ++i) {
                const json& child = (*it)[i];
                if (!child.is_object()) {
                    in.fault(where, "child " + std::to_string(i) + " should be an object, not " +
                                        shown(child) + "; it is left out");
                    continue;
                }
                // Looked up quietly here to form the path. A name of the wrong type is logged
                // once, when stageNode reads it, and the child is then placed by its index.
                std::string childName;
                if (auto n = child.find("name"); n != child.end() && n->is_string()) {
                    childName = n->get<std::string>();
                }
                // The index is the place in the JSON array, counting entries that were left out,
                // so a message for "[1]" points at the second entry in the file even if the first
                // was dropped.
                node.children.push_back(stageNode(in, child, childPath(path, childName, i)));
            }
        }
    }
    return node;
}

// --- Staging the timeline ------------------------------------------------------------------

std::optional<Keyframe> stageKey(const Reader& in, const json& j, TrackProperty property,
                                 const std::string& where) {
    // Stages one key of a track. A key without a usable frame or value is dropped as a whole; the
    // caller carries on with the next one.
    if (!j.is_object()) {
        in.fault(where, "a key should be an object, not " + shown(j));
        return std::nullopt;
    }
    Keyframe key;
    std::optional<int> frame;
    in.read(j, "frame", where, frame);
    // Also catches a frame of the wrong type, which read has already reported, leaving the
    // optional unset.
    if (!frame || *frame < 0) {
        in.fault(where, "a key needs a \"frame\" of at least 0: " + shown(j));
        return std::nullopt;
    }
    key.frame = *frame;
    std::optional<Easing> easing;
    in.read(j, "easing", where, easing);
    // A wrong easing name is logged but does not cost the key, which falls back to linear as if
    // none were given.
    key.easing = easing.value_or(Easing::Linear);

    const std::string keyWhere = where + ", frame " + std::to_string(key.frame);
    auto it = j.find("value");
    if (it == j.end()) {
        in.fault(keyWhere, "the key has no \"value\"");
        return std::nullopt;
    }
    const json& v = *it;
    // Stores the value as up to three floats in the order x, y or r, g, b, with single values in
    // the first slot. A sprite frame is the exception and goes into its own string.
    switch (property) {
        case TrackProperty::Position:
        case TrackProperty::Anchor:
        case TrackProperty::Scale: {
            // The key text is what switches on the single-number form in convert, so a scale key
            // may hold 1.5 while position and anchor keys need a pair. A wrong scale is therefore
            // named "scale" in its message.
            const auto p =
                in.convert<Vec2>(v, keyWhere, property == TrackProperty::Scale ? "scale" : "value");
            if (!p) return std::nullopt;
            key.values = {p->x, p->y, 0};
            break;
        }
        case TrackProperty::Rotation: {
            const auto r = in.convert<float>(v, keyWhere, "value");
            if (!r) return std::nullopt;
            key.values[0] = *r;
            break;
        }
        case TrackProperty::Opacity: {
            const auto o = in.convert<std::uint8_t>(v, keyWhere, "value");
            if (!o) return std::nullopt;
            key.values[0] = *o;
            break;
        }
        case TrackProperty::Color: {
            const auto c = in.convert<Color3B>(v, keyWhere, "value");
            if (!c) return std::nullopt;
            key.values = {static_cast<float>(c->r), static_cast<float>(c->g),
                          static_cast<float>(c->b)};
            break;
        }
        case TrackProperty::Visible: {
            const auto b = in.convert<bool>(v, keyWhere, "value");
            if (!b) return std::nullopt;
            // Visibility travels as a number like the other properties: 1 for shown, 0 for hidden.
            key.values[0] = *b ? 1 : 0;
            break;
        }
        case TrackProperty::SpriteFrame:
            // The string test has to come first, because get<std::string> throws on a value of
            // another type.
            if (!in.expect(v.is_string() && !v.get<std::string>().empty(), keyWhere, "value", v,
                           "a sprite frame name or image file")) {
                return std::nullopt;
            }
            key.spriteFrame = v.get<std::string>();
            break;
    }
    return key;
}

// Stages tracks, animations and events, gathering the largest frame among them so that the
// duration can be checked last. Bad entries are dropped one by one. The returned data has its keys
// and events in frame order.
TimelineData stageTimeline(const Reader& in, const json& j, const std::string& filename) {
    TimelineData data;
    data.sourceName = filename;
    const std::string where = "timeline";
    if (!in.expect(j.is_object(), where, "timeline", j, "an object")) return data;
    for (const auto& [key, value] : j.items()) {
        if (key != "duration" && key != "tracks" && key != "animations" && key != "events") {
            in.fault(where, "unknown property \"" + key + "\"");
        }
    }
    // Raised by the entries that are kept; a dropped key, animation or event does not stretch the
    // timeline.
    int lastFrame = 0;
    // Returns nullptr both for a missing list, which is fine, and for one that is no array, which
    // is logged. Either way the section is skipped.
    auto array = [&](const char* key) -> const json* {
        auto it = j.find(key);
        if (it == j.end()) return nullptr;
        return in.expect(it->is_array(), where, key, *it, "an array") ? &*it : nullptr;
    };

    if (const json* tracks = array("tracks")) {
        for (std::size_t i = 0; i < tracks->size(); ++i) {
            const json& t = (*tracks)[i];
            const std::string trackWhere = "track " + std::to_string(i);
            if (!in.expect(t.is_object(), trackWhere, "track", t, "an object")) continue;
            TimelineTrack track;
            in.read(t, "node", trackWhere, track.nodePath);
            std::optional<TrackProperty> property;
            in.read(t, "property", trackWhere, property);
            // A property with a wrong value was already reported by read, so the extra message is
            // just for a track that has none.
            if (!property) {
                if (!t.contains("property")) in.fault(trackWhere, "the track has no \"property\"");
                continue;
            }
            track.property = *property;
            // Getting the string cannot fail here, since the property converted and so must have
            // been one of the listed names.
            const std::string keysWhere = trackWhere + " (\"" + track.nodePath + "\" " +
                                          t["property"].get<std::string>() + ")";
            auto keys = t.find("keys");
            if (keys == t.end() || !keys->is_array()) {
                in.fault(keysWhere, "\"keys\" should be an array of keys");
                continue;
            }
            for (const json& k : *keys) {
                auto key = stageKey(in, k, track.property, keysWhere);
                if (!key) continue;
                // The list is still in file order at this point, so the whole of it is searched.
                // Replacing the earlier key keeps frames unique within a track: keys at 0, 10 and
                // 10 leave two, with the second value for frame 10.
                auto same = std::find_if(track.keys.begin(), track.keys.end(),
                                         [&](const Keyframe& x) { return x.frame == key->frame; });
                if (same != track.keys.end()) {
                    in.fault(keysWhere, "two keys at frame " + std::to_string(key->frame) +
                                            "; the later one is kept");
                    *same = std::move(*key);
                } else {
                    track.keys.push_back(std::move(*key));
                }
            }
            if (track.keys.empty()) {
                in.fault(keysWhere, "the track has no usable key and is left out");
                continue;
            }
            // Sorted by frame so that keys may be written in whatever order, and so that back()
            // below is the latest key. Frames are unique by now, so a plain sort gives one
            // definite order.
            std::sort(track.keys.begin(), track.keys.end(),
                      [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
            lastFrame = std::max(lastFrame, track.keys.back().frame);
            data.tracks.push_back(std::move(track));
        }
    }

    if (const json* animations = array("animations")) {
        for (std::size_t i = 0; i < animations->size(); ++i) {
            const json& a = (*animations)[i];
            const std::string animWhere = "animation " + std::to_string(i);
            if (!in.expect(a.is_object(), animWhere, "animation", a, "an object")) continue;
            AnimationInfo info;
            std::optional<int> start, end;
            in.read(a, "name", animWhere, info.name);
            in.read(a, "start", animWhere, start);
            in.read(a, "end", animWhere, end);
            // Start and end may be equal, which gives an animation of a single frame. The earlier
            // tests make sure that both optionals are set before they are dereferenced.
            if (info.name.empty() || !start || !end || *start < 0 || *end < *start) {
                in.fault(animWhere,
                         "an animation needs a \"name\" and frames 0 <= \"start\" <= "
                         "\"end\": " +
                             shown(a));
                continue;
            }
            info.startFrame = *start;
            info.endFrame = *end;
            lastFrame = std::max(lastFrame, info.endFrame);
            data.animations.push_back(std::move(info));
        }
    }

    if (const json* events = array("events")) {
        for (std::size_t i = 0; i < events->size(); ++i) {
            const json& e = (*events)[i];
            const std::string eventWhere = "event " + std::to_string(i);
            if (!in.expect(e.is_object(), eventWhere, "event", e, "an object")) continue;
            FrameEventKey event;
            std::optional<int> frame;
            in.read(e, "frame", eventWhere, frame);
            in.read(e, "node", eventWhere, event.nodePath);
            in.read(e, "name", eventWhere, event.name);
            // The node path is not required, so an event without "node" is kept with an empty path
            // and no message.
            if (event.name.empty() || !frame || *frame < 0) {
                in.fault(eventWhere,
                         "an event needs a \"name\" and a \"frame\" of at least 0: " + shown(e));
                continue;
            }
            event.frame = *frame;
            lastFrame = std::max(lastFrame, event.frame);
            data.events.push_back(std::move(event));
        }
        // Stable, so events on the same frame stay in the order in which the file lists them.
        std::stable_sort(
            data.events.begin(), data.events.end(),
            [](const FrameEventKey& a, const FrameEventKey& b) { return a.frame < b.frame; });
    }

    std::optional<int> duration;
    in.read(j, "duration", where, duration);
    // Dropping a negative duration makes it count as absent, so the last frame is used and the
    // check below does not log a second message.
    if (duration && *duration < 0) {
        in.fault(where, "\"duration\" should be at least 0");
        duration.reset();
    }
    // Ensures that no kept key, animation or event lies past the end. With keys up to 30, an
    // animation ending at 40 and a duration of 35, the duration becomes 40; a duration of 60 would
    // stay and leave empty time at the end.
    if (duration && *duration < lastFrame) {
        in.fault(where, "frame " + std::to_string(lastFrame) + " is beyond the duration " +
                            std::to_string(*duration) + "; the duration becomes " +
                            std::to_string(lastFrame));
        duration = lastFrame;
    }
    data.duration = duration.value_or(lastFrame);
    return data;
}

// Reads and stages one file. It does not return nullptr: a file that cannot be used comes back
// with fatalError set, so the failure is cached too and the file is not read and parsed again on
// the next request.
std::shared_ptr<const StagedLayout> stageFile(const std::string& filename,
                                              const std::string& fullPath) {
    auto staged = std::make_shared<StagedLayout>();
    staged->filename = filename;
    staged->fullPath = fullPath;
    const Reader in(filename);
    const auto text = FileUtils::instance().getStringFromFile(fullPath);
    if (!text) {
        staged->fatalError = "the file cannot be read";
        return staged;
    }
    json document;
    std::string what;
    document = parseJson(*text, &what);
    if (document.is_discarded()) {
        if (auto bracket = what.find("] "); bracket != std::string::npos) {
            what = what.substr(bracket + 2);
        }
        staged->fatalError = "not valid JSON (" + what + ")";
        return staged;
    }
    if (!document.is_object()) {
        staged->fatalError = "the top level should be an object, not " + shown(document);
        return staged;
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "version" && key != "root" && key != "timeline") {
            in.fault("top level", "unknown property \"" + key + "\"");
        }
    }
    // A missing version passes without a message. Numbers compare by value, so 1.0 passes too,
    // while the string "1" is reported; reading goes on in either case.
    if (auto version = document.find("version"); version != document.end() && *version != json(1)) {
        in.fault("top level", "version " + shown(*version) + " is not 1; reading it as 1");
    }
    // A missing root is not reported here, because a file may hold just a timeline. createNode and
    // Builder::buildFile report it when a tree is really wanted.
    if (auto root = document.find("root"); root != document.end()) {
        if (root->is_object()) {
            staged->root = stageNode(in, *root, "");
        } else {
            in.fault("top level", "\"root\" should be a node object, not " + shown(*root));
        }
    }
    // Once the key is present the pointer is set, even if the value was no object; the data then
    // holds just the source name.
    if (auto timeline = document.find("timeline"); timeline != document.end()) {
        staged->timeline =
            std::make_shared<const TimelineData>(stageTimeline(in, *timeline, filename));
    }
    return staged;
}

// --- The cache -----------------------------------------------------------------------------

std::map<std::string, std::shared_ptr<const StagedLayout>>& cache() {
    // Keyed by full path, so two names that resolve to the same file share one entry, and messages
    // use the name by which it was first asked for.
    static std::map<std::string, std::shared_ptr<const StagedLayout>> staged;
    return staged;
}

// The staged file, or nullptr when it is not found (logged unless the caller says why).
std::shared_ptr<const StagedLayout> findLayout(const std::string& filename, bool isLogged = true) {
    // Resolved on every call, before the cache is consulted. A file that was not found leaves no
    // entry, so a later request looks for it again.
    const std::string fullPath = FileUtils::instance().fullPathForFilename(filename);
    if (fullPath.empty()) {
        if (isLogged)
            log("Error: Layout \"%s\": file not found in the resource paths", filename.c_str());
        return nullptr;
    }
    // The reference stays good while the file is staged, because stageFile does not touch the
    // cache; nested layouts are looked up later, when nodes are built or images are staged.
    auto& staged = cache()[fullPath];
    // Faults found inside a file are logged here, at staging, so they appear once however many
    // times the layout is built.
    if (!staged) staged = stageFile(filename, fullPath);
    return staged;
}

// --- Building nodes ------------------------------------------------------------------------

class Builder {
  public:
    // Keeps a plain pointer, so the caller must hold the staged layout for as long as the Builder
    // is in use.
    explicit Builder(const StagedLayout& first) { files.push_back(&first); }

    // The tree of a nested layout, or nullptr when it has none (logged by the caller).
    Ptr<Node> buildFile(const NodeDesc& desc) {
        // The messages name the layout that holds the File node, not the one that could not be
        // nested.
        const StagedLayout& outer = *files.back();
        // Not logged by findLayout, as the message below also says which node asked for the file.
        // Holding the shared pointer in this local keeps the nested description alive while it is
        // built, even if the cache were emptied meanwhile.
        auto nested = findLayout(desc.file, false);
        std::string problem;
        if (!nested) {
            problem = "file not found in the resource paths";
        } else if (!nested->fatalError.empty()) {
            problem = nested->fatalError;
        } else if (!nested->root) {
            problem = "it has no node tree (\"root\")";
        } else if (std::any_of(files.begin(), files.end(), [&](const StagedLayout* f) {
                       return f->fullPath == nested->fullPath;
                   })) {
            problem = "it contains itself";
        }
        // Covers cycles as well, compared by full path so that a second name for the same file is
        // caught. If a.json nests b.json and b.json nests a.json, the stack is a, b when a is met
        // again, and that inner node is left out. Using one file twice side by side is fine, since
        // it is popped in between.
        if (!problem.empty()) {
            Reader(outer.filename)
                .fault(nodePlace(desc),
                       "nested layout \"" + desc.file + "\" is left out: " + problem);
            return nullptr;
        }
        // Pushed for the time of the nested build only, so that messages and cycle checks below
        // see the right surroundings; the pop restores the outer layout for the File node's own
        // siblings.
        files.push_back(nested.get());
        Ptr<Node> node = build(*nested->root);
        files.pop_back();
        return node;
    }

    // Makes the widget for the type, applies the common properties, then builds the children and
    // adds them. It calls itself for children and, through buildFile, for nested layouts.
    Ptr<Node> build(const NodeDesc& desc) {
        const std::string& file = files.back()->filename;
        const std::string where = "Layout \"" + file + "\" " + nodePlace(desc);
        Ptr<Node> node;
        // Left null, it means that children go straight into the node itself; a scroll view is the
        // one type that redirects them.
        Node* childParent = nullptr;
        switch (desc.type) {
            case NodeType::Node:
                node = Node::create();
                break;
            case NodeType::Sprite: {
                auto sprite = Sprite::create();
                // Without an image name the sprite is still made, so a track or code can give it a
                // frame later.
                if (!desc.image.empty()) {
                    sprite->setSpriteFrame(loadSpriteFrame(
                        desc.image, LayoutLoader::imageSourceFor(desc.image), where.c_str()));
                }
                node = sprite;
                break;
            }
            case NodeType::Text: {
                // For a text node "size" is the box the text is laid out in, so it is passed here
                // and skipped in applyCommon.
                auto label = Label::createWithSystemFont(
                    desc.text, desc.font, desc.fontSize.value_or(20), desc.size.value_or(Size{}),
                    desc.hAlign.value_or(TextHAlignment::Left),
                    desc.vAlign.value_or(TextVAlignment::Top));
                if (desc.textColor) label->setTextColor(*desc.textColor);
                node = label;
                break;
            }
            case NodeType::BitmapText: {
                auto label = BitmapLabel::create();
                // A missing font is logged and not set, but the string is set all the same, so
                // code that reads or changes the label finds its text.
                if (!desc.fnt.empty() && !FileUtils::instance().isFileExist(desc.fnt)) {
                    log("Error: %s: bitmap font \"%s\" not found", where.c_str(), desc.fnt.c_str());
                } else if (!desc.fnt.empty()) {
                    label->setFntFile(desc.fnt);
                }
                if (desc.hAlign) label->setAlignment(*desc.hAlign);
                label->setString(desc.text);
                node = label;
                break;
            }
            case NodeType::Button: {
                auto button = Button::create();
                // Asked first for each face, so an unreadable image is reported with its node and
                // that one face is skipped while the rest of the button is set up.
                if (hasImage(desc.normal, where, "normal")) {
                    button->loadTextureNormal(desc.normal,
                                              LayoutLoader::imageSourceFor(desc.normal));
                }
                if (hasImage(desc.pressed, where, "pressed")) {
                    button->loadTexturePressed(desc.pressed,
                                               LayoutLoader::imageSourceFor(desc.pressed));
                }
                if (hasImage(desc.disabled, where, "disabled")) {
                    button->loadTextureDisabled(desc.disabled,
                                                LayoutLoader::imageSourceFor(desc.disabled));
                }
                // Giving "zoom" is what turns the press effect on; without it both settings keep
                // the button's own defaults.
                if (desc.zoom) {
                    button->setPressedActionEnabled(true);
                    button->setZoomScale(*desc.zoom);
                }
                if (desc.enabled) button->setEnabled(*desc.enabled);
                if (!desc.title.empty()) button->setTitleText(desc.title);
                if (!desc.titleFont.empty()) button->setTitleFontName(desc.titleFont);
                if (desc.titleFontSize) button->setTitleFontSize(*desc.titleFontSize);
                if (desc.titleColor) button->setTitleColor(*desc.titleColor);
                node = button;
                break;
            }
            case NodeType::TextField: {
                auto field =
                    TextField::create(desc.placeholder, desc.font, desc.fontSize.value_or(20));
                // A limit of 0 or less is taken as no limit, and the field's default is left
                // alone.
                if (desc.maxLength && *desc.maxLength > 0) {
                    field->setMaxLengthEnabled(true);
                    field->setMaxLength(static_cast<std::size_t>(*desc.maxLength));
                }
                if (desc.textColor) field->setTextColor(*desc.textColor);
                field->setString(desc.text);
                node = field;
                break;
            }
            case NodeType::ProgressBar: {
                auto bar = ProgressBar::create();
                if (hasImage(desc.image, where, "image")) {
                    bar->loadTexture(desc.image, LayoutLoader::imageSourceFor(desc.image));
                }
                if (desc.progressDirection) bar->setDirection(*desc.progressDirection);
                if (desc.percent) bar->setPercent(*desc.percent);
                node = bar;
                break;
            }
            case NodeType::ScrollView: {
                auto view = ScrollView::create();
                if (desc.scrollDirection) view->setDirection(*desc.scrollDirection);
                // Named so that paths reach the children: "list/innerContainer/item".
                childParent = view->getInnerContainer();
                childParent->setName("innerContainer");
                node = view;
                break;
            }
            case NodeType::Particle:
                node = buildParticle(desc, where);
                break;
            case NodeType::File:
                // buildFile returns nullptr after logging a problem. The plain Node keeps the
                // place in the tree, so the File node's name, position and children remain
                // reachable.
                if (!desc.file.empty()) node = buildFile(desc);
                if (!node) node = Node::create();
                break;
        }

        // For a nested layout this runs on the root that buildFile returned, so values given on
        // the File node replace those of the nested root, and the ones it leaves out stay. A
        // nested root at [10, 20] under a File node at [100, 50] ends up at [100, 50].
        applyCommon(*node, desc);
        if (desc.type == NodeType::ScrollView && desc.innerSize) {
            // After the view's own size: the inner size is at least that.
            static_cast<ScrollView*>(node.get())->setInnerContainerSize(*desc.innerSize);
            static_cast<ScrollView*>(node.get())->scrollToTop();
        }
        // Children listed on a File node are thus added to the nested layout's root, beside the
        // children that layout brought along.
        if (!childParent) childParent = node.get();
        for (const NodeDesc& child : desc.children) {
            Ptr<Node> built = build(child);
            childParent->addChild(built, child.z);
        }
        return node;
    }

  private:
    // Whether an image name can be shown; an empty name is simply no image.
    static bool hasImage(const std::string& name, const std::string& where, const char* what) {
        // Silent, because a button without a pressed image, for example, is quite usual.
        if (name.empty()) return false;
        // Sprite frames win over files, the same order as in LayoutLoader::imageSourceFor, so the
        // check and the source that the caller passes on agree about one name.
        if (SpriteFrameCache::instance().getSpriteFrameByName(name)) return true;
        std::string error;
        // The check really loads the image instead of just looking for the file, so a file that
        // exists but cannot be decoded is caught here too, with the reason for the message.
        if (TextureCache::instance().addImage(name, &error)) return true;
        log("Error: %s: %s image \"%s\" is neither a sprite frame nor a readable image (%s)",
            where.c_str(), what, name.c_str(), error.c_str());
        return false;
    }

    static Ptr<Node> buildParticle(const NodeDesc& desc, const std::string& where) {
        // The missing "file" was already reported by stageNode, so nothing is logged here.
        if (desc.file.empty()) return Node::create();
        if (!FileUtils::instance().isFileExist(desc.file)) {
            log("Error: %s: particle file \"%s\" not found", where.c_str(), desc.file.c_str());
        }
        return ParticleSystem::createFromFile(desc.file);
    }

    // Sets only what the layout gave, so other properties keep the defaults of the widget class
    // or, under a File node, the values of the nested root. An empty name counts as not given and
    // does not clear an existing one.
    static void applyCommon(Node& node, const NodeDesc& desc) {
        if (!desc.name.empty()) node.setName(desc.name);
        if (desc.tag) node.setTag(*desc.tag);
        if (desc.anchor) node.setAnchorPoint(*desc.anchor);
        // A text label's size is its text box (set when it was made).
        if (desc.size && desc.type != NodeType::Text) node.setContentSize(*desc.size);
        if (desc.position) node.setPosition(*desc.position);
        if (desc.scale) node.setScale(desc.scale->x, desc.scale->y);
        if (desc.rotation) node.setRotation(*desc.rotation);
        if (desc.visible) node.setVisible(*desc.visible);
        if (desc.opacity) node.setOpacity(*desc.opacity);
        if (desc.color) node.setColor(*desc.color);
    }

    // Used as a stack, innermost layout last. The constructor puts the first one in and buildFile
    // pairs its push with a pop, so back() is valid throughout.
    std::vector<const StagedLayout*> files;  // the layout being built and the ones around it
};

}  // namespace

// --- LayoutLoader --------------------------------------------------------------------------

Ptr<Node> LayoutLoader::createNode(const std::string& filename) {
    // Held in a local until the function returns, because the Builder and the descriptions it
    // walks refer into this object without owning it.
    auto staged = findLayout(filename);
    if (!staged) return Node::create();
    if (!staged->fatalError.empty()) {
        log("Error: Layout \"%s\": %s; using an empty node", filename.c_str(),
            staged->fatalError.c_str());
        return Node::create();
    }
    if (!staged->root) {
        log("Error: Layout \"%s\": no node tree (\"root\"); using an empty node", filename.c_str());
        return Node::create();
    }
    // A new Builder per call, so the stack starts with just this file while the staged description
    // is reused from the cache.
    Builder builder(*staged);
    return builder.build(*staged->root);
}

// Each call makes a new Timeline from the cached data. A layout without a "timeline" gives an
// empty one with no message; a missing or unusable file is logged.
Ptr<Timeline> LayoutLoader::createTimeline(const std::string& filename) {
    auto staged = findLayout(filename);
    if (staged && !staged->fatalError.empty()) {
        log("Error: Layout \"%s\": %s; using an empty timeline", filename.c_str(),
            staged->fatalError.c_str());
    }
    if (!staged || !staged->timeline) {
        TimelineData empty;
        // Names the file that was asked for, as stageTimeline does, so that an empty timeline can
        // still be traced to its layout.
        empty.sourceName = filename;
        return Timeline::create(std::move(empty));
    }
    // Passes the shared pointer to const data, so timelines made from one file can start from the
    // same staged tracks without staging them again.
    return Timeline::create(staged->timeline);
}

// The answer depends on which sprite frames are loaded at the moment of the call: "ok.png" is a
// SpriteFrame while a loaded sheet holds that name, and a File otherwise. Load sheets before
// building the layouts that use them.
ImageSource LayoutLoader::imageSourceFor(const std::string& name) {
    return SpriteFrameCache::instance().getSpriteFrameByName(name) ? ImageSource::SpriteFrame
                                                                   : ImageSource::File;
}

namespace {

// The image files a staged tree shows as it is built (a button's normal face, not its pressed
// or disabled ones, and its bitmap fonts' pages), read into TextureCache; the layouts it nests
// staged in turn.
void stageImages(const NodeDesc& desc, int depth) {
    std::string error;  // said when the node is built
    // These two fields cover sprites, progress bars and the normal face of buttons; for other
    // types they are usually empty and are skipped.
    for (const std::string* name : {&desc.image, &desc.normal}) {
        if (name->empty() || SpriteFrameCache::instance().getSpriteFrameByName(*name)) continue;
        TextureCache::instance().addImage(*name, &error);
    }
    if (desc.type == NodeType::BitmapText && !desc.fnt.empty())
        BitmapFont::fromFile(desc.fnt, &error);
    // Depth counts nested files, not levels of children. There is no cycle check as in
    // Builder::buildFile, so this limit is what ends the walk when a layout nests itself: it is
    // visited at depths 0 to 8 and then no further. Layouts nested deeper are read when they are
    // built.
    if (desc.type == NodeType::File && !desc.file.empty() && depth < 8) {
        // Quiet about a file that is not found, because buildFile reports it with the node that
        // asked for it.
        if (auto nested = findLayout(desc.file, false); nested && nested->root)
            stageImages(*nested->root, depth + 1);
    }
    // Children are in the same file, so the depth is passed on unchanged.
    for (const NodeDesc& child : desc.children)
        stageImages(child, depth);
}

}  // namespace

// Optional warm-up before createNode: it makes no nodes, but fills the layout cache and loads the
// images. Sprite sheets should be loaded first, since a name not yet known as a sprite frame is
// tried as an image file. A layout that is not found is logged by findLayout.
void LayoutLoader::stage(const std::string& filename) {
    auto staged = findLayout(filename);
    if (staged && staged->root) stageImages(*staged->root, 0);
}

// The next request reads its file afresh, which is the way to pick up a changed file, as cached
// entries are not compared with the disk. Builds in progress hold their own shared pointers and
// can finish.
void LayoutLoader::purgeCache() {
    cache().clear();
}

}  // namespace engine
