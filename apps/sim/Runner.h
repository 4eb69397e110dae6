// The scenario runner: the real application on virtual time, driven by a script one line at a
// time, printing the game's state as JSON on `dump`. The same seed and script always give the
// same output. It owns the services it installs (store, audio, platform side, clocks) for the
// length of the run; the engine holds them through its accessors.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.h"

struct RunnerOptions {
    std::uint32_t seed = 1;
    std::string storeFile;  // empty: a fresh temporary file
    engine::Size frameSize{720, 1280};
    std::string statsUrl;
    std::string resourceDir;  // where "res/..." lives
};

// A screen size in pixels, "WxH" in plain decimal digits with each side from 1 to 16384, as
// `--frame-size` and the script's `start` and `frame-size` lines take it. None for anything else.
std::optional<engine::Size> parsePixelSize(const std::string& text);

class Runner {
  public:
    explicit Runner(RunnerOptions options, std::ostream& out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs one script line. Returns false when the run should end: after `quit`, or after an
    // error (then `errorMessage` says what, and the exit code is 2).
    bool runLine(const std::string& line, int lineNumber);
    // Runs a whole script from a stream, line by line as it arrives. Returns the exit code.
    int runScript(std::istream& in);

    const std::string& errorMessage() const { return error; }
    bool hasStarted() const { return isStarted; }
    void start();
    // Begins another run on this runner, for a program that plays many short runs in one
    // process (the script fuzz target): the next lines see what a new run sees at its start (an
    // empty store, now in memory, the generator seeded again, the platform's first answers, the
    // wall clock and virtual time at their start, the first screen size), except that what a
    // loading screen loaded stays loaded and `start` opens the game screen at once. Call it
    // only once a run has reached the game screen.
    void beginAnotherRun();
    void advance(double seconds);
    std::string dumpJson();  // the state as one line of JSON, and resets the "since" lists
    // Writes the frame as the last step left it as a PNG; false, with the reason, when it cannot.
    bool takeScreenshot(const std::string& file, std::string& problem);
    // Called after every frame the runner steps (the bot checks the board there).
    std::function<void()> onFrame;

  private:
    struct Recorder;
    bool fail(int lineNumber, const std::string& line, const std::string& why);
    // One frame: of `seconds` (a `frame` line), or of 1/60 s.
    void stepFrame(std::optional<double> seconds = std::nullopt);
    double virtualSeconds() const;

    RunnerOptions options;
    std::ostream& out;
    std::string error;
    std::string storeProblem;  // the store given could not be opened: no line runs
    bool isStarted = false;
    std::string temporaryStore;
    std::unique_ptr<Recorder> recorder;
};
