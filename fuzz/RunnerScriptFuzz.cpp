// The runner's script reader and the game behind it, through the runner's public interface: any
// script runs to its end or stops with an error naming the line, never a crash, and the board
// keeps its promises on every frame. Every input is another run on the process's one runner
// and opens the game screen at once, so inputs spend their time in play (restarts, long frames,
// trips to the background, platform callbacks). Lines that would run for long stretches of
// virtual time are left out, and an input is capped at 60 lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "RunnerFuzzSupport.h"

namespace {
constexpr int kMostLines = 60;
constexpr double kMostAdvance = 8;  // seconds of `advance` in all

// Whether a line is cheap to run: `advance` past eight seconds in all and `drag` over a board's
// width of cells are skipped, because each frame of either is a whole application frame.
bool isCheap(const std::string& line, double& advanced) {
    std::istringstream words(line);
    std::string command, first, second, third;
    words >> command >> first >> second >> third;
    if (command == "advance") {
        const double seconds = std::strtod(first.c_str(), nullptr);
        if (!(seconds > 0)) return true;  // NaN and the refused ones go to the reader
        if (advanced + seconds > kMostAdvance) return false;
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
    fuzzsupport::CheckedGame game;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    double advanced = 0;
    int count = 0;
    for (std::string line; count < kMostLines && std::getline(lines, line);) {
        if (!isCheap(line, advanced)) continue;
        ++count;
        if (game.run(line)) continue;
        if (!game.errorMessage().empty() && game.errorMessage().rfind("line ", 0) != 0)
            __builtin_trap();
        break;
    }
    return 0;
}
