/*
 * Sends GET requests through the browser's fetch and holds each answer until the engine asks for
 * it. startGet() files the callback under a fresh id and starts the fetch; when that ends,
 * JavaScript calls zelvonic_http_done(), which hands the result to the live client's complete().
 * That only queues it, and deliverCompleted() later matches ids to callbacks and runs them. A
 * refused URL takes the same queue, so no callback runs inside startGet().
 */
#include "WebHttpClient.h"

#include <emscripten.h>

#include "engine/Log.h"
#include "engine/UrlOpener.h"

namespace {

WebHttpClient* liveClient = nullptr;  // the one fetch answers go to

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

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_http_done(int id, int status, const char* body,
                                                        const char* error) {
    // A fetch can outlive its client; with no live client its answer is dropped.
    if (!liveClient) return;
    liveClient->complete(id, {status, body ? body : "", error ? error : ""});
}

WebHttpClient::WebHttpClient() {
    liveClient = this;
}

WebHttpClient::~WebHttpClient() {
    // When a newer client has already taken over, destroying the older one must not cut off the
    // newer one's answers.
    if (liveClient == this) liveClient = nullptr;
}

void WebHttpClient::startGet(const std::string& url, engine::HttpCallback callback,
                             double timeoutSeconds) {
    const int id = nextId++;
    // Stored before the URL check, since a refusal is also delivered through this entry.
    callbacks[id] = std::move(callback);
    if (!engine::SystemUrlOpener::isOpenable(url)) {
        engine::log("http: not sent, not an http or https URL: %s", url.c_str());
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
        if (found == callbacks.end()) continue;
        // Moved out and erased before the call: a callback that starts a request inserts into this
        // map, which may invalidate the iterator.
        engine::HttpCallback callback = std::move(found->second);
        callbacks.erase(found);
        if (callback) callback(response);
    }
}
