// The static-call backend for a JVM: each call finds the class (FindClass, slash path) and the
// static method (GetStaticMethodID, descriptor) on the calling thread, attaching the thread to
// the VM when it is not yet attached, converts the argument and the result, and releases every
// local reference it made. Strings cross as UTF-8 on the C++ side and as JNI's modified UTF-8
// on the Java side. A missing class or method, or a Java exception, is cleared on the thread
// and returned as the outcome's error (StaticCalls logs it once).
//
// Compiled only into the JNI library (jni/CMakeLists.txt), never into `engine`. JNI_OnLoad of
// that library installs it: the StaticCalls in engine::staticCalls() owns it; it holds the
// JavaVM, which outlives every library loaded into it.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

#include "StaticCalls.h"

namespace engine {

class JniStaticCallBackend final : public StaticCallBackend {
  public:
    explicit JniStaticCallBackend(JavaVM* javaVm) : vm(javaVm) {}

    StaticCallOutcome invoke(const StaticCall& call) override;

    JavaVM* getVm() const { return vm; }

  private:
    JavaVM* vm;
};

// Installs a StaticCalls over a JniStaticCallBackend for `vm` as engine::staticCalls().
void installJniStaticCalls(JavaVM* vm);

// Standard UTF-8 to JNI's modified UTF-8 (U+0000 as C0 80, characters above U+FFFF as two
// surrogates) and back. Malformed input becomes U+FFFD; nothing malformed reaches the VM.
std::string toModifiedUtf8(std::string_view text);
std::string fromModifiedUtf8(std::string_view text);

}  // namespace engine
