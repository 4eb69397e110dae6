// zelvonic.wasm: the game in a browser page. The page's query string holds the settings
// (?seed=N&stats-url=URL&store-host=HOST&no-ads&virtual-time&record).
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "DesktopSettings.h"
#include "WebShell.h"
#include "engine/Log.h"

namespace {

// The page's query string as it stands ("?seed=7&no-ads"), as a malloc'd text.
// clang-format off
EM_JS(char*, js_query, (), {
    const text = window.location.search;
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

}  // namespace

int main() {
    char* text = js_query();
    const std::string query = text;
    std::free(text);
    QueryParse parse = parseQuerySettings(query);
    for (const std::string& problem : parse.problems)
        engine::log("zelvonic: ignoring a page setting: %s", problem.c_str());
    // Lives as long as the page: the frame loop goes on after main returns.
    auto* shell = new WebShell(std::move(parse.settings));
    if (!shell->start()) js_show_failure();
    return 0;
}
