// Where a piece of music loops. An MP3 decodes with its encoder's delay in front and padding
// behind, so a loop over the whole file pauses at every seam. A music file may instead name
// its loop in its ID3v2 tag, as two TXXX text frames: LOOPSTART, the first sample of the loop,
// and LOOPLENGTH, its length in samples (none or 0: to the end), both counted in the decoded
// stream at the file's own rate. Playback runs from the file's start and, once past the loop's
// end, goes on at its start, sample for sample.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct MusicLoop {
    std::int64_t start = 0;   // samples into the decoded stream
    std::int64_t length = 0;  // samples; 0: to the end
    int sampleRate = 0;       // of the file, read from its first MPEG audio frame

    // The same loop in samples at another rate (a decoder or device that resamples).
    MusicLoop atRate(int rate) const;
    bool operator==(const MusicLoop&) const = default;
};

// The loop a music file names: std::nullopt for a file without one (it loops whole), and also
// when the tag is there but unreadable, with `problem` saying what is wrong.
std::optional<MusicLoop> readMusicLoop(std::string_view bytes, std::string& problem);

}  // namespace engine
