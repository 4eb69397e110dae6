#include "WebServices.h"

#include <emscripten.h>

#include "engine/Log.h"

namespace {

// clang-format off
EM_JS(int, js_open_tab, (const char* url), {
    // With noopener the browser returns null even when the tab opened, so there is no answer.
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
});
// clang-format on

}  // namespace

bool WebUrlOpener::openUrl(const std::string& url) {
    if (!engine::SystemUrlOpener::isOpenable(url)) {
        engine::log("url: not opened, not an http or https URL: %s", url.c_str());
        return false;
    }
    return js_open_tab(url.c_str()) != 0;
}
