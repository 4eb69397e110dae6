// zelvonic.wasm: the game in a browser page. The page's query string holds the settings
// (?seed=N&stats-url=URL&store-host=HOST&no-ads&virtual-time&record).
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include "WebShell.h"
#include "engine/Log.h"

namespace {

// [[name, value], ...] from URLSearchParams, as a malloc'd JSON text.
// clang-format off
EM_JS(char*, js_query, (), {
    const pairs = [...new URLSearchParams(window.location.search)];
    const text = JSON.stringify(pairs);
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
// clang-format on

// clang-format off
EM_JS(void, js_show_failure, (), {
    const loading = document.getElementById("loading");
    if (loading) loading.textContent = "Zelvonic cannot run in this browser (see the console).";
});
// clang-format on

std::vector<std::pair<std::string, std::string>> queryPairs() {
    char* text = js_query();
    const nlohmann::json pairs = nlohmann::json::parse(text, nullptr, false);
    std::free(text);
    std::vector<std::pair<std::string, std::string>> result;
    if (!pairs.is_array()) return result;
    for (const auto& pair : pairs) {
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
            result.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    return result;
}

}  // namespace

int main() {
    // Lives as long as the page: the frame loop goes on after main returns.
    auto* shell = new WebShell(parseQuerySettings(queryPairs()));
    if (!shell->start()) js_show_failure();
    return 0;
}
