#include "HttpClient.h"

#include <utility>

#include "Log.h"

namespace engine {

void RecordingHttpClient::startGet(const std::string& url, HttpCallback callback,
                                   double timeoutSeconds) {
    requests.push_back({url, timeoutSeconds});
    callbacks.push_back(std::move(callback));
    isAnswered.push_back(false);
}

void RecordingHttpClient::clear() {
    requests.clear();
    callbacks.clear();
    isAnswered.clear();
    answers.clear();
    ++generation;
}

void RecordingHttpClient::answer(std::size_t index, HttpResponse response) {
    if (index >= requests.size() || isAnswered[index]) {
        log("RecordingHttpClient: request %zu has no answer to wait for (%zu requests made)", index,
            requests.size());
        return;
    }
    isAnswered[index] = true;
    answers.emplace_back(index, std::move(response));
}

void RecordingHttpClient::deliverCompleted() {
    // Callbacks may make requests or give answers; those wait for the next delivery.
    auto ready = std::exchange(answers, {});
    const unsigned startGeneration = generation;
    for (auto& [index, response] : ready) {
        if (generation != startGeneration) return;  // a callback cleared the client
        HttpCallback callback = std::exchange(callbacks[index], nullptr);
        if (callback) callback(response);
    }
}

namespace {
std::unique_ptr<HttpClient>& installed() {
    static std::unique_ptr<HttpClient> client = std::make_unique<RecordingHttpClient>();
    return client;
}
}  // namespace

HttpClient& httpClient() {
    return *installed();
}

void setHttpClient(std::unique_ptr<HttpClient> client) {
    installed() = client ? std::move(client) : std::make_unique<RecordingHttpClient>();
}

}  // namespace engine
