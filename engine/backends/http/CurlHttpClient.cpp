/*
 * Runs HTTP GETs on one worker thread through libcurl's multi interface and hands the answers back
 * on the thread that calls deliverCompleted. startGet files the callback under a fresh id, queues
 * the request and wakes the worker, which turns it into a transfer and queues an answer with the
 * same id. The mutex covers only the two queues and the stop flag; the callbacks and the id
 * counter have no lock, so startGet and deliverCompleted belong on one thread.
 */
#include "CurlHttpClient.h"

#include <curl/curl.h>

#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace engine {

namespace {

struct Request {
    std::uint64_t id = 0;
    std::string url;
    long timeoutMs = 0;
};

struct Answer {
    std::uint64_t id = 0;
    HttpResponse response;
};

// One transfer in flight; lives on the worker thread only.
struct Transfer {
    std::uint64_t id = 0;
    std::string body;
    bool isTooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
};

// libcurl calls this for each piece of a body, from within curl_multi_perform. The limit is tested
// before appending, so a stored body never exceeds it, and the flag lets collectFinished tell this
// case from other write errors.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > CurlHttpClient::kMaxBodyBytes) {
        transfer->isTooLarge = true;
        return 0;  // makes libcurl end the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// The result is at least 1 because libcurl takes 0 as no timeout at all: 0.0002 s rounds to 0 and
// becomes 1 ms. 2.5 s gives 2500, and anything above a day is cut to 86400000. Infinity gets the
// default, not the day.
long toTimeoutMs(double seconds) {
    constexpr double kDefaultSeconds = 10.0;
    constexpr double kLongestSeconds = 24.0 * 3600.0;
    if (!std::isfinite(seconds) || seconds <= 0) {
        log("CurlHttpClient: timeout %g s is not a positive time; using %g s", seconds,
            kDefaultSeconds);
        seconds = kDefaultSeconds;
    }
    return std::max(1L, std::lround(std::min(seconds, kLongestSeconds) * 1000.0));
}

}  // namespace

struct CurlHttpClient::Worker {
    std::mutex mutex;  // guards requests, answers and isStopping
    std::vector<Request> requests;
    std::vector<Answer> answers;
    bool isStopping = false;

    // Null when libcurl did not start; there is then no thread either.
    CURLM* multi = nullptr;
    // Held by pointer because libcurl keeps the addresses of the Transfer and its error text until
    // the handle is cleaned up.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;  // worker thread only
    std::thread thread;

    void run();
    void start(const Request& request);
    void collectFinished();
    // Takes the mutex itself, so the caller must not hold it.
    void finish(std::uint64_t id, HttpResponse response) {
        std::lock_guard lock(mutex);
        answers.push_back({id, std::move(response)});
    }
};

void CurlHttpClient::Worker::run() {
    for (;;) {
        std::vector<Request> starting;
        {
            std::lock_guard lock(mutex);
            if (isStopping) break;
            // Taken out in one swap so that start runs unlocked; it may call finish, which locks
            // the same mutex.
            starting.swap(requests);
        }
        for (const Request& request : starting)
            start(request);
        int running = 0;
        curl_multi_perform(multi, &running);
        collectFinished();
        // Sleeps until a socket is ready, libcurl's next timer, or curl_multi_wakeup.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers cut off by stopping get no answer. Their handles go first, since these still point
    // into the Transfer objects.
    for (auto& [easy, transfer] : transfers) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    transfers.clear();
}

void CurlHttpClient::Worker::start(const Request& request) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        finish(request.id, {0, {}, "cannot start a transfer"});
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->id = request.id;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM tricks on a worker thread
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        finish(request.id, {0, {}, "cannot start a transfer"});
        return;
    }
    // Moving the pointer leaves the Transfer where it is, so the addresses given to libcurl above
    // stay valid.
    transfers.emplace(easy, std::move(transfer));
}

void CurlHttpClient::Worker::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = transfers.find(easy);
        if (found == transfers.end()) continue;
        Transfer& transfer = *found->second;

        HttpResponse response;
        // Any completed exchange lands here, a 404 included: it has a status code and body, and no
        // error.
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.statusCode = static_cast<int>(status);
            response.body = std::move(transfer.body);
        } else if (transfer.isTooLarge) {
            response.error =
                "the answer is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        } else {
            response.error =
                transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
        }
        // Copied out because the erase below destroys the transfer. The message is not valid
        // either once its handle is removed, so its result was read earlier.
        const std::uint64_t id = transfer.id;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        transfers.erase(found);
        finish(id, std::move(response));
    }
}

CurlHttpClient::CurlHttpClient() : worker(std::make_unique<Worker>()) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    worker->multi = curl_multi_init();
    if (!worker->multi) {
        log("CurlHttpClient: libcurl did not start; every request will fail");
        return;
    }
    // Started last, as run uses the multi handle from its first pass.
    worker->thread = std::thread([w = worker.get()] { w->run(); });
}

// The order matters: set the flag, wake the worker from its poll, join it, and only then free the
// multi handle it was using. Callbacks still waiting are dropped without being called.
CurlHttpClient::~CurlHttpClient() {
    if (!worker->multi) return;
    {
        std::lock_guard lock(worker->mutex);
        worker->isStopping = true;
    }
    curl_multi_wakeup(worker->multi);
    worker->thread.join();
    curl_multi_cleanup(worker->multi);
}

void CurlHttpClient::startGet(const std::string& url, HttpCallback callback,
                              double timeoutSeconds) {
    const std::uint64_t id = nextId++;
    callbacks.emplace(id, std::move(callback));
    if (!worker->multi) {
        // Even this failure goes through the answer queue, so a callback never runs inside
        // startGet.
        worker->finish(id, {0, {}, "libcurl did not start"});
        return;
    }
    Request request{id, url, toTimeoutMs(timeoutSeconds)};
    {
        std::lock_guard lock(worker->mutex);
        worker->requests.push_back(std::move(request));
    }
    // Comes after the push, so the woken worker finds the request. A wakeup sent while the worker
    // is not polling makes its next poll return at once.
    curl_multi_wakeup(worker->multi);
}

void CurlHttpClient::deliverCompleted() {
    std::vector<Answer> ready;
    {
        std::lock_guard lock(worker->mutex);
        // Callbacks run without the lock; answers that arrive meanwhile wait for the next call.
        ready.swap(worker->answers);
    }
    for (Answer& answer : ready) {
        const auto found = callbacks.find(answer.id);
        if (found == callbacks.end()) continue;
        // Moved out and erased before the call, so each callback runs at most once and may itself
        // call startGet, which changes the map.
        HttpCallback callback = std::move(found->second);
        callbacks.erase(found);
        if (callback) callback(answer.response);
    }
}

}  // namespace engine
