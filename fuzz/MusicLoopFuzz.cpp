// A music file's loop from its first bytes: any bytes give a loop with a sample rate, or none
// (with a reason when a tag was there but broken), never a crash or a read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/MusicLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem;
    const auto loop =
        engine::readMusicLoop(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    if (loop && (loop->sampleRate <= 0 || loop->start < 0 || loop->length < 0)) __builtin_trap();
    if (loop && !problem.empty()) __builtin_trap();
    if (loop) (void)loop->atRate(48000);
    return 0;
}
