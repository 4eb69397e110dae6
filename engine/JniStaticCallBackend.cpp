#include "JniStaticCallBackend.h"

#include <memory>
#include <optional>
#include <utility>

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendEncoded(std::string& out, char32_t c) {
    const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// One code point at `at`, which moves past it. Modified UTF-8 has C0 80 and surrogates but no
// four-byte forms; standard UTF-8 the other way round. A malformed sequence yields U+FFFD and
// skips one byte, so the next character still decodes.
char32_t decodeOne(std::string_view text, std::size_t& at, bool isModified) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0 && !isModified) {
        length = 4;
        c = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(at + i);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    const bool isEncodedZero = isModified && length == 2 && c == 0;
    const bool isSurrogate = c >= 0xD800 && c <= 0xDFFF;
    if ((c < smallest && !isEncodedZero) || c > 0x10FFFF || (isSurrogate && !isModified)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

// Deletes a local reference when it goes out of scope: a thread the backend attached stays
// attached, so nothing else would ever free them.
class LocalRef {
  public:
    LocalRef(JNIEnv* jniEnv, jobject object) : env(jniEnv), ref(object) {}
    ~LocalRef() {
        if (ref) env->DeleteLocalRef(ref);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    jobject get() const { return ref; }
    explicit operator bool() const { return ref != nullptr; }

  private:
    JNIEnv* env;
    jobject ref;
};

std::optional<std::string> stringOf(JNIEnv* env, jstring string) {
    const char* chars = env->GetStringUTFChars(string, nullptr);
    if (!chars) return std::nullopt;  // out of memory, with an exception pending
    std::string text = fromModifiedUtf8(chars);
    env->ReleaseStringUTFChars(string, chars);
    return text;
}

// Takes the pending Java exception off the thread, if there is one, and says what it was
// ("java.lang.NoSuchMethodError: showBanner"). Leaves no exception pending either way.
std::optional<std::string> takeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return std::nullopt;
    LocalRef thrown(env, env->ExceptionOccurred());
    env->ExceptionClear();
    if (!thrown) return std::string("an exception");
    LocalRef type(env, env->GetObjectClass(thrown.get()));
    const jmethodID toString =
        env->GetMethodID(static_cast<jclass>(type.get()), "toString", "()Ljava/lang/String;");
    if (!toString) {
        env->ExceptionClear();
        return std::string("an exception");
    }
    LocalRef text(env, env->CallObjectMethod(thrown.get(), toString));
    if (env->ExceptionCheck() || !text) {
        env->ExceptionClear();
        return std::string("an exception");
    }
    std::optional<std::string> description = stringOf(env, static_cast<jstring>(text.get()));
    env->ExceptionClear();
    return description ? *description : std::string("an exception");
}

StaticCallOutcome failure(JNIEnv* env, const std::string& what) {
    const std::optional<std::string> thrown = takeException(env);
    return {std::nullopt, thrown ? what + " (" + *thrown + ")" : what};
}

// Detaches, when its thread ends, a thread this backend attached: an attached thread that
// exits without detaching leaks its Java thread and keeps the VM from shutting down.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment attachment;

JNIEnv* currentEnv(JavaVM* vm) {
    void* env = nullptr;
    const jint status = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (status == JNI_OK) return static_cast<JNIEnv*>(env);
    if (status != JNI_EDETACHED) return nullptr;
    JNIEnv* attached = nullptr;
#ifdef __ANDROID__
    if (vm->AttachCurrentThread(&attached, nullptr) != JNI_OK) return nullptr;
#else
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) != JNI_OK) {
        return nullptr;
    }
#endif
    attachment.vm = vm;
    return attached;
}

}  // namespace

std::string toModifiedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = decodeOne(text, at, false);
        if (c == 0) {
            out += "\xC0\x80";
        } else if (c >= 0x10000) {
            appendEncoded(out, 0xD800 + ((c - 0x10000) >> 10));
            appendEncoded(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendEncoded(out, c);
        }
    }
    return out;
}

std::string fromModifiedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = decodeOne(text, at, true);
        if (c >= 0xD800 && c <= 0xDBFF) {
            std::size_t next = at;
            const char32_t low = next < text.size() ? decodeOne(text, next, true) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at = next;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;  // a low surrogate with no high one before it
        }
        appendEncoded(out, c);
    }
    return out;
}

StaticCallOutcome JniStaticCallBackend::invoke(const StaticCall& call) {
    JNIEnv* env = currentEnv(vm);
    if (!env) return {std::nullopt, "this thread cannot be attached to the Java VM"};

    LocalRef found(env, env->FindClass(toModifiedUtf8(call.classPath).c_str()));
    if (!found) return failure(env, "no such class");
    const auto type = static_cast<jclass>(found.get());
    const jmethodID method = env->GetStaticMethodID(type, toModifiedUtf8(call.method).c_str(),
                                                    toModifiedUtf8(call.descriptor).c_str());
    if (!method) return failure(env, "the class has no static method of that name and descriptor");

    jvalue arguments[1] = {};
    std::optional<LocalRef> stringArgument;
    if (const auto* number = std::get_if<int>(&call.argument)) {
        arguments[0].i = *number;
    } else if (const auto* text = std::get_if<std::string>(&call.argument)) {
        stringArgument.emplace(env, env->NewStringUTF(toModifiedUtf8(*text).c_str()));
        if (!*stringArgument) return failure(env, "the string argument cannot be made");
        arguments[0].l = stringArgument->get();
    }

    // StaticCalls has checked the descriptor: it ends in V, Z or the string type.
    switch (call.descriptor.back()) {
        case 'V': {
            env->CallStaticVoidMethodA(type, method, arguments);
            if (env->ExceptionCheck()) return failure(env, "the method threw");
            return {StaticResult{}, {}};
        }
        case 'Z': {
            const jboolean answer = env->CallStaticBooleanMethodA(type, method, arguments);
            if (env->ExceptionCheck()) return failure(env, "the method threw");
            return {StaticResult{answer != JNI_FALSE}, {}};
        }
        default: {
            LocalRef answer(env, env->CallStaticObjectMethodA(type, method, arguments));
            if (env->ExceptionCheck()) return failure(env, "the method threw");
            if (!answer) return {std::nullopt, "the method returned null"};
            std::optional<std::string> result = stringOf(env, static_cast<jstring>(answer.get()));
            if (!result) return failure(env, "the string result cannot be read");
            return {StaticResult{std::move(*result)}, {}};
        }
    }
}

void installJniStaticCalls(JavaVM* vm) {
    setStaticCalls(std::make_unique<StaticCalls>(std::make_unique<JniStaticCallBackend>(vm)));
}

}  // namespace engine

// The VM loads the game's library: from here on every static call goes through JNI.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::installJniStaticCalls(vm);
    return JNI_VERSION_1_6;
}

// Nothing may call into a VM the library no longer belongs to.
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
    engine::setStaticCalls(nullptr);
}
