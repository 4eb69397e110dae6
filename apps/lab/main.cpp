// zelvonic-lab: whole games on the rules core by a named player, as many as asked, written as
// the bot's reports are. See README.md, "The lab".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "Lab.h"

namespace {
// The list of players in the text comes from lab::policyNames(), the same call that words the
// refusal of an unknown --policy, so the two agree.
void usage() {
    std::printf(
        "usage: zelvonic-lab [--policy NAME] [--games N] [--seed S] [--first-game G] "
        "[--games-per-store K] [--jobs J] [--max-moves M] [--rules FILE] [--report DIR]\n"
        "       zelvonic-lab --replay GAMES_CSV:SEED [--rules FILE] [--report DIR]\n"
        "Plays N games of Zelvonic on its rules alone by one player (%s) and prints a summary;\n"
        "--report writes DIR/games.csv and DIR/moves.csv.\n",
        lab::policyNames().c_str());
}

// A whole number from `least` to `most`, in plain decimal digits.
std::optional<long long> parseNumber(const std::string& text, long long least, long long most) {
    // Both checks come before std::stoll, which would throw on text with no digits or a number too
    // large. Twelve digits fit a long long with room to spare, and the largest bound asked for
    // here, 4294967295, has ten. A sign or a space is refused as a non-digit, so "-1" and " 5"
    // give nothing.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long value = std::stoll(text);
    if (value < least || value > most) return std::nullopt;
    return value;
}

// Ends the program with status 2. Being noreturn, it lets callers use the checked value straight
// after it, with no else branch.
[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "zelvonic-lab: %s\n", why.c_str());
    std::exit(2);
}
}  // namespace

int main(int argc, char** argv) {
    lab::Options options;
    // options.rules points into this object, so it has to live until runLab or replayGame returns.
    // A second --rules assigns into the same optional.
    std::optional<rules::Rules> chosenRules;  // a rules file's, kept for the whole run
    std::string replay;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Past --help each flag takes a value, so the next argument is consumed here, whatever it
        // looks like.
        if (i + 1 >= argc) stop(arg + " needs a value");
        const std::string value = argv[++i];
        const auto number = [&](long long least, long long most) {
            const std::optional<long long> n = parseNumber(value, least, most);
            if (!n) {
                stop(arg + " takes a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + ", not \"" + value.substr(0, 40) + "\"");
            }
            return *n;
        };
        if (arg == "--policy") {
            const std::optional<lab::Policy> policy = lab::policyNamed(value);
            if (!policy)
                stop("no policy \"" + value.substr(0, 40) + "\" (" + lab::policyNames() + ")");
            options.policy = *policy;
        } else if (arg == "--games") {
            options.games = number(1, 1'000'000'000);
        } else if (arg == "--seed") {
            // The upper bound is the largest 32-bit unsigned value, so the cast loses nothing; the
            // int casts below rest on their bounds in the same way.
            options.seed = static_cast<std::uint32_t>(number(0, 4294967295LL));
        } else if (arg == "--first-game") {
            options.firstGame = static_cast<int>(number(1, 1'000'000'000));
        } else if (arg == "--games-per-store") {
            options.gamesPerStore = static_cast<int>(number(1, 1'000'000'000));
        } else if (arg == "--jobs") {
            options.jobs = static_cast<int>(number(1, 256));
        } else if (arg == "--max-moves") {
            options.maxMoves = static_cast<int>(number(1, 1'000'000'000));
        } else if (arg == "--report") {
            // Made when missing, as the bot's report folder is.
            std::error_code failed;
            // With an error_code this overload does not throw. Its result is false for a folder
            // that already exists, so the stat below decides instead.
            std::filesystem::create_directories(value, failed);
            struct stat info {};
            if (failed || ::stat(value.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                stop("--report " + value + ": cannot make the folder" +
                     (failed ? ": " + failed.message() : std::string(" (not a folder)")));
            options.reportDir = value;
        } else if (arg == "--rules") {
            std::variant<rules::Rules, std::string> loaded = rules::loadRules(value);
            if (const std::string* error = std::get_if<std::string>(&loaded)) stop(*error);
            chosenRules = std::get<rules::Rules>(std::move(loaded));
            // Taken after the assignment above, since an empty optional has no value to point to.
            options.rules = &*chosenRules;
        } else if (arg == "--replay") {
            replay = value;
        } else {
            usage();
            stop("unknown flag " + arg.substr(0, 40));
        }
    }
    options.showProgress = ::isatty(STDERR_FILENO) != 0;
    // Handled after the whole command line is read, so --rules and --report count even when they
    // follow --replay.
    if (!replay.empty()) {
        // The last colon splits the two, so a path may hold colons itself: "a:b.csv:7" is file
        // "a:b.csv" and seed 7.
        const std::size_t colon = replay.rfind(':');
        const std::optional<long long> seed =
            colon == std::string::npos ? std::nullopt
                                       : parseNumber(replay.substr(colon + 1), 0, 4294967295LL);
        // Without a colon there is no seed either, so the substr below always has a real position
        // to cut at.
        if (!seed) stop("--replay takes FILE:SEED, not \"" + replay.substr(0, 80) + "\"");
        std::string error;
        const std::optional<lab::Replay> game =
            lab::readReplay(replay.substr(0, colon), static_cast<std::uint32_t>(*seed), error);
        if (!game) stop(error);
        return lab::replayGame(*game, options, std::cout, std::cerr);
    }
    return lab::runLab(options, std::cout, std::cerr);
}
