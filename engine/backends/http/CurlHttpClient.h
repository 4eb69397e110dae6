// HTTP GET through libcurl. One worker thread drives every transfer at once with libcurl's
// multi interface, so a slow server holds back no other request; finished answers wait in a
// queue until deliverCompleted() runs their callbacks on the main thread. get() and
// deliverCompleted() are for the main thread only. Destroying the client wakes the worker,
// abandons transfers still running (their callbacks are dropped, never called) and joins it
// at once, so quitting never waits for a slow server. Whoever creates it owns it (usually the
// engine, through setHttpClient).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/HttpClient.h"

namespace engine {

class CurlHttpClient final : public HttpClient {
  public:
    static constexpr std::size_t kMaxBodyBytes = 8u << 20;  // larger answers end in an error

    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void deliverCompleted() override;

  private:
    struct Worker;  // the thread, the queues it shares with us, and libcurl's handles

    void startGet(const std::string& url, HttpCallback callback, double timeoutSeconds) override;

    std::unique_ptr<Worker> worker;
    std::unordered_map<std::uint64_t, HttpCallback> callbacks;  // main thread only
    std::uint64_t nextId = 1;
};

}  // namespace engine
