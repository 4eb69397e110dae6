// The loop a music file names in its ID3v2 tag: read from the tag's TXXX frames in the forms
// taggers write, with the rate of the MPEG audio behind it; a file without one loops whole,
// and a broken tag says what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/MusicLoop.h"

namespace {

struct Frame {
    std::string id;
    std::string body;  // encoding byte included
};

std::string latin1(const std::string& key, const std::string& value) {
    return std::string(1, '\0') + key + std::string(1, '\0') + value;
}

// UTF-16 with a byte order mark before each text, as lame writes its --tv frames
// (little-endian).
std::string utf16(const std::string& key, const std::string& value, bool isBigEndian = false) {
    std::string body(1, '\1');
    for (const std::string& text : {key, value}) {
        body += isBigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text) {
            body += isBigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        body += std::string(2, '\0');
    }
    return body;
}

std::string be32(std::uint32_t v, bool sync) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(sync ? v & 0x7F : v & 0xFF);
        v >>= sync ? 7 : 8;
    }
    return out;
}

// A tag of `major` version with these frames and some padding, then one MPEG frame header.
std::string file(int major, const std::vector<Frame>& frames,
                 const std::string& audio = "\xFF\xFB\x90\x64") {
    std::string body;
    for (const Frame& f : frames)
        body += f.id + be32(static_cast<std::uint32_t>(f.body.size()), major == 4) +
                std::string(2, '\0') + f.body;
    body += std::string(16, '\0');
    return "ID3" + std::string(1, static_cast<char>(major)) + std::string(2, '\0') +
           be32(static_cast<std::uint32_t>(body.size()), true) + body + audio;
}

TEST(MusicLoopTest, TheLoopIsReadFromTheTagsTaggersWrite) {
    const struct {
        const char* what;
        std::string bytes;
        engine::MusicLoop loop;
    } cases[] = {
        {"2.3, Latin-1",
         file(3, {{"TSSE", latin1("", "enc")},
                  {"TXXX", latin1("LOOPSTART", "4410")},
                  {"TXXX", latin1("LOOPLENGTH", "705600")}}),
         {4410, 705600, 44100}},
        {"2.4, syncsafe sizes past 127, UTF-16 both ways",
         file(4, {{"TXXX", utf16("LOOPSTART", "12")},
                  {"COMM", std::string(300, 'x')},
                  {"TXXX", utf16("LOOPLENGTH", "100", true)}}),
         {12, 100, 44100}},
        {"only a start: to the end", file(3, {{"TXXX", latin1("LOOPSTART", "7")}}), {7, 0, 44100}},
        {"MPEG 2 at 24 kHz",
         file(3, {{"TXXX", latin1("LOOPSTART", "1")}}, "\xFF\xF3\x94\x64"),
         {1, 0, 24000}},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto loop = engine::readMusicLoop(c.bytes, problem);
        ASSERT_TRUE(loop) << c.what << ": " << problem;
        EXPECT_EQ(*loop, c.loop) << c.what;
        EXPECT_EQ(problem, "") << c.what;
    }
}

TEST(MusicLoopTest, AFileWithoutALoopLoopsWholeAndABrokenTagSaysWhy) {
    std::string cut = file(3, {{"TXXX", latin1("LOOPSTART", "1")}});
    cut.resize(20);
    std::string longFrame = file(3, {{"TXXX", latin1("LOOPSTART", "1")}});
    longFrame[17] = '\x7F';  // the frame's size, far past the tag
    const struct {
        const char* what;
        std::string bytes;
        std::string problem;  // empty: quietly none
    } cases[] = {
        {"no tag at all", "\xFF\xFB\x90\x64 and the rest", ""},
        {"empty", "", ""},
        {"a tag with other frames", file(3, {{"TSSE", latin1("", "enc")}}), ""},
        {"a start that is no number", file(3, {{"TXXX", latin1("LOOPSTART", "12a")}}),
         "LOOPSTART is '12a', not a count of samples"},
        {"a negative length", file(3, {{"TXXX", latin1("LOOPLENGTH", "-5")}}),
         "LOOPLENGTH is '-5', not a count of samples"},
        {"a tag cut short", cut, "its ID3 tag runs past the end of the file"},
        {"a frame past the tag", longFrame, "a frame of its ID3 tag runs past the tag"},
        {"no MPEG audio after it", file(3, {{"TXXX", latin1("LOOPSTART", "1")}}, "RIFF"),
         "no MPEG audio frame follows its ID3 tag, so its loop has no sample rate"},
    };
    for (const auto& c : cases) {
        std::string problem = "left from before";
        EXPECT_FALSE(engine::readMusicLoop(c.bytes, problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

TEST(MusicLoopTest, ALoopKeepsItsLengthInTimeAtAnotherRate) {
    const engine::MusicLoop loop{4410, 705600, 44100};
    EXPECT_EQ(loop.atRate(48000), (engine::MusicLoop{4800, 768000, 48000}));
    EXPECT_EQ(loop.atRate(44100), loop);
    EXPECT_EQ(loop.atRate(0), loop);  // no rate known: left as it is
}

}  // namespace
