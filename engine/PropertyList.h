// Reads XML property lists into Values: the format of our atlases and particle descriptions.
// Free functions; the caller owns the map it gets back.
//
// Elements and what they become:
//   <dict>  -> ValueMap       (<key> then one value element, repeated; a repeated key: last wins)
//   <array> -> ValueVector
//   <string>, <date>, <data> -> string, as written (dates and base64 data are not decoded)
//   <integer> -> int, or double when it does not fit an int
//   <real> -> double          <true/>, <false/> -> bool
// The root is a <plist> element holding one <dict>, or a bare <dict>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Value.h"

namespace engine {

// Finds `filename` through FileUtils and reads its top-level dict. A missing file, broken XML,
// an unknown element or a root that is not a dict gives nothing and one error line naming the
// file, the line and what is wrong; with `error` given the text goes there instead of the log.
std::optional<ValueMap> readPropertyList(const std::string& filename, std::string* error = nullptr);

// The same for a document in memory; `sourceName` names it in messages.
std::optional<ValueMap> readPropertyListFromString(std::string_view xml,
                                                   const std::string& sourceName = "<string>",
                                                   std::string* error = nullptr);

}  // namespace engine
