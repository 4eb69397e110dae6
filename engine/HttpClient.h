// HTTP GET for the game's reporters: get() returns at once, and answers reach their callbacks
// only when the main loop calls deliverCompleted() (the Director does, once per frame), so
// callbacks always run on the main thread between frames. The engine owns the client in use
// (see httpClient()); callers hold a reference only for the length of a call. A callback may
// outlive whatever it captured, so capture owning handles or check for staleness.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct HttpResponse {
    int statusCode = 0;  // 0 when no HTTP answer came (see error)
    std::string body;
    std::string error;  // empty when the server answered, whatever its status

    bool isOk() const { return error.empty() && statusCode >= 200 && statusCode < 300; }
};

using HttpCallback = std::function<void(const HttpResponse& response)>;

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Starts a GET and returns at once. A request taking longer than `timeoutSeconds` ends
    // with an error answer. The callback may be empty.
    void get(const std::string& url, HttpCallback callback, double timeoutSeconds = 10.0) {
        startGet(url, std::move(callback), timeoutSeconds);
    }

    // Runs the callbacks of every answer that has arrived, in order of arrival, on the calling
    // thread. Callbacks may start new requests.
    virtual void deliverCompleted() = 0;

  protected:
    virtual void startGet(const std::string& url, HttpCallback callback, double timeoutSeconds) = 0;
};

// Records each request and sends nothing; answers come only when a test gives one.
class RecordingHttpClient final : public HttpClient {
  public:
    struct Request {
        std::string url;
        double timeoutSeconds = 0;
    };

    const std::vector<Request>& getRequests() const { return requests; }
    void clear();  // forgets requests; their callbacks are dropped unanswered

    // Queues `response` for request number `index`; deliverCompleted() hands it over.
    // Each request takes one answer; a second one, or a bad index, is logged and ignored.
    void answer(std::size_t index, HttpResponse response);
    void deliverCompleted() override;

  private:
    void startGet(const std::string& url, HttpCallback callback, double timeoutSeconds) override;

    std::vector<Request> requests;
    std::vector<HttpCallback> callbacks;  // one per request
    std::vector<bool> isAnswered;         // one per request
    std::vector<std::pair<std::size_t, HttpResponse>> answers;
    unsigned generation = 0;  // counts clear() calls, so a delivery notices one
};

// The client in use (a RecordingHttpClient until one is installed). The engine owns it.
HttpClient& httpClient();
void setHttpClient(std::unique_ptr<HttpClient> client);

}  // namespace engine
