// zelvonic-sim: the headless scenario runner. Runs the real game on virtual time from a script
// (a file or standard input) and prints its state as JSON lines. See README.md for the script.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "GameSettings.h"
#include "ResourceNames.h"
#include "Runner.h"

namespace {
void usage() {
    std::printf(
        "usage: zelvonic-sim [--seed N] [--store FILE] [--frame-size WxH] [--stats-url URL] "
        "[--script FILE]\n"
        "Runs Zelvonic headless on virtual time, reading script lines from FILE or standard "
        "input.\n");
}

bool parseFrameSize(const std::string& text, engine::Size& size) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w <= 0 ||
        h <= 0) {
        return false;
    }
    size = {static_cast<float>(w), static_cast<float>(h)};
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    RunnerOptions options;
    options.resourceDir = ZELVONIC_RESOURCE_DIR;
    if (const char* dir = std::getenv("ZELVONIC_RESOURCES")) options.resourceDir = dir;
    if (const char* url = std::getenv("ZELVONIC_STATS_URL")) options.statsUrl = url;
    std::string scriptFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zelvonic-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--seed") {
            const std::string text = value();
            const auto seed = GameSettings::parseSeed(text);
            if (!seed) {
                std::fprintf(stderr, "zelvonic-sim: --seed takes %s, not '%s'\n",
                             GameSettings::seedForm, text.c_str());
                return 2;
            }
            options.seed = *seed;
        } else if (arg == "--store") {
            options.storeFile = value();
        } else if (arg == "--frame-size") {
            if (!parseFrameSize(value(), options.frameSize)) {
                std::fprintf(stderr, "zelvonic-sim: --frame-size takes WxH, e.g. 720x1280\n");
                return 2;
            }
        } else if (arg == "--stats-url") {
            options.statsUrl = value();
        } else if (arg == "--script") {
            scriptFile = value();
        } else {
            std::fprintf(stderr, "zelvonic-sim: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (const std::string problem = ResourceNames::resourceFolderProblem(options.resourceDir);
        !problem.empty()) {
        std::fprintf(stderr, "zelvonic-sim: %s (see ZELVONIC_RESOURCES)\n", problem.c_str());
        return 2;
    }
    std::ifstream file;
    if (!scriptFile.empty()) {
        file.open(scriptFile);
        if (!file) {
            std::fprintf(stderr, "zelvonic-sim: cannot read the script %s\n", scriptFile.c_str());
            return 2;
        }
    }
    Runner runner(options, std::cout);
    const int code = runner.runScript(scriptFile.empty() ? std::cin : file);
    if (code != 0) std::fprintf(stderr, "zelvonic-sim: %s\n", runner.errorMessage().c_str());
    return code;
}
