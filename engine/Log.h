// The engine log: printf-style lines to standard error, or to a sink a test or runner installs.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Writes one line (no trailing newline needed).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where lines go; an empty function restores standard error. Returns the old sink.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

// The assertion report: when `condition` is false, logs "Assert failed: <message>" and returns
// false so the caller can leave. Never aborts: a failed precondition is a logged fault.
bool assertReport(bool condition, const char* message);

}  // namespace engine
