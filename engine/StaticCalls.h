// Static platform calls: the game calls a static method by class path ("com/game/ad/AdSDK"),
// method name and JNI-style descriptor ("()V", "(I)Z", "(Ljava/lang/String;)V",
// "()Ljava/lang/String;" ...), with no argument, an int or a string, and gets nothing, a bool
// or a string back. StaticCalls checks the call and forwards it to a StaticCallBackend: the
// in-process StaticCallRegistry by default (the platform side registers its handlers there),
// a JNI backend when built for a JVM. A call that cannot be made logs an error naming class,
// method and descriptor and yields nothing / false / "". The engine owns the StaticCalls in
// use (see staticCalls()); StaticCalls owns its backend.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace engine {

using StaticArgument = std::variant<std::monostate, int, std::string>;  // none, I, String
using StaticResult = std::variant<std::monostate, bool, std::string>;   // V, Z, String

struct StaticCall {
    std::string classPath;   // slashes: "com/game/ad/AdSDK"
    std::string method;      // "showInterstitial"
    std::string descriptor;  // "()V"
    StaticArgument argument;
};

// What a backend gives back: a result, or why there is none.
struct StaticCallOutcome {
    std::optional<StaticResult> result;
    std::string error;  // "no such class", ...; set when result is empty
};

class StaticCallBackend {
  public:
    virtual ~StaticCallBackend() = default;
    // Called only with a well-formed descriptor whose argument matches the call's.
    virtual StaticCallOutcome invoke(const StaticCall& call) = 0;
};

// Handlers looked up by class path, method name and descriptor (overloads are allowed).
class StaticCallRegistry final : public StaticCallBackend {
  public:
    using Handler = std::function<StaticResult(const StaticArgument& argument)>;

    // Replaces a handler of the same class, method and descriptor. A malformed descriptor is
    // logged and nothing is registered.
    void add(const std::string& classPath, const std::string& method, const std::string& descriptor,
             Handler handler);
    StaticCallOutcome invoke(const StaticCall& call) override;

  private:
    // class path -> method -> descriptor -> handler
    std::map<std::string, std::map<std::string, std::map<std::string, Handler>>> classes;
};

class StaticCalls {
  public:
    using Observer = std::function<void(const std::string& call)>;

    explicit StaticCalls(std::unique_ptr<StaticCallBackend> backend = nullptr);  // null: a registry

    void callVoid(const std::string& classPath, const std::string& method,
                  const std::string& descriptor, const StaticArgument& argument = {});
    bool callBool(const std::string& classPath, const std::string& method,
                  const std::string& descriptor, const StaticArgument& argument = {});
    std::string callString(const std::string& classPath, const std::string& method,
                           const std::string& descriptor, const StaticArgument& argument = {});

    // Sees every call, made or refused, as "com.game.ad.AdSDK.showInterstitial()" with string
    // arguments quoted: "com.game.Share.text(\"hi\")". An empty function removes it.
    void setObserver(Observer observer) { callObserver = std::move(observer); }

    StaticCallBackend& getBackend() { return *backend; }

    // The text the observer sees.
    static std::string describe(const StaticCall& call);

  private:
    std::optional<StaticResult> call(StaticCall call, std::size_t resultKind);

    std::unique_ptr<StaticCallBackend> backend;
    Observer callObserver;
};

// The StaticCalls in use (one over an empty registry until one is installed). The engine
// owns it.
StaticCalls& staticCalls();
void setStaticCalls(std::unique_ptr<StaticCalls> calls);

}  // namespace engine
