// HTTP through the browser's fetch, with a few lines of JavaScript (EM_JS in
// WebHttpClient.cpp); which URLs go out is the engine's rule.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/HttpClient.h"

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
