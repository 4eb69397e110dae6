/*
 * Records requests in parallel vectors, where a request's index ties its callback and its answer
 * together. Answers wait in a queue until deliverCompleted() takes the whole batch and runs the
 * callbacks. The free functions reach the client in use through one shared slot.
 */
#include "HttpClient.h"

#include "ServiceSlot.h"

#include <utility>

#include "Log.h"

namespace engine {

void RecordingHttpClient::startGet(const std::string& url, HttpCallback callback,
                                   double timeoutSeconds) {
    // All three vectors grow together; answer() and deliverCompleted() rely on one index fitting
    // each.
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
        // Checked before indexing, since clear() empties `callbacks` and the indices left in this
        // batch would be out of range.
        if (generation != startGeneration) return;  // a callback cleared the client
        // Moved out first: a callback that starts a request may make `callbacks` reallocate while
        // it is still running.
        HttpCallback callback = std::exchange(callbacks[index], nullptr);
        if (callback) callback(response);
    }
}

using HttpClientSlot = ServiceSlot<HttpClient, RecordingHttpClient>;

HttpClient& httpClient() {
    return HttpClientSlot::get();
}

void setHttpClient(std::unique_ptr<HttpClient> client) {
    HttpClientSlot::set(std::move(client));
}

}  // namespace engine
