/*
 * Carries a static call from the game to a handler and checks its types on the way in and out.
 * callVoid, callBool and callString pass the result kind they expect to call(), which informs the
 * observer, parses the descriptor, compares it with the wanted result and the given argument, and
 * only then asks the backend. Kinds are plain variant indices, so parseDescriptor, the two name
 * tables and the alternatives of StaticArgument and StaticResult must keep the same order.
 * StaticCallRegistry, the default backend, finds handlers by exact class, method and descriptor.
 */
#include "StaticCalls.h"

#include "ServiceSlot.h"

#include <cstdio>
#include <exception>

#include "Log.h"

namespace engine {

namespace {

constexpr const char* kStringType = "Ljava/lang/String;";

// The variant indices a descriptor stands for: StaticArgument's and StaticResult's.
struct Signature {
    // 0 for no argument, 1 for an int, 2 for a string.
    std::size_t argumentKind = 0;
    // 0 for nothing, 1 for a bool, 2 for a string.
    std::size_t resultKind = 0;
};

// Only the shapes the game uses: no argument, I or String in; V, Z or String out.
std::optional<Signature> parseDescriptor(const std::string& descriptor) {
    if (descriptor.empty() || descriptor.front() != '(') return std::nullopt;
    const std::size_t close = descriptor.find(')');
    if (close == std::string::npos) return std::nullopt;
    // For "(I)Z" the parenthesis closes at 2, which leaves "I" and "Z" and gives kinds 1 and 1.
    // Both parts are compared whole, so two arguments, as in "(II)V", match no case and are
    // refused.
    const std::string argument = descriptor.substr(1, close - 1);
    const std::string result = descriptor.substr(close + 1);

    Signature signature;
    if (argument.empty()) {
        signature.argumentKind = 0;
    } else if (argument == "I") {
        signature.argumentKind = 1;
    } else if (argument == kStringType) {
        signature.argumentKind = 2;
    } else {
        return std::nullopt;
    }
    if (result == "V") {
        signature.resultKind = 0;
    } else if (result == "Z") {
        signature.resultKind = 1;
    } else if (result == kStringType) {
        signature.resultKind = 2;
    } else {
        return std::nullopt;
    }
    return signature;
}

// Precondition: kind is 0 to 2, as it indexes the table directly. The same holds for resultName.
const char* argumentName(std::size_t kind) {
    static const char* const names[] = {"no argument", "an int", "a string"};
    return names[kind];
}

const char* resultName(std::size_t kind) {
    static const char* const names[] = {"nothing", "a bool", "a string"};
    return names[kind];
}

// Escapes quotes, backslashes and control characters so that an argument stays on one line in the
// observer's text. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // would be escaped as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace

void StaticCallRegistry::add(const std::string& classPath, const std::string& method,
                             const std::string& descriptor, Handler handler) {
    // Refused at registration because StaticCalls::call turns down the same descriptors, so such a
    // handler could never be reached through it.
    if (!parseDescriptor(descriptor) || !handler) {
        log("StaticCallRegistry: not registering %s.%s %s: %s", classPath.c_str(), method.c_str(),
            descriptor.c_str(),
            handler ? "the descriptor is not one the engine passes" : "no handler");
        return;
    }
    // Creates the missing levels of the map on the way. A class or method entry therefore exists
    // only with at least one handler below it.
    classes[classPath][method][descriptor] = std::move(handler);
}

StaticCallOutcome StaticCallRegistry::invoke(const StaticCall& call) {
    // Looks up level by level, so that the error can say whether the class, the method or the
    // descriptor is what did not match.
    const auto foundClass = classes.find(call.classPath);
    if (foundClass == classes.end()) return {std::nullopt, "no such class"};
    const auto foundMethod = foundClass->second.find(call.method);
    if (foundMethod == foundClass->second.end())
        return {std::nullopt, "the class has no such method"};
    const auto& overloads = foundMethod->second;
    const auto found = overloads.find(call.descriptor);
    if (found == overloads.end()) {
        std::string registered;
        // Lists what would have matched, in map order, for example "()V, (I)V".
        for (const auto& [descriptor, handler] : overloads) {
            registered += (registered.empty() ? "" : ", ") + descriptor;
        }
        return {std::nullopt, "the method is registered as " + registered};
    }
    // An exception from a handler becomes an error outcome, which call() logs like any other
    // refusal, instead of unwinding into the game.
    try {
        return {found->second(call.argument), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, std::string("the handler failed: ") + error.what()};
    } catch (...) {
        return {std::nullopt, "the handler failed"};
    }
}

// The registry stands in for a null backend, so call() and getBackend() can dereference the
// pointer without a test.
StaticCalls::StaticCalls(std::unique_ptr<StaticCallBackend> callBackend)
    : backend(callBackend ? std::move(callBackend) : std::make_unique<StaticCallRegistry>()) {}

void StaticCalls::callVoid(const std::string& classPath, const std::string& method,
                           const std::string& descriptor, const StaticArgument& argument) {
    call({classPath, method, descriptor, argument}, 0);
}

bool StaticCalls::callBool(const std::string& classPath, const std::string& method,
                           const std::string& descriptor, const StaticArgument& argument) {
    const auto result = call({classPath, method, descriptor, argument}, 1);
    // The get cannot throw: call() returns a result only if it holds the kind asked for, here
    // index 1. callString relies on the same rule with index 2.
    return result && std::get<bool>(*result);
}

std::string StaticCalls::callString(const std::string& classPath, const std::string& method,
                                    const std::string& descriptor, const StaticArgument& argument) {
    auto result = call({classPath, method, descriptor, argument}, 2);
    return result ? std::get<std::string>(std::move(*result)) : std::string();
}

std::optional<StaticResult> StaticCalls::call(StaticCall staticCall, std::size_t resultKind) {
    if (callObserver) callObserver(describe(staticCall));
    // Logs the reason and returns the empty optional, so each failed check below is a single
    // return.
    const auto refuse = [&](const std::string& why) {
        log("StaticCalls: %s.%s %s: %s", staticCall.classPath.c_str(), staticCall.method.c_str(),
            staticCall.descriptor.c_str(), why.c_str());
        return std::nullopt;
    };

    const std::optional<Signature> signature = parseDescriptor(staticCall.descriptor);
    if (!signature) {
        return refuse(
            "the descriptor is malformed or not one the engine passes (no argument, I or "
            "Ljava/lang/String; in; V, Z or Ljava/lang/String; out)");
    }
    // callBool with "(I)V" compares 0 with 1 and logs that the descriptor returns nothing but the
    // call wants a bool.
    if (signature->resultKind != resultKind) {
        return refuse(std::string("the descriptor returns ") + resultName(signature->resultKind) +
                      " but the call wants " + resultName(resultKind));
    }
    // A default argument is the monostate, index 0, and so fits only descriptors with empty
    // parentheses.
    if (signature->argumentKind != staticCall.argument.index()) {
        return refuse(std::string("the descriptor takes ") + argumentName(signature->argumentKind) +
                      " but the call passes " + argumentName(staticCall.argument.index()));
    }
    StaticCallOutcome outcome = backend->invoke(staticCall);
    if (!outcome.result) return refuse(outcome.error);
    // A handler may return any alternative whatever its descriptor says. One registered as "()Z"
    // that returns a string has index 2 instead of 1 and is refused here, before std::get could
    // throw.
    if (outcome.result->index() != resultKind) {
        return refuse(std::string("the handler returned ") + resultName(outcome.result->index()) +
                      " instead of " + resultName(resultKind));
    }
    return outcome.result;
}

std::string StaticCalls::describe(const StaticCall& call) {
    std::string text = call.classPath;
    for (char& c : text) {
        if (c == '/') c = '.';
    }
    text += "." + call.method + "(";
    // At most one of these two lines adds text; with no argument the parentheses stay empty. The
    // descriptor does not appear in the result.
    if (const auto* number = std::get_if<int>(&call.argument)) text += std::to_string(*number);
    if (const auto* string = std::get_if<std::string>(&call.argument)) text += quoted(*string);
    return text + ")";
}

using StaticCallsSlot = ServiceSlot<StaticCalls, StaticCalls>;

StaticCalls& staticCalls() {
    return StaticCallsSlot::get();
}

void setStaticCalls(std::unique_ptr<StaticCalls> calls) {
    StaticCallsSlot::set(std::move(calls));
}

}  // namespace engine
