// The runner's script reader, through its public interface: any script runs to its end or
// stops with an error naming the line, never a crash. Each input is a fresh run on the real
// resource tree and a temporary store. Lines that would run for long stretches of virtual time
// are left out (time is not what is tested here), and a run is capped at 40 lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "Runner.h"

namespace {
// Whether a line is cheap to run: `advance` past eight seconds of virtual time in all (the
// game screen opens after about five) and `drag` over a board's width of cells are skipped,
// because each frame of either is a whole application frame.
bool isCheap(const std::string& line, double& advanced) {
    std::istringstream words(line);
    std::string command, first, second, third;
    words >> command >> first >> second >> third;
    if (command == "advance") {
        const double seconds = std::strtod(first.c_str(), nullptr);
        if (!(seconds > 0)) return true;  // NaN and the refused ones go to the reader
        if (advanced + seconds > 8) return false;
        advanced += seconds;
        return true;
    }
    if (command == "drag") {
        const long long cells = std::strtoll(third.c_str(), nullptr, 10);
        return cells >= -8 && cells <= 8;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    std::string script;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    int count = 0;
    double advanced = 0;
    for (std::string line; count < 40 && std::getline(lines, line); ++count) {
        if (isCheap(line, advanced)) script += line + '\n';
    }
    std::ostringstream out;
    RunnerOptions options;
    options.resourceDir = ZELVONIC_RESOURCE_DIR;
    Runner runner(options, out);
    std::istringstream in(script);
    const int code = runner.runScript(in);
    if (code == 2 && runner.errorMessage().rfind("line ", 0) != 0) __builtin_trap();
    return 0;
}
