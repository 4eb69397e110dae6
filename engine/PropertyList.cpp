/*
 * Turns property list XML into a ValueMap, all or nothing. readPropertyList finds and loads the
 * file, then passes its bytes to readPropertyListFromString, where pugixml builds a tree and
 * Reader walks it recursively, dicts and arrays calling back into readValue for their contents.
 * The first fault is stored with its line and unwinds the whole walk, so a half-filled map never
 * reaches the caller. The two public functions send that one fault through report, either to the
 * caller's string or to the log.
 */
#include "PropertyList.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <pugixml.hpp>

#include "FileUtils.h"
#include "Log.h"
#include "NumberText.h"

namespace engine {

namespace {

// Deeper nesting than any real resource has; stops a hostile file from exhausting the stack.
constexpr int maxDepth = 128;

// Narrows the view without copying, so the result is valid only as long as the text behind it.
std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Walks one parsed document. It keeps a view of the source text just to turn byte offsets into
// line numbers, so that text must outlive the reader. A read method that returns false or nullopt
// has already recorded the reason in `problem`, so callers just pass the failure up.
class Reader {
  public:
    explicit Reader(std::string_view document) : xml(document) {}

    std::string problem;  // the first fault found, with its line

    std::optional<ValueMap> readDocument(const pugi::xml_document& document) {
        pugi::xml_node root = document.document_element();
        if (!root) return fail(root, "no root element");
        if (std::string_view(root.name()) == "plist") {
            pugi::xml_node inner = firstElement(root);
            if (!inner) return fail(root, "the <plist> element is empty");
            if (!onlyElement(root, inner)) return std::nullopt;
            // From here a wrapped dict and a bare one take the same path.
            root = inner;
        }
        if (std::string_view(root.name()) != "dict") {
            return fail(root, "the root is <" + std::string(root.name()) + ">, expected <dict>");
        }
        ValueMap map;
        if (!readDict(root, map, 0)) return std::nullopt;
        return map;
    }

    // Where a parse error or node sits, as "line N".
    std::string lineAt(std::ptrdiff_t offset) const {
        const auto end = static_cast<size_t>(
            std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(xml.size())));
        return "line " + std::to_string(1 + std::count(xml.begin(), xml.begin() + end, '\n'));
    }

  private:
    std::string_view xml;

    // Keeps the earliest fault and ignores later ones. Returning nullopt lets readDocument record
    // and leave in one statement; the bool methods call it and then return false themselves. A
    // null node, as for a document without a root, counts as offset 0.
    std::nullopt_t fail(pugi::xml_node at, const std::string& what) {
        if (problem.empty()) problem = lineAt(at ? at.offset_debug() : 0) + ": " + what;
        return std::nullopt;
    }

    static pugi::xml_node firstElement(pugi::xml_node parent) {
        for (pugi::xml_node child : parent.children()) {
            if (child.type() == pugi::node_element) return child;
        }
        return {};
    }

    // A <plist> holds exactly one value.
    bool onlyElement(pugi::xml_node parent, pugi::xml_node only) {
        for (pugi::xml_node child : parent.children()) {
            if (child != only && child.type() == pugi::node_element) {
                fail(child, "a second value <" + std::string(child.name()) + "> in <plist>");
                return false;
            }
        }
        return true;
    }

    // The character data of a scalar element; elements inside it are a fault.
    bool textOf(pugi::xml_node node, std::string& text) {
        // Needed because readDict passes the same key string for each of its entries.
        text.clear();
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // Appended, not assigned: a comment or CDATA section splits the text of one
                // element into several nodes.
                text += child.value();
            } else if (child.type() == pugi::node_element) {
                fail(child, "<" + std::string(child.name()) + "> inside <" + node.name() + ">");
                return false;
            }
        }
        return true;
    }

    // Text directly inside a <dict> or <array> belongs to no value.
    bool noStrayText(pugi::xml_node child) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return true;
        if (trimmed(child.value()).empty()) return true;
        fail(child, "text \"" + std::string(trimmed(child.value())) + "\" outside a value");
        return false;
    }

    // Converts one element by its name, recursing for containers. The root dict is read at depth 0
    // and each level below adds one, so a value at depth 128 is accepted and one at 129 is refused
    // before it is looked into.
    bool readValue(pugi::xml_node node, Value& out, int depth) {
        if (depth > maxDepth) {
            fail(node, "nested deeper than " + std::to_string(maxDepth) + " levels");
            return false;
        }
        const std::string_view name = node.name();
        if (name == "dict") {
            ValueMap map;
            if (!readDict(node, map, depth)) return false;
            out = Value(std::move(map));
            return true;
        }
        if (name == "array") return readArray(node, out, depth);
        if (name == "true" || name == "false") {
            out = Value(name == "true");
            return true;
        }
        // Only scalars and misplaced or unknown elements get this far. Text is read before the
        // name is settled, so an unknown element with a child element is reported for the child.
        std::string text;
        if (!textOf(node, text)) return false;
        // These keep their surrounding whitespace, while the numbers below are trimmed first.
        if (name == "string" || name == "date" || name == "data") {
            out = Value(std::move(text));
            return true;
        }
        if (name == "integer") return readInteger(node, trimmed(text), out);
        if (name == "real") return readReal(node, trimmed(text), out);
        if (name == "key") {
            fail(node, "<key> \"" + text + "\" where a value was expected");
            return false;
        }
        fail(node, "unknown element <" + std::string(name) + ">");
        return false;
    }

    // Reads alternating keys and values. A null `pendingKey` means a key must come next; otherwise
    // it is the key element still waiting for its value, kept as a node so that a missing value
    // can be reported at the key's line.
    bool readDict(pugi::xml_node node, ValueMap& map, int depth) {
        pugi::xml_node pendingKey;
        std::string key;
        for (pugi::xml_node child : node.children()) {
            if (!noStrayText(child)) return false;
            if (child.type() != pugi::node_element) continue;
            if (!pendingKey) {
                if (std::string_view(child.name()) != "key") {
                    fail(child, "<" + std::string(child.name()) + "> in <dict> without a <key>");
                    return false;
                }
                if (!textOf(child, key)) return false;
                pendingKey = child;
                continue;
            }
            Value value;
            if (!readValue(child, value, depth + 1)) return false;
            // Plain insert would keep the first value of a repeated key.
            map.insert_or_assign(key, std::move(value));
            pendingKey = {};
        }
        if (pendingKey) {
            fail(pendingKey, "<key> \"" + key + "\" has no value");
            return false;
        }
        return true;
    }

    bool readArray(pugi::xml_node node, Value& out, int depth) {
        ValueVector items;
        for (pugi::xml_node child : node.children()) {
            if (!noStrayText(child)) return false;
            if (child.type() != pugi::node_element) continue;
            Value value;
            if (!readValue(child, value, depth + 1)) return false;
            items.push_back(std::move(value));
        }
        out = Value(std::move(items));
        return true;
    }

    // Parses at 64 bits, then picks the narrowest fit.
    bool readInteger(pugi::xml_node node, std::string_view text, Value& out) {
        // std::from_chars accepts a minus sign but no plus.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        long long number = 0;
        const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The end check catches trailing characters: "12a" parses as 12 but stops at the "a". A
        // number too large for 64 bits is still consumed to its last digit, so it passes here and
        // gets the range message below.
        if (text.empty() || status == std::errc::invalid_argument ||
            end != text.data() + text.size()) {
            fail(node, "<integer> \"" + std::string(text) + "\" is not a whole number");
            return false;
        }
        if (status == std::errc::result_out_of_range) {
            fail(node, "<integer> \"" + std::string(text) + "\" is out of range");
            return false;
        }
        // 2147483647 stays an int, while 3000000000 becomes a double; beyond 2^53 a double may
        // round the value.
        if (number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max()) {
            out = Value(static_cast<int>(number));
        } else {
            out = Value(static_cast<double>(number));
        }
        return true;
    }

    bool readReal(pugi::xml_node node, std::string_view text, Value& out) {
        const auto number = readWholeNumber(text);
        if (!number) {
            fail(node, "<real> \"" + std::string(text) + "\" is not a number");
            return false;
        }
        out = Value(*number);
        return true;
    }
};

std::optional<ValueMap> parse(std::string_view xml, std::string& problem) {
    pugi::xml_document document;
    // Fixing the encoding to UTF-8 means no conversion takes place, so pugixml's offsets can be
    // counted directly in `xml`.
    const pugi::xml_parse_result result =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    Reader reader(xml);
    // pugixml can leave a partial tree after an error, so the walk is skipped.
    if (!result) {
        problem = reader.lineAt(result.offset) + ": malformed XML (" + result.description() + ")";
        return std::nullopt;
    }
    auto map = reader.readDocument(document);
    if (!map) problem = reader.problem;
    // The map owns its strings, so it can outlive the document it was read from.
    return map;
}

// Hands the fault to the caller, or logs it when the caller did not ask for it.
void report(const std::string& sourceName, const std::string& problem, std::string* error) {
    if (error) {
        *error = problem;
    } else {
        log("Error: property list \"%s\": %s", sourceName.c_str(), problem.c_str());
    }
}

}  // namespace

// On success `error` is left untouched, so the returned optional is what tells success from
// failure.
std::optional<ValueMap> readPropertyListFromString(std::string_view xml,
                                                   const std::string& sourceName,
                                                   std::string* error) {
    std::string problem;
    auto map = parse(xml, problem);
    if (!map) report(sourceName, problem, error);
    return map;
}

std::optional<ValueMap> readPropertyList(const std::string& filename, std::string* error) {
    // Read here rather than through getStringFromFile so a fault gives exactly one line.
    const std::string path = FileUtils::instance().fullPathForFilename(filename);
    if (path.empty()) {
        report(filename, "not found in the resource paths", error);
        return std::nullopt;
    }
    const auto contents = FileUtils::readFile(path);
    if (!contents) {
        report(filename, "cannot read " + path, error);
        return std::nullopt;
    }
    // Messages name the file as the caller asked for it, not by its resolved path.
    return readPropertyListFromString(*contents, filename, error);
}

}  // namespace engine
