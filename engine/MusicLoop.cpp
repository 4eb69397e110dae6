/*
 * Finds a loop by walking the ID3v2 tag at the front of the bytes frame by frame, then takes the
 * sample rate from the MPEG header right behind that tag. The byte readers bigEndian and syncsafe
 * fetch four bytes unchecked, so the walk tests the room left before it calls them. An empty
 * result with `problem` empty means no loop was found to read; with `problem` set, the tag or what
 * follows it could not be used.
 */
#include "MusicLoop.h"

#include <charconv>
#include <cmath>

namespace engine {

namespace {

std::uint32_t bigEndian(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Seven bits a byte, the top bit clear: the tag's own size, and frame sizes in version 2.4.
std::optional<std::uint32_t> syncsafe(std::string_view b, std::size_t at) {
    // For example, the bytes 00 00 02 01 give 2 * 128 + 1 = 257, where a plain big-endian read
    // would give 513.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(b[at + i]);
        if (byte & 0x80) return std::nullopt;
        v = (v << 7) | byte;
    }
    return v;
}

// A TXXX frame's description and value as plain text. Latin-1 and UTF-8 are read as they are;
// UTF-16 keeps its ASCII characters, which is all a number and a key need.
std::pair<std::string, std::string> textFrame(std::string_view body) {
    if (body.empty()) return {};
    const auto encoding = static_cast<unsigned char>(body[0]);
    body.remove_prefix(1);
    std::string text;
    if (encoding == 1 || encoding == 2) {
        bool isBigEndian = encoding == 2;
        for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
            const auto a = static_cast<unsigned char>(body[i]);
            const auto b = static_cast<unsigned char>(body[i + 1]);
            // Tested at every pair, not just the first, because the description and the value may
            // each begin with a mark of their own. A mark sets the order for what follows and is
            // left out of the text.
            if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {  // a byte order mark
                isBigEndian = a == 0xFE;
                continue;
            }
            const unsigned unit = isBigEndian ? (a << 8 | b) : (b << 8 | a);
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    } else {
        text.assign(body);
    }
    // The first zero parts the description from the value and a second one ends the value. Without
    // any zero the whole text is the key and the value is empty, which count refuses.
    const std::size_t end = text.find('\0');
    if (end == std::string::npos) return {text, {}};
    std::string value = text.substr(end + 1);
    if (const std::size_t stop = value.find('\0'); stop != std::string::npos) value.resize(stop);
    return {text.substr(0, end), value};
}

std::optional<std::int64_t> count(const std::string& text) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, v);
    // The whole text must be one number: an empty value, "12 ", "1.5", "-3" and a number too large
    // for 64 bits are all refused.
    if (error != std::errc() || at != end || v < 0) return std::nullopt;
    return v;
}

// The sample rate of the MPEG audio frame at `at`, or 0 when none starts there.
int mpegSampleRate(std::string_view b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    const auto b1 = static_cast<unsigned char>(b[at + 1]);
    const auto b2 = static_cast<unsigned char>(b[at + 2]);
    if (static_cast<unsigned char>(b[at]) != 0xFF || (b1 & 0xE0) != 0xE0) return 0;
    const int version = (b1 >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int index = (b2 >> 2) & 3;
    // Both values are reserved in the MPEG header, and index 3 would also read past the end of
    // kRates.
    if (version == 1 || index == 3) return 0;
    constexpr int kRates[] = {44100, 48000, 32000};
    // The table holds the MPEG 1 rates, which the later versions halve and quarter: index 0 gives
    // 44100, 22050 or 11025.
    return kRates[index] / (version == 3 ? 1 : version == 2 ? 2 : 4);
}

}  // namespace

MusicLoop MusicLoop::atRate(int rate) const {
    // With either rate unknown there is no ratio to apply, so the loop comes back as it is, with
    // its own sampleRate. Otherwise a start of 44100 at 44100 Hz becomes 48000 at 48000 Hz, and a
    // length of 0 stays 0, still meaning to the end.
    if (rate <= 0 || sampleRate <= 0 || rate == sampleRate) return *this;
    const double ratio = static_cast<double>(rate) / sampleRate;
    return {std::llround(static_cast<double>(start) * ratio),
            std::llround(static_cast<double>(length) * ratio), rate};
}

std::optional<MusicLoop> readMusicLoop(std::string_view bytes, std::string& problem) {
    problem.clear();
    if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") return std::nullopt;
    const auto major = static_cast<unsigned char>(bytes[3]);
    const auto flags = static_cast<unsigned char>(bytes[5]);
    const auto tagSize = syncsafe(bytes, 6);
    if (major < 3 || major > 4) return std::nullopt;  // 2.2's frames carry no loop keys
    // The tag's size leaves out its own 10-byte header, hence the sum here and again where the
    // audio is located.
    if (!tagSize || 10 + *tagSize > bytes.size()) {
        problem = "its ID3 tag runs past the end of the file";
        return std::nullopt;
    }
    if (flags & 0x80) {
        problem = "its ID3 tag is unsynchronised, which is not read";
        return std::nullopt;
    }
    const std::string_view tag = bytes.substr(10, *tagSize);
    std::size_t at = 0;
    if (flags & 0x40) {  // an extended header, skipped
        if (tag.size() < 4) {
            problem = "its ID3 tag's extended header is cut short";
            return std::nullopt;
        }
        // Version 2.4 counts the size field itself in this number while 2.3 does not, hence the
        // added 4. A malformed 2.4 size becomes the largest value, so the next check refuses it.
        const std::uint32_t skip =
            major == 4 ? syncsafe(tag, 0).value_or(~0u) : 4 + bigEndian(tag, 0);
        if (skip > tag.size()) {
            problem = "its ID3 tag's extended header runs past the tag";
            return std::nullopt;
        }
        at = skip;
    }
    std::optional<std::int64_t> start, length;
    while (at + 10 <= tag.size() && tag[at] != '\0') {  // zero bytes are the tag's padding
        const std::string_view id = tag.substr(at, 4);
        const std::optional<std::uint32_t> size =
            major == 4 ? syncsafe(tag, at + 4) : std::optional(bigEndian(tag, at + 4));
        // The loop condition keeps at + 10 within the tag, so this subtraction cannot wrap below
        // zero.
        if (!size || *size > tag.size() - at - 10) {
            problem = "a frame of its ID3 tag runs past the tag";
            return std::nullopt;
        }
        if (id == "TXXX") {
            const auto [key, value] = textFrame(tag.substr(at + 10, *size));
            // When a key appears twice the later frame wins. A bad number under either key gives
            // up the whole loop, even if the other key was good.
            if (key == "LOOPSTART" || key == "LOOPLENGTH") {
                const auto number = count(value);
                if (!number) {
                    problem = key + " is '" + value.substr(0, 40) + "', not a count of samples";
                    return std::nullopt;
                }
                (key == "LOOPSTART" ? start : length) = *number;
            }
        }
        at += 10 + *size;
    }
    // One key is enough: a missing LOOPSTART means sample 0 and a missing LOOPLENGTH means to the
    // end.
    if (!start && !length) return std::nullopt;
    MusicLoop loop{start.value_or(0), length.value_or(0), 0};
    // The audio follows the tag (and its footer, in 2.4).
    const std::size_t audio = 10 + *tagSize + ((major == 4 && (flags & 0x10)) ? 10 : 0);
    // The frame must start exactly here; nothing searches further on for one.
    loop.sampleRate = mpegSampleRate(bytes, audio);
    if (loop.sampleRate == 0) {
        problem = "no MPEG audio frame follows its ID3 tag, so its loop has no sample rate";
        return std::nullopt;
    }
    return loop;
}

}  // namespace engine
