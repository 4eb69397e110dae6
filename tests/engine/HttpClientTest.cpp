// HTTP GET against a real server on 127.0.0.1: the exact request, answers only inside
// deliverCompleted on the calling thread, error answers (down, garbage, wrong scheme, timeout),
// never blocking the caller, no request held back by a slow one, and a quick shutdown with a
// request still pending. Plus the recording client that tests and the headless runner use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/backends/http/CurlHttpClient.h"
#include "engine/support/HttpTestServer.h"

using engine::CurlHttpClient;
using engine::HttpResponse;
using enginetest::HttpTestReply;
using enginetest::HttpTestServer;
using namespace std::chrono_literals;

namespace {

// What one callback saw.
struct Outcome {
    // Empty until the callback has run, so tests wait for calls to rise before they read it.
    std::optional<HttpResponse> response;
    bool wasInsideDelivery = false;
    std::thread::id thread;
    // A count rather than a flag, so that a callback run twice is noticed.
    int calls = 0;
};

class HttpClientTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("no_proxy", "127.0.0.1", 1);  // loopback traffic must never go to a proxy
        previousSink =
            engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    // The sink set above captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { engine::setLogSink(previousSink); }

    // The callback holds the outcome and the fixture by reference, so both must outlive any
    // delivery that can run it.
    engine::HttpCallback recordInto(Outcome& outcome) {
        return [this, &outcome](const HttpResponse& response) {
            outcome.response = response;
            outcome.wasInsideDelivery = isDelivering;
            outcome.thread = std::this_thread::get_id();
            ++outcome.calls;
        };
    }

    // The flag is up just for the length of the call, so a callback run at another moment records
    // that it came outside a delivery.
    void deliver(engine::HttpClient& client) {
        isDelivering = true;
        client.deliverCompleted();
        isDelivering = false;
    }

    // Delivers until `done` holds, for at most five seconds.
    template <class Done>
    bool deliverUntil(engine::HttpClient& client, Done done) {
        // The steady clock keeps the limit at five seconds even if the system time is changed
        // meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Delivers before it tests the condition, so an answer that is already waiting ends
            // the loop on the first pass.
            deliver(client);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool isDelivering = false;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

TEST_F(HttpClientTest, SendsTheExactPathAndAnswersOnlyInsideDeliverCompleted) {
    // The last two fields of the reply hold it back until release() and turn it into garbage; here
    // both are off.
    HttpTestServer server([](const std::string&) {
        return HttpTestReply{200, "hello", {}, false, false};
    });
    CurlHttpClient client;
    Outcome outcome;
    // The escapes must reach the server as written: decoding %20 or encoding its percent sign
    // again would change the request line compared below.
    const std::string path = "/api/report?user=a%20b&score=12&mark=%E2%9C%93";
    client.get(server.url(path), recordInto(outcome));

    // No delivery has happened yet, so this also shows that a request goes out without the caller
    // having to call deliverCompleted().
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    std::this_thread::sleep_for(50ms);  // time for a wrongly early callback to show
    ASSERT_TRUE(deliverUntil(client, [&] { return outcome.calls > 0; }));
    // One more delivery after the answer, to show that the callback is not run a second time.
    deliver(client);

    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET " + path + " HTTP/1.1"});
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.wasInsideDelivery);
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->body, "hello");
    EXPECT_EQ(outcome.response->error, "");
    EXPECT_TRUE(outcome.response->isOk());
}

// Every kind of answer, all requested at once.
TEST_F(HttpClientTest, PassesOnStatusBodyOrError) {
    HttpTestServer server([](const std::string& line) {
        if (line.find("/missing") != std::string::npos) return HttpTestReply{404, "no such page"};
        if (line.find("/empty") != std::string::npos) return HttpTestReply{204, ""};
        return HttpTestReply{200, "", {}, false, true};  // garbage
    });
    struct Case {
        std::string url;
        int status;
        std::string body;
        bool hasError;
        bool isOk;
    };
    // A status of 0 with an error means that no usable HTTP answer came. A 404 is an answer, so it
    // has a status, a body and no error, yet isOk() is false; a 204 is ok even with an empty body.
    const std::vector<Case> cases = {
        {server.url("/missing"), 404, "no such page", false, false},
        {server.url("/empty"), 204, "", false, true},
        {server.url("/garbage"), 0, "", true, false},
        {"http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/down", 0, "", true,
         false},
        {"file:///etc/hostname", 0, "", true, false},  // only http and https are fetched
        {"not a url", 0, "", true, false},
    };
    CurlHttpClient client;
    // Sized in full before the requests start, because each callback keeps a reference to its
    // element and growing the vector could move them.
    std::vector<Outcome> outcomes(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        client.get(cases[i].url, recordInto(outcomes[i]));
    ASSERT_TRUE(deliverUntil(client, [&] {
        // The answers may come in any order, so the wait ends once every outcome has at least one
        // call.
        for (const Outcome& outcome : outcomes) {
            if (outcome.calls == 0) return false;
        }
        return true;
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        const HttpResponse& response = *outcomes[i].response;
        EXPECT_EQ(outcomes[i].calls, 1);
        EXPECT_EQ(response.statusCode, cases[i].status);
        EXPECT_EQ(response.body, cases[i].body);
        // Checks just whether there is an error text, as the wording differs with the kind of
        // failure.
        EXPECT_EQ(!response.error.empty(), cases[i].hasError) << response.error;
        EXPECT_EQ(response.isOk(), cases[i].isOk);
    }
}

TEST_F(HttpClientTest, SlowServerEndsInATimeout) {
    HttpTestServer server([](const std::string&) { return HttpTestReply{.isHeld = true}; });
    CurlHttpClient client;
    Outcome outcome;
    // The server never releases this answer, so the 0.3 s limit is what ends the request, well
    // within the five seconds that deliverUntil allows.
    client.get(server.url("/slow"), recordInto(outcome), 0.3);
    ASSERT_TRUE(deliverUntil(client, [&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.response->statusCode, 0);
    EXPECT_NE(outcome.response->error.find("timed out"), std::string::npos)
        << outcome.response->error;
}

// The server answers only once get() has returned: a get() that waited for the answer would
// wait until its timeout and end in an error instead.
TEST_F(HttpClientTest, GetReturnsBeforeTheServerAnswers) {
    HttpTestServer server([](const std::string&) { return HttpTestReply{200, "late", {}, true}; });
    CurlHttpClient client;
    Outcome outcome;
    // With a blocking get() the 3 s limit would run out before release() is reached, and the body
    // and error checks below would fail.
    client.get(server.url("/held"), recordInto(outcome), 3.0);
    EXPECT_EQ(outcome.calls, 0);
    server.release();
    ASSERT_TRUE(deliverUntil(client, [&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.response->body, "late");
    EXPECT_EQ(outcome.response->error, "");
}

TEST_F(HttpClientTest, SlowRequestHoldsBackNoOther) {
    // Holds back just the answer to /slow; the other request is answered at once.
    HttpTestServer server([](const std::string& line) {
        return HttpTestReply{200, "done", {}, line.find("/slow") != std::string::npos};
    });
    CurlHttpClient client;
    Outcome slow;
    Outcome fast;
    client.get(server.url("/slow"), recordInto(slow));
    ASSERT_TRUE(server.waitForRequests(1, 5s));  // the slow one is in flight first
    client.get(server.url("/fast"), recordInto(fast));
    ASSERT_TRUE(deliverUntil(client, [&] { return fast.calls > 0; }));
    EXPECT_EQ(slow.calls, 0);

    // The slow request must still complete once released, which shows that it was waiting and had
    // not been dropped.
    server.release();
    ASSERT_TRUE(deliverUntil(client, [&] { return slow.calls > 0; }));
    EXPECT_TRUE(slow.response->isOk());
}

// Here get() is called from inside deliverCompleted(), so the client must accept a new request
// while it is handing out answers. The second answer is collected by the deliveries that
// deliverUntil keeps making.
TEST_F(HttpClientTest, CallbackMayStartTheNextRequest) {
    HttpTestServer server;
    CurlHttpClient client;
    Outcome second;
    client.get(server.url("/first"),
               [&](const HttpResponse&) { client.get(server.url("/second"), recordInto(second)); });
    ASSERT_TRUE(deliverUntil(client, [&] { return second.calls > 0; }));
    EXPECT_TRUE(second.response->isOk());
    EXPECT_EQ(server.requestLines().size(), 2u);
}

TEST_F(HttpClientTest, DestroyingWithARequestPendingReturnsAtOnce) {
    HttpTestServer server([](const std::string&) { return HttpTestReply{.isHeld = true}; });
    // Held by pointer so that the destruction can be started and timed at a chosen point.
    auto client = std::make_unique<CurlHttpClient>();
    Outcome outcome;
    client->get(server.url("/never"), recordInto(outcome), 60.0);
    // Makes sure that the request has reached the server, so the destructor meets a transfer in
    // progress and not one that has yet to start.
    ASSERT_TRUE(server.waitForRequests(1, 5s));

    const auto start = std::chrono::steady_clock::now();
    client.reset();
    // Generous for a loaded machine, far below the 60 s the request would otherwise take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(outcome.calls, 0);  // an abandoned request's callback is dropped
}

TEST_F(HttpClientTest, RecordingClientAnswersOnlyWhenTold) {
    // The shared client in this test program is a recording one, so code under test that goes
    // through httpClient() has its requests recorded.
    EXPECT_NE(dynamic_cast<engine::RecordingHttpClient*>(&engine::httpClient()), nullptr);

    engine::RecordingHttpClient client;
    Outcome first;
    Outcome second;
    // The .invalid domain is reserved and never resolves, so these addresses could not reach a
    // real server.
    client.get("https://example.invalid/a?b=1", recordInto(first));
    client.get("https://example.invalid/c", recordInto(second), 2.5);
    ASSERT_EQ(client.getRequests().size(), 2u);
    EXPECT_EQ(client.getRequests()[0].url, "https://example.invalid/a?b=1");
    // The first request gave no timeout, so it must show the default of 10 seconds.
    EXPECT_EQ(client.getRequests()[0].timeoutSeconds, 10.0);
    EXPECT_EQ(client.getRequests()[1].timeoutSeconds, 2.5);

    // Nothing has been answered yet, so a delivery must run neither callback.
    deliver(client);
    EXPECT_EQ(first.calls + second.calls, 0);

    // Requests are numbered from 0, so 1 is the second. Its first answer is kept; the repeated one
    // and the one for number 7 are ignored with a log line each, which makes the two lines counted
    // at the end.
    client.answer(1, {200, "yes", ""});
    client.answer(1, {500, "again", ""});  // one answer per request
    client.answer(7, {200, "", ""});       // no such request
    // answer() just stores the response; the callback waits for the next delivery, as with the
    // real client.
    EXPECT_EQ(second.calls, 0);
    // Two deliveries, to show that a stored answer is handed out once.
    deliver(client);
    deliver(client);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.wasInsideDelivery);
    EXPECT_EQ(second.response->body, "yes");
    EXPECT_EQ(logLines.size(), 2u);
}

}  // namespace
