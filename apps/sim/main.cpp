// zelvonic-sim: the headless scenario runner. Runs the real game on virtual time from a script
// (a file or standard input) and prints its state as JSON lines. See README.md for the script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Bot.h"
#include "GameSettings.h"
#include "ResourceNames.h"
#include "Runner.h"
#include "rules/Rules.h"

namespace {
// Printed to standard output both for --help, which exits 0, and after the error line for an
// unknown option, which exits 2.
void usage() {
    std::printf(
        "usage: zelvonic-sim [--seed N] [--store FILE] [--frame-size WxH] [--stats-url URL] "
        "[--script FILE] [--check] [--rules FILE]\n"
        "       zelvonic-sim --bot [--games N] [--seed S] [--jobs J] [--first-game N] "
        "[--games-per-store N] [--break-dir DIR] [--report DIR] [--rules FILE]\n"
        "       zelvonic-sim --bot --replay GAMES_CSV:SEED [--break-dir DIR] [--report DIR] "
        "[--rules FILE]\n"
        "Runs Zelvonic headless on virtual time, reading script lines from FILE or standard "
        "input;\n--check also checks the board on every frame and exits 1 at the first break. "
        "--bot plays\nN whole games instead. --rules plays the rules of a rules file instead "
        "of the shipped ones.\n");
}

// A count from 1 to `most`, in plain decimal digits.
std::optional<int> parseCount(const std::string& text, int most) {
    // Nine digits at most, so the largest text, 999999999, still fits an int and std::stoi cannot
    // throw. Signs and spaces fail the digit test; leading zeros pass, so "007" is 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < 1 || value > most) return std::nullopt;
    return value;
}

// Why a script file cannot be read, or nothing. A directory opens as a stream that reads
// nothing, so it is looked at first; a regular file is read once to show that it can be.
std::string scriptProblem(const std::string& path) {
    // The descriptor serves only for these checks and is closed again; main opens the script anew
    // as a stream.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        // The text is taken before close, which may change errno.
        problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        // Opening a directory read-only succeeds, so errno holds no reason and the usual message
        // is asked for by its code.
        problem = std::strerror(EISDIR);
    } else if (char byte = 0; S_ISREG(info.st_mode) && ::pread(fd, &byte, 1, 0) < 0) {
        // Only a negative result is a failure: an empty file reads 0 bytes and is accepted as a
        // script. Pipes and devices are not probed, since pread needs a file that can be sought.
        problem = std::strerror(errno);
    }
    ::close(fd);
    return problem;
}
}  // namespace

// Reads the options, then sets up in a fixed order: rules, resource folder, and then one of three
// ways to run (bot, checked script, plain script). Bad options and failed setup exit with 2 and a
// line on standard error, leaving standard output to the run's own results. A break found by
// --check exits with 1; otherwise the code comes from the runner or the bot.
int main(int argc, char** argv) {
    RunnerOptions options;
    options.resourceDir = ZELVONIC_RESOURCE_DIR;
    // The environment replaces the built-in folder. Options are read after this, so --stats-url
    // wins over ZELVONIC_STATS_URL.
    if (const char* dir = std::getenv("ZELVONIC_RESOURCES")) options.resourceDir = dir;
    if (const char* url = std::getenv("ZELVONIC_STATS_URL")) options.statsUrl = url;
    std::string scriptFile;
    bool isBot = false;
    bool isChecked = false;
    BotOptions bot;
    std::string replay;  // FILE:SEED, a game of a games.csv
    std::string rulesFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it as an option. Whatever comes next is taken, even text that starts with dashes;
        // only a missing argument ends the program, with code 2.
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
            const std::string text = value();
            const auto size = parsePixelSize(text);
            if (!size) {
                std::fprintf(stderr,
                             "zelvonic-sim: --frame-size takes WxH, each 1 to 16384 pixels, "
                             "e.g. 720x1280, not '%s'\n",
                             text.c_str());
                return 2;
            }
            options.frameSize = *size;
        } else if (arg == "--stats-url") {
            options.statsUrl = value();
        } else if (arg == "--script") {
            scriptFile = value();
        } else if (arg == "--check") {
            isChecked = true;
        } else if (arg == "--bot") {
            isBot = true;
        } else if (arg == "--games" || arg == "--jobs" || arg == "--first-game" ||
                   arg == "--games-per-store") {
            const std::string text = value();
            // Up to 256 for --jobs and 100000000 for the other three.
            const auto count = parseCount(text, arg == "--jobs" ? 256 : 100000000);
            if (!count) {
                std::fprintf(stderr, "zelvonic-sim: %s takes a count from 1, not '%s'\n",
                             arg.c_str(), text.c_str());
                return 2;
            }
            // The last arm takes whatever the first three do not name, so an option added to the
            // condition above needs an arm of its own here, or it would set gamesPerStore.
            int& target = arg == "--games"        ? bot.games
                          : arg == "--jobs"       ? bot.jobs
                          : arg == "--first-game" ? bot.firstGame
                                                  : bot.gamesPerStore;
            target = *count;
        } else if (arg == "--replay") {
            replay = value();
        } else if (arg == "--break-dir") {
            bot.breakDir = value();
        } else if (arg == "--report") {
            bot.reportDir = value();
        } else if (arg == "--rules") {
            rulesFile = value();
        } else {
            std::fprintf(stderr, "zelvonic-sim: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        }
    }
    // A designer's rules, read once and kept for the whole run (the bot's processes too).
    static std::optional<rules::Rules> fileRules;
    if (!rulesFile.empty()) {
        auto read = rules::loadRules(rulesFile);
        // loadRules gives either the rules or the text of what went wrong.
        if (const std::string* error = std::get_if<std::string>(&read)) {
            std::fprintf(stderr, "zelvonic-sim: %s\n", error->c_str());
            return 2;
        }
        fileRules = std::get<rules::Rules>(std::move(read));
        // The settings keep a pointer into fileRules, which is why it is static: it must stay
        // filled and in place for as long as the game can look at its rules.
        GameSettings::current().rules = &*fileRules;
    }
    // Checked before either mode starts, since the bot and the scripts both get this folder.
    if (const std::string problem = ResourceNames::resourceFolderProblem(options.resourceDir);
        !problem.empty()) {
        std::fprintf(stderr, "zelvonic-sim: %s (see ZELVONIC_RESOURCES)\n", problem.c_str());
        return 2;
    }
    // Every path in this block returns, so --script and --check have no effect on a bot run, and
    // --replay is looked at only here.
    if (isBot) {
        bot.seed = options.seed;
        if (const std::string problem = botOptionsProblem(bot); !problem.empty()) {
            std::fprintf(stderr, "zelvonic-sim: %s\n", problem.c_str());
            return 2;
        }
        bot.resourceDir = options.resourceDir;
        // Progress is shown only when standard error is a terminal, so a redirected log does not
        // fill with it.
        bot.showProgress = isatty(STDERR_FILENO) != 0;
        if (!bot.reportDir.empty()) {
            std::error_code failed;
            // A folder that already exists is no error here, and missing parents are made too. The
            // error_code form reports failure without throwing.
            std::filesystem::create_directories(bot.reportDir, failed);
            if (failed) {
                std::fprintf(stderr, "zelvonic-sim: cannot make the report folder %s: %s\n",
                             bot.reportDir.c_str(), failed.message().c_str());
                return 2;
            }
        }
        if (!replay.empty()) {
            // Split at the last colon, so the path may hold colons itself: "runs/a:b.csv:42" is
            // the file "runs/a:b.csv" and the seed text "42". With no colon there is no seed, and
            // the same message covers both cases.
            const std::size_t colon = replay.rfind(':');
            const auto seed = colon == std::string::npos
                                  ? std::nullopt
                                  : GameSettings::parseSeed(replay.substr(colon + 1));
            if (!seed) {
                std::fprintf(stderr, "zelvonic-sim: --replay takes GAMES_CSV:SEED, not '%s'\n",
                             replay.c_str());
                return 2;
            }
            std::string error;
            const auto start = readGameStart(replay.substr(0, colon), *seed, error);
            if (!start) {
                std::fprintf(stderr, "zelvonic-sim: --replay: %s\n", error.c_str());
                return 2;
            }
            return replayGame(bot, *start, std::cout);
        }
        return runBot(bot, std::cout);
    }
    std::ifstream file;
    if (!scriptFile.empty()) {
        // Asked first because it can say why a script is unreadable; a stream that fails to open
        // gives no reason of its own, hence the plain text below.
        std::string problem = scriptProblem(scriptFile);
        if (problem.empty()) {
            file.open(scriptFile);
            if (!file) problem = "it does not open";
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "zelvonic-sim: cannot read the script %s: %s\n",
                         scriptFile.c_str(), problem.c_str());
            return 2;
        }
    }
    if (isChecked) {
        const CheckedRun run =
            runChecked(scriptFile.empty() ? std::cin : file, options, {}, &std::cout);
        // An error is looked at before a break, so a script that could not be run is reported as 2
        // and not as a finding about the board.
        if (!run.error.empty()) {
            std::fprintf(stderr, "zelvonic-sim: %s\n", run.error.c_str());
            return 2;
        }
        if (run.broke.empty()) return 0;
        // The break is a result of the run, so it goes to standard output, unlike the errors.
        std::printf("break at script line %d: %s\n", run.line, run.broke.c_str());
        return 1;
    }
    Runner runner(options, std::cout);
    // The stream is read as it arrives, so lines can be typed or piped in while the game runs.
    const int code = runner.runScript(scriptFile.empty() ? std::cin : file);
    if (code != 0) std::fprintf(stderr, "zelvonic-sim: %s\n", runner.errorMessage().c_str());
    return code;
}
