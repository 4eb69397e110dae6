// The browser's versions of the engine's services: localStorage behind the store, fetch behind
// HTTP, and new tabs for web pages. Each one is a thin layer over a few lines of JavaScript
// (EM_JS in WebServices.cpp); the rules (what a commit is, which URLs go out) are the engine's.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/HttpClient.h"
#include "engine/UrlOpener.h"
#include "engine/WebKeyValueStore.h"

// One key of window.localStorage; a browser without it (private modes, blocked storage)
// reads as empty and refuses every write.
// A tab that is not the one playing reads it and writes nothing (each write is dropped as if
// it had been taken, so the game does not report a full storage).
class LocalStorageSlot final : public engine::TextSlot {
  public:
    std::optional<std::string> read(const std::string& key) override;
    bool write(const std::string& key, const std::string& text) override;

    static void setWriting(bool isWriting);
};

// GET through fetch, fire and forget: answers wait until deliverCompleted(), as on the
// desktop, and a request refused before it starts (not http or https) answers with an error.
class WebHttpClient final : public engine::HttpClient {
  public:
    WebHttpClient();
    ~WebHttpClient() override;
    void deliverCompleted() override;

    // Called from JavaScript when a fetch ends.
    void complete(int id, engine::HttpResponse response);

  private:
    void startGet(const std::string& url, engine::HttpCallback callback,
                  double timeoutSeconds) override;

    std::unordered_map<int, engine::HttpCallback> callbacks;
    std::vector<std::pair<int, engine::HttpResponse>> arrived;
    int nextId = 1;
};

// A new tab with no opener, for http and https URLs only.
class WebUrlOpener final : public engine::UrlOpener {
  public:
    bool openUrl(const std::string& url) override;
};
