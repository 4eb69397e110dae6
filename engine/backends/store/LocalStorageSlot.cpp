#include "LocalStorageSlot.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// A malloc'd copy of the item, or null when there is none (the caller frees it).
// clang-format off
EM_JS(char*, js_storage_read, (const char* key), {
    let text = null;
    try {
        text = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
    }
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
// clang-format on

// clang-format off
EM_JS(int, js_storage_write, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

}  // namespace

std::optional<std::string> LocalStorageSlot::read(const std::string& key) {
    char* text = js_storage_read(key.c_str());
    if (!text) return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
}

namespace {
bool isSlotWriting = true;
}  // namespace

bool LocalStorageSlot::write(const std::string& key, const std::string& text) {
    if (!isSlotWriting) return true;
    return js_storage_write(key.c_str(), text.c_str()) != 0;
}

void LocalStorageSlot::setWriting(bool isWriting) {
    isSlotWriting = isWriting;
}
