// Static platform calls: each shape of call reaches its handler through the registry, the
// observer sees every call as text, and calls that cannot be made (missing class or method,
// wrong descriptor, wrong result kind or argument) log one line naming class, method and
// descriptor and yield nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Log.h"
#include "engine/StaticCalls.h"

using engine::StaticArgument;
using engine::StaticCall;
using engine::StaticCallRegistry;
using engine::StaticCalls;
using engine::StaticResult;

namespace {

// Each test calls through `calls`, which reports the call's text to the observer and passes it to
// the registry, which picks a handler by class, method and descriptor. Handlers leave their traces
// in the counters and lists below, and log lines are caught in `logLines`, so a test can tell a
// call that ran from one that was refused.
class StaticCallsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The sink captures `this`, so the previous one is kept and put back in TearDown, before
        // the fixture is destroyed.
        previousSink =
            engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        auto owned = std::make_unique<StaticCallRegistry>();
        // Ownership moves into `calls` on the next line. This raw pointer stays valid as long as
        // `calls` lives and lets tests add handlers later.
        registry = owned.get();
        calls = std::make_unique<StaticCalls>(std::move(owned));
        calls->setObserver([this](const std::string& text) { observed.push_back(text); });

        registry->add("com/game/ad/AdSDK", "showInterstitial", "()V",
                      [this](const StaticArgument&) {
                          ++interstitials;
                          return StaticResult{};
                      });
        registry->add("com/game/ad/AdSDK", "isReady", "()Z",
                      [](const StaticArgument&) { return StaticResult{true}; });
        registry->add("com/game/Device", "id", "()Ljava/lang/String;",
                      [](const StaticArgument&) { return StaticResult{std::string("dev-7")}; });
        registry->add("com/game/Score", "submit", "(I)V", [this](const StaticArgument& argument) {
            submitted.push_back(std::get<int>(argument));
            return StaticResult{};
        });
        // The same class and method as above with another descriptor. Both handlers stay
        // registered, because the descriptor is part of what a call is matched by.
        registry->add("com/game/Score", "submit", "(Ljava/lang/String;)V",
                      [this](const StaticArgument& argument) {
                          shared.push_back(std::get<std::string>(argument));
                          return StaticResult{};
                      });
        registry->add("com/game/Level", "isUnlocked", "(I)Z", [](const StaticArgument& argument) {
            return StaticResult{std::get<int>(argument) == 3};
        });
        registry->add("com/game/Greeter", "greet", "(Ljava/lang/String;)Ljava/lang/String;",
                      [](const StaticArgument& argument) {
                          return StaticResult{"hello " + std::get<std::string>(argument)};
                      });
        // The descriptor promises a boolean but the handler gives a string. Registration can't
        // notice this, as the kind is known only once the handler has run.
        registry->add("com/game/Broken", "wrongKind", "()Z",
                      [](const StaticArgument&) { return StaticResult{std::string("yes")}; });
        registry->add(
            "com/game/Broken", "throws", "()V",
            [](const StaticArgument&) -> StaticResult { throw std::runtime_error("no window"); });
        // Registration reports its problems through the log, so an empty log means that every
        // handler above was accepted. The tests that count log lines rely on starting from zero.
        ASSERT_TRUE(logLines.empty());
    }
    void TearDown() override { engine::setLogSink(previousSink); }

    StaticCallRegistry* registry = nullptr;
    std::unique_ptr<StaticCalls> calls;
    std::vector<std::string> observed;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;

    // RefusedCallTest adds these three up to show that no recording handler ran, so a new handler
    // with a side effect should leave its trace here too.
    int interstitials = 0;
    std::vector<int> submitted;
    std::vector<std::string> shared;
};

TEST_F(StaticCallsTest, EachShapeReachesItsHandler) {
    calls->callVoid("com/game/ad/AdSDK", "showInterstitial", "()V");
    EXPECT_TRUE(calls->callBool("com/game/ad/AdSDK", "isReady", "()Z"));
    EXPECT_EQ(calls->callString("com/game/Device", "id", "()Ljava/lang/String;"), "dev-7");
    calls->callVoid("com/game/Score", "submit", "(I)V", 120);
    calls->callVoid("com/game/Score", "submit", "(Ljava/lang/String;)V", "say \"hi\"\\\n");
    EXPECT_TRUE(calls->callBool("com/game/Level", "isUnlocked", "(I)Z", 3));
    EXPECT_FALSE(calls->callBool("com/game/Level", "isUnlocked", "(I)Z", -4));
    EXPECT_EQ(calls->callString("com/game/Greeter", "greet",
                                "(Ljava/lang/String;)Ljava/lang/String;", std::string("ann")),
              "hello ann");

    EXPECT_EQ(interstitials, 1);
    EXPECT_EQ(submitted, std::vector<int>{120});
    // The handler gets the string exactly as passed, with a real newline at its end; only the
    // observer's text below is escaped.
    EXPECT_EQ(shared, std::vector<std::string>{"say \"hi\"\\\n"});
    // The observer's entries are in call order. Slashes in the class path become dots, ints are
    // printed bare, and strings are quoted with quotes, backslashes and newlines escaped. The raw
    // literals show those escapes as they appear in the text.
    EXPECT_EQ(observed, (std::vector<std::string>{
                            "com.game.ad.AdSDK.showInterstitial()",
                            "com.game.ad.AdSDK.isReady()",
                            "com.game.Device.id()",
                            "com.game.Score.submit(120)",
                            R"(com.game.Score.submit("say \"hi\"\\\n"))",
                            "com.game.Level.isUnlocked(3)",
                            "com.game.Level.isUnlocked(-4)",
                            R"(com.game.Greeter.greet("ann"))",
                        }));
    EXPECT_TRUE(logLines.empty());
}

// A call that cannot be made; `result` is 'V', 'Z' or 'S' for the call used.
struct Refused {
    std::string classPath;
    std::string method;
    std::string descriptor;
    // Left as {} it means that the call passes no argument, which the log line words as "passes no
    // argument".
    StaticArgument argument;
    char result;
    std::string why;  // part of the log line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Refused. Without it a failing case would be printed as raw bytes.
void PrintTo(const Refused& r, std::ostream* out) {
    *out << r.classPath << "." << r.method << " " << r.descriptor;
}

// Every case gets a fresh fixture, so the counters, the observer's list and the log all start
// empty.
class RefusedCallTest : public StaticCallsTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedCallTest, LogsOneLineAndYieldsNothing) {
    const Refused& r = GetParam();
    // `result` picks the typed call independently of the descriptor, so a case can ask for the
    // wrong kind, such as callVoid on isReady with "()Z".
    if (r.result == 'V') {
        calls->callVoid(r.classPath, r.method, r.descriptor, r.argument);
    } else if (r.result == 'Z') {
        // A handler may also return false or an empty string, so the value alone doesn't prove a
        // refusal. The log line checked below does.
        EXPECT_FALSE(calls->callBool(r.classPath, r.method, r.descriptor, r.argument));
    } else {
        EXPECT_EQ(calls->callString(r.classPath, r.method, r.descriptor, r.argument), "");
    }

    EXPECT_EQ(interstitials + submitted.size() + shared.size(), 0u);
    EXPECT_EQ(observed.size(), 1u);  // refused calls are seen too
    // An ASSERT, because logLines[0] is read next and would be out of bounds on an empty list.
    ASSERT_EQ(logLines.size(), 1u);
    const std::string& line = logLines[0];
    EXPECT_NE(line.find(r.classPath + "." + r.method + " " + r.descriptor), std::string::npos)
        << line;
    EXPECT_NE(line.find(r.why), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCallTest,
    testing::Values(
        Refused{"com/game/Missing", "run", "()V", {}, 'V', "no such class"},
        Refused{"com/game/ad/AdSDK", "hideBanner", "()V", {}, 'V', "no such method"},
        Refused{"com/game/Score", "submit", "(I)Z", 5, 'Z',
                "registered as (I)V, (Ljava/lang/String;)V"},
        Refused{"com/game/ad/AdSDK",
                "isReady",
                "()Z",
                {},
                'V',
                "returns a bool but the call wants nothing"},
        Refused{"com/game/Device",
                "id",
                "()Ljava/lang/String;",
                {},
                'Z',
                "returns a string but the call wants a bool"},
        Refused{"com/game/Score", "submit", "(I)V", std::string("5"), 'V',
                "takes an int but the call passes a string"},
        Refused{"com/game/Score",
                "submit",
                "(I)V",
                {},
                'V',
                "takes an int but the call passes no argument"},
        Refused{"com/game/Score", "submit", "(J)V", 5, 'V', "descriptor is malformed"},
        Refused{"com/game/Score", "submit", "(II)V", 5, 'V', "descriptor is malformed"},
        Refused{"com/game/ad/AdSDK", "showInterstitial", "()", {}, 'V', "descriptor is malformed"},
        Refused{"com/game/ad/AdSDK", "showInterstitial", "V", {}, 'V', "descriptor is malformed"},
        Refused{"com/game/Broken", "wrongKind", "()Z", {}, 'Z', "handler returned a string"},
        Refused{"com/game/Broken", "throws", "()V", {}, 'V', "handler failed: no window"}));

TEST_F(StaticCallsTest, RegistryRefusesMalformedDescriptorsAndReplacesHandlers) {
    // A boolean parameter is not among the accepted shapes, although the JVM allows it, so the
    // registration is refused with one log line.
    registry->add("com/game/Bad", "run", "(Z)V",
                  [](const StaticArgument&) { return StaticResult{}; });
    EXPECT_EQ(logLines.size(), 1u);
    // The same class, method and descriptor again: the new handler takes the place of the
    // fixture's, which returned true. Replacing is not an error and logs nothing, so the final
    // count of 2 is this test's refused registration plus the refused call.
    registry->add("com/game/ad/AdSDK", "isReady", "()Z",
                  [](const StaticArgument&) { return StaticResult{false}; });
    EXPECT_FALSE(calls->callBool("com/game/ad/AdSDK", "isReady", "()Z"));
    calls->callVoid("com/game/Bad", "run", "(Z)V");
    EXPECT_EQ(logLines.size(), 2u);
}

// Another backend (JNI later) sees the call as made and its errors are logged.
TEST(StaticCallsBackendTest, ForwardsToAnyBackend) {
    struct Backend final : engine::StaticCallBackend {
        engine::StaticCallOutcome invoke(const StaticCall& call) override {
            seen.push_back(call.classPath + " " + call.method + " " + call.descriptor);
            // An outcome pairs an optional result with an error text. An empty result means
            // failure, and the text ends up in the log line after the call's name and descriptor.
            if (call.method == "fail") return {std::nullopt, "the JVM says no"};
            return {StaticResult{std::string("from backend")}, {}};
        }
        std::vector<std::string> seen;
    };
    std::vector<std::string> lines;
    const auto previous =
        engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    auto owned = std::make_unique<Backend>();
    // `calls` takes ownership below, and this pointer is used to read `seen` while `calls` is
    // still alive.
    Backend* backend = owned.get();
    StaticCalls calls(std::move(owned));
    EXPECT_EQ(calls.callString("org/x/Y", "name", "()Ljava/lang/String;"), "from backend");
    EXPECT_EQ(calls.callString("org/x/Y", "fail", "()Ljava/lang/String;"), "");
    // The sink refers to the local `lines`, so it has to be replaced before this function returns.
    engine::setLogSink(previous);

    // The backend gets the class path with its slashes, as JNI expects it; dots are used only in
    // the observer's text.
    EXPECT_EQ(backend->seen, (std::vector<std::string>{"org/x/Y name ()Ljava/lang/String;",
                                                       "org/x/Y fail ()Ljava/lang/String;"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("org/x/Y.fail ()Ljava/lang/String;: the JVM says no"),
              std::string::npos);
    // The engine's shared instance, unlike the local `calls`, has a registry as its backend. The
    // cast gives null for a backend of another type.
    EXPECT_NE(dynamic_cast<StaticCallRegistry*>(&engine::staticCalls().getBackend()), nullptr);
}

}  // namespace
