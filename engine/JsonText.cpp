#include "JsonText.h"

namespace engine {

namespace {

// Builds the document as json::parse does, but keeps the message instead of throwing it.
struct QuietDomParser : nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    explicit QuietDomParser(nlohmann::json& result) : json_sax_dom_parser(result, false) {}
    std::string error;
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        error = e.what();
        return false;
    }
};

}  // namespace

nlohmann::json parseJson(const std::string& text, std::string* error) {
    nlohmann::json document;
    QuietDomParser parser(document);
    if (!nlohmann::json::sax_parse(text, &parser) || !parser.error.empty()) {
        if (error) *error = parser.error.empty() ? "not JSON" : parser.error;
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return document;
}

}  // namespace engine
