/*
 * Puts the browser's localStorage, fetch and window.open behind the engine's store, HTTP and URL
 * interfaces, through small JavaScript functions. A request's answer comes back through the
 * exported zelvonic_http_done, which queues it on the one live client; its callback runs only when
 * deliverCompleted is called. Strings returned from JavaScript are malloc'd and freed on this
 * side.
 */
#include "WebServices.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/Log.h"

namespace {

WebHttpClient* liveClient = nullptr;  // the one fetch answers go to

// A malloc'd copy of the item, or null when there is none (the caller frees it).
// clang-format off
EM_JS(char*, js_storage_read, (const char* key), {
    let text = null;
    try {
        // Touching localStorage can throw where the browser blocks it; text then stays null, as
        // for a missing item.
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
        // Throws when the storage is full or blocked, which the caller sees as 0.
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// Sends nothing back but through zelvonic_http_done; the timeout aborts the fetch.
// clang-format off
EM_JS(void, js_http_get, (int id, const char* urlText, double timeoutSeconds), {
    const url = UTF8ToString(urlText);
    const copy = text => {
        const size = lengthBytesUTF8(text) + 1;
        const p = _malloc(size);
        stringToUTF8(text, p, size);
        return p;
    };
    const done = (status, body, error) => {
        const b = copy(body);
        const e = copy(error);
        _zelvonic_http_done(id, status, b, e);
        _free(b);
        _free(e);
    };
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutSeconds * 1000);
    fetch(url, {signal : abort.signal, cache : "no-store"})
        .then(response => response.text().then(body => done(response.status, body, "")))
        .catch(error => done(0, "", abort.signal.aborted ? "timed out" : String(error)))
        .finally(() => clearTimeout(timer));
});
// clang-format on

// clang-format off
EM_JS(int, js_open_tab, (const char* url), {
    // With noopener the browser returns null even when the tab opened, so there is no answer.
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_http_done(int id, int status, const char* body,
                                                        const char* error) {
    // An answer may come after its client is gone; it is then dropped.
    if (!liveClient) return;
    liveClient->complete(id, {status, body ? body : "", error ? error : ""});
}

std::optional<std::string> LocalStorageSlot::read(const std::string& key) {
    char* text = js_storage_read(key.c_str());
    // Null means no item; an item holding empty text still comes back as an empty string.
    if (!text) return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
}

namespace {
// Shared by every slot on the page, not kept per slot.
bool isSlotWriting = true;
}  // namespace

bool LocalStorageSlot::write(const std::string& key, const std::string& text) {
    // Reports success while writing is off, so callers do not treat it as a storage failure.
    // Reading goes on as before.
    if (!isSlotWriting) return true;
    return js_storage_write(key.c_str(), text.c_str()) != 0;
}

void LocalStorageSlot::setWriting(bool isWriting) {
    isSlotWriting = isWriting;
}

WebHttpClient::WebHttpClient() {
    liveClient = this;
}

WebHttpClient::~WebHttpClient() {
    // Only if still the live one: when a new client is made before the old one is freed, the new
    // one must stay connected.
    if (liveClient == this) liveClient = nullptr;
}

void WebHttpClient::startGet(const std::string& url, engine::HttpCallback callback,
                             double timeoutSeconds) {
    const int id = nextId++;
    // Stored before the URL is checked, so a refused request finds its callback at delivery too.
    callbacks[id] = std::move(callback);
    if (!engine::SystemUrlOpener::isOpenable(url)) {
        engine::log("http: not sent, not an http or https URL: %s", url.c_str());
        // Queued like any other answer, so the callback never runs inside startGet.
        complete(id, {0, "", "not an http or https URL"});
        return;
    }
    js_http_get(id, url.c_str(), timeoutSeconds);
}

void WebHttpClient::complete(int id, engine::HttpResponse response) {
    arrived.emplace_back(id, std::move(response));
}

void WebHttpClient::deliverCompleted() {
    if (arrived.empty()) return;
    // Callbacks may start requests, which may answer at once: take this batch first.
    std::vector<std::pair<int, engine::HttpResponse>> batch;
    batch.swap(arrived);
    for (auto& [id, response] : batch) {
        const auto found = callbacks.find(id);
        // An id with no callback left has been answered already.
        if (found == callbacks.end()) continue;
        engine::HttpCallback callback = std::move(found->second);
        // Removed before the call, because the callback may start requests that change the map.
        callbacks.erase(found);
        if (callback) callback(response);
    }
}

bool WebUrlOpener::openUrl(const std::string& url) {
    if (!engine::SystemUrlOpener::isOpenable(url)) {
        engine::log("url: not opened, not an http or https URL: %s", url.c_str());
        return false;
    }
    // True means the browser was asked; whether a tab really opened is not known.
    return js_open_tab(url.c_str()) != 0;
}
