// JSON text read into a document without exceptions (the web build cannot catch them), through
// one parser for every reader, so the web build carries one copy of it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace engine {

// The document, or a discarded one (is_discarded()) when the text is not JSON, with the
// parser's message ("[json.exception.parse_error.101] parse error at line 1, ...") in `error`.
nlohmann::json parseJson(const std::string& text, std::string* error = nullptr);

}  // namespace engine
