// The lab's runs: players spread over processes, their lines put together in seed order, and a
// game of a report played again alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "Lab.h"

namespace lab {

namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// What a run adds up. The scores are kept one by one because the median needs them all; a job's
// child process fills a Tally of its own, which runJobs reads back from a file into the total.
struct Tally {
    long long games = 0;
    long long moves = 0;
    std::vector<int> scores;
};

// The players [first, first + count) of the run, each a session of games on its own store;
// the lines go to `games` and `moves` (none: not kept), `onGame` after each game.
template <typename OnGame>
void playPlayers(const Options& options, long long first, long long count, std::ostream* games,
                 std::ostream* moves, Tally& tally, OnGame&& onGame) {
    for (long long p = first; p < first + count; ++p) {
        // Players hold consecutive blocks of games: with 10 games per store, player 2 starts at
        // game 20. The seeds follow from this index alone, so a game has the same seed however the
        // players are split over jobs.
        const long long firstGame = p * options.gamesPerStore;
        // The last player takes what is left: with 25 games and 10 per store, player 2 plays
        // min(10, 25 - 20) = 5.
        const long long n = std::min<long long>(options.gamesPerStore, options.games - firstGame);
        const auto seed = static_cast<std::uint32_t>(options.seed + firstGame);
        Start start = newPlayer(options.policy, seed, options.firstGame);
        for (long long i = 0; i < n; ++i) {
            const GameResult r = playGame(options.policy, start, options.maxMoves, *options.rules);
            ++tally.games;
            tally.moves += r.moves;
            tally.scores.push_back(r.score);
            if (games) *games << r.gameLine;
            if (moves) *moves << r.moveLines;
            onGame();
            // The next game goes on from the store this one left: game number, best, aids and
            // records. That start still holds the finished game's seed and stream, so both must be
            // set anew or the same draws would come again.
            start = r.next;
            start.seed = seed + static_cast<std::uint32_t>(i + 1);
            start.stream = streamOf(options.policy, start.seed);
        }
    }
}

// Taken by value because nth_element reorders the scores. An even count gives the upper of the two
// middle ones: for 1, 2, 3, 4 the index is 2 and the answer 3.
int median(std::vector<int> scores) {
    if (scores.empty()) return 0;
    const auto mid = scores.begin() + static_cast<std::ptrdiff_t>(scores.size() / 2);
    std::nth_element(scores.begin(), mid, scores.end());
    return *mid;
}

void printSummary(const Options& options, const Tally& t, double wall, std::ostream& out) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: %lld games, %lld moves, median score %d; %.2f s, %.0f games a second\n",
                  nameOf(options.policy), t.games, t.moves, median(t.scores), wall,
                  wall > 0 ? static_cast<double>(t.games) / wall : 0.0);
    out << line;
    out.flush();
}

// The progress line, redrawn in place with a carriage return. It goes to stderr so that it does
// not mix with the summary in `out`.
class Progress {
  public:
    Progress(bool isShown, long long total) : isShown(isShown), total(total) {}
    void add(long long games) {
        done += games;
        // Redrawn at most twice a second, except that reaching the total is shown at once.
        // lastShown starts at construction, so a run shorter than half a second shows just its
        // last line.
        if (!isShown || (secondsSince(lastShown) < 0.5 && done < total)) return;
        lastShown = Clock::now();
        const double elapsed = secondsSince(started);
        const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
        // The time left assumes the average rate so far: 200 of 1000 games in 4 s is 50 a second,
        // so 800 / 50 = 16 s.
        const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
        std::fprintf(stderr, "\r%lld/%lld games, %.0f games a second, %.0f s left   ", done, total,
                     rate, left);
        if (done == total) std::fprintf(stderr, "\n");
    }

  private:
    bool isShown;
    long long total;
    long long done = 0;
    Clock::time_point started = Clock::now();
    Clock::time_point lastShown = Clock::now();
};

// A job writes its lines, and its moves and scores, to files of its own in a private folder,
// joined in job order (the jobs hold consecutive players, so that order is the seeds'); only
// counts of games done come through the pipe, in writes short enough to arrive whole.
int runJobs(const Options& options, long long players, int jobs, Tally& total, std::ostream& err) {
    // A writable array, since mkdtemp puts the folder's real name over the X's.
    char pattern[] = "/tmp/zelvonic-lab-XXXXXX";
    if (!mkdtemp(pattern)) {
        err << "zelvonic-lab: cannot make a folder for the jobs in /tmp\n";
        return 2;
    }
    const std::string work = pattern;
    int fds[2];
    if (pipe(fds) != 0) {
        err << "zelvonic-lab: cannot open a pipe for the jobs\n";
        rmdir(work.c_str());
        return 2;
    }
    const bool isReported = !options.reportDir.empty();
    const auto partOf = [&](const char* name, int j) {
        return work + "/" + name + "-" + std::to_string(j);
    };
    // fork copies stdio's buffers into the child; emptying them first keeps pending text from
    // existing twice.
    std::fflush(nullptr);
    Progress progress(options.showProgress, options.games);
    std::vector<pid_t> children;
    long long first = 0;
    for (int j = 0; j < jobs; ++j) {
        // The remainder goes one each to the first jobs: 10 players over 4 jobs are 3, 3, 2, 2,
        // starting at players 0, 3, 6 and 8.
        const long long count = players / jobs + (j < players % jobs ? 1 : 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::ofstream games, moves;
            if (isReported) {
                games.open(partOf("games", j));
                moves.open(partOf("moves", j));
            }
            Tally t;
            long long unsent = 0;
            const auto send = [&] {
                const std::string text = "g " + std::to_string(unsent) + "\n";
                (void)!write(fds[1], text.data(), text.size());
                unsent = 0;
            };
            playPlayers(options, first, count, games.is_open() ? &games : nullptr,
                        moves.is_open() ? &moves : nullptr, t, [&] {
                            // Counts are sent in batches of 64 to keep the pipe quiet, the rest
                            // after the last game: 150 games are sent as 64, 64 and 22.
                            if (++unsent >= 64) send();
                        });
            if (unsent > 0) send();
            std::ofstream tally(partOf("tally", j));
            // The moves come first, then one score a line; the parent reads them back in this
            // order and counts the games by the scores.
            tally << t.moves << '\n';
            for (const int score : t.scores)
                tally << score << '\n';
            // _exit below runs no destructors, so lines still in the streams' buffers would be
            // lost without these flushes. Their result also decides the exit code.
            const bool isWritten =
                tally.flush() && (!isReported || (games.flush() && moves.flush()));
            close(fds[1]);
            // _exit keeps the child from running on into the parent's code and from running the
            // exit handlers it inherited. The parent takes 3 to mean that the results could not be
            // written.
            _exit(isWritten ? 0 : 3);
        }
        if (pid < 0) {
            // The jobs already started run on and their results are still joined, but the run ends
            // with code 2 because fewer children than jobs were started.
            err << "zelvonic-lab: cannot start job " << j << '\n';
            break;
        }
        children.push_back(pid);
        first += count;
    }
    // The parent must give up its own write end: while it is open, read below would wait forever
    // instead of reporting the end once the children have closed theirs.
    close(fds[1]);
    std::string buffered;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) {
        // A read may stop in the middle of a line; the piece stays in `buffered` until its newline
        // arrives.
        buffered.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = buffered.find('\n')) != std::string::npos;) {
            long long games = 0;
            if (std::sscanf(buffered.c_str(), "g %lld", &games) == 1) progress.add(games);
            buffered.erase(0, end + 1);
        }
    }
    close(fds[0]);
    int code = static_cast<int>(children.size()) == jobs ? 0 : 2;
    // Each child is waited for before its files are read and the folder is removed. The exit
    // status means something only when WIFEXITED holds, so that is tested first.
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            err << "zelvonic-lab: a job "
                << (WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "could not write its results"
                                                                  : "ended abnormally")
                << '\n';
            code = 2;
        }
    }
    const int started = static_cast<int>(children.size());
    for (int j = 0; j < started; ++j) {
        std::ifstream tally(partOf("tally", j));
        long long moves = 0;
        // A missing or empty tally adds nothing, so a failed job lowers the totals and does not
        // stop the join.
        if (tally >> moves) total.moves += moves;
        for (int score; tally >> score;) {
            total.scores.push_back(score);
            ++total.games;
        }
    }
    if (isReported) {
        for (const char* name : {"games", "moves"}) {
            const std::string file = options.reportDir + "/" + name + ".csv";
            // Appended, because startReport has already written the header.
            std::ofstream whole(file, std::ios::app);
            for (int j = 0; j < started; ++j) {
                std::ifstream in(partOf(name, j));
                // Inserting an empty stream buffer sets failbit on `whole`, which would block the
                // later parts and be reported as a write error; a part with nothing in it is
                // passed over.
                if (in.peek() != std::ifstream::traits_type::eof()) whole << in.rdbuf();
            }
            if (!whole.flush()) {
                err << "zelvonic-lab: cannot write " << file << '\n';
                code = 2;
            }
        }
    }
    std::filesystem::remove_all(work);
    return code;
}

// Opens DIR/games.csv and DIR/moves.csv with their headers; false (and `err` says which) when
// one cannot be written.
bool startReport(const std::string& dir, std::ostream& err) {
    for (const auto& [name, header] :
         {std::pair{"games", kGameCsvHeader}, std::pair{"moves", kMoveCsvHeader}}) {
        const std::string file = dir + "/" + name + ".csv";
        // Truncating drops an earlier report in the same folder; the game lines are appended
        // later.
        std::ofstream out(file, std::ios::trunc);
        out << header;
        if (!out) {
            err << "zelvonic-lab: cannot write " << file << '\n';
            return false;
        }
    }
    return true;
}

}  // namespace

// Gives the first problem found. runLab relies on it before dividing by gamesPerStore. The last
// usable seed is 4294967295, which passes with one game and is refused with two.
std::string optionsProblem(const Options& o) {
    if (o.games < 1) return "--games must be at least 1";
    if (o.gamesPerStore < 1) return "--games-per-store must be at least 1";
    if (o.firstGame < 1) return "--first-game must be at least 1";
    if (o.jobs < 1) return "--jobs must be at least 1";
    if (o.maxMoves < 1) return "--max-moves must be at least 1";
    // Each game takes the next seed; wrapped onto 0 they would play games already played.
    if (static_cast<long long>(o.seed) + o.games - 1 > UINT32_MAX) {
        return "--seed " + std::to_string(o.seed) + " with --games " + std::to_string(o.games) +
               " needs game seeds past 4294967295";
    }
    return {};
}

int runLab(const Options& options, std::ostream& out, std::ostream& err) {
    if (const std::string problem = optionsProblem(options); !problem.empty()) {
        err << "zelvonic-lab: " << problem << '\n';
        return 2;
    }
    // The report is started before any game, so a folder that cannot be written ends the run
    // early.
    if (!options.reportDir.empty() && !startReport(options.reportDir, err)) return 2;
    const auto started = Clock::now();
    // Rounded up, so a last player with fewer games counts: 25 games at 10 per store are (25 + 9)
    // / 10 = 3 players.
    const long long players = (options.games + options.gamesPerStore - 1) / options.gamesPerStore;
    // No more jobs than players, so each job has at least one. A single job is played in this
    // process, without fork.
    const int jobs =
        static_cast<int>(std::max<long long>(1, std::min<long long>(options.jobs, players)));
    Tally tally;
    int code = 0;
    if (jobs == 1) {
        std::ofstream games, moves;
        if (!options.reportDir.empty()) {
            games.open(options.reportDir + "/games.csv", std::ios::app);
            moves.open(options.reportDir + "/moves.csv", std::ios::app);
        }
        Progress progress(options.showProgress, options.games);
        playPlayers(options, 0, players, games.is_open() ? &games : nullptr,
                    moves.is_open() ? &moves : nullptr, tally, [&] { progress.add(1); });
        // Flushing brings out write errors still hidden in the buffers; a file that failed to open
        // also fails here, as its stream keeps the failed state.
        const bool isWritten = options.reportDir.empty() || (games.flush() && moves.flush());
        if (!isWritten) {
            err << "zelvonic-lab: cannot write the report in " << options.reportDir << '\n';
            code = 2;
        }
    } else {
        code = runJobs(options, players, jobs, tally, err);
    }
    printSummary(options, tally, secondsSince(started), out);
    return code;
}

std::optional<Replay> readReplay(const std::string& file, std::uint32_t seed, std::string& error) {
    const std::optional<report::StartRead> read = report::readGameStart(file, seed, error);
    if (!read) return std::nullopt;
    Replay replay;
    replay.start = read->start;
    // A report of the bot has no policy column: its games are the bot policy's.
    if (read->policy) {
        const std::optional<Policy> policy = policyNamed(*read->policy);
        if (!policy) {
            // The name comes from the file, so at most 40 characters of it go into the message.
            error = read->where + "no policy " + read->policy->substr(0, 40) + " (" +
                    policyNames() + ")";
            return std::nullopt;
        }
        replay.policy = *policy;
    }
    return replay;
}

// The policy and the start come from the replay, not from `options`, whose policy and seed are not
// read here. The move cap and the rules do come from `options`, so they must match the reported
// run's for the same game to come out.
int replayGame(const Replay& replay, const Options& options, std::ostream& out, std::ostream& err) {
    const GameResult r = playGame(replay.policy, replay.start, options.maxMoves, *options.rules);
    if (!options.reportDir.empty()) {
        // This empties both files first, so a report already in the folder is replaced by this one
        // game.
        if (!startReport(options.reportDir, err)) return 2;
        std::ofstream(options.reportDir + "/games.csv", std::ios::app) << r.gameLine;
        std::ofstream(options.reportDir + "/moves.csv", std::ios::app) << r.moveLines;
    }
    out << kGameCsvHeader << r.gameLine;
    out.flush();
    return 0;
}

}  // namespace lab
