// Rules files from memory: any bytes give rules or one line saying why not, and any rules the
// file reader takes play whole games that end, with no crash and no endless turn.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "FuzzSupport.h"
#include "rules/Game.h"
#include "rules/Play.h"
#include "rules/Rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    const auto read =
        rules::parseRules(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    if (const std::string* error = std::get_if<std::string>(&read)) {
        // A refusal names the file and says why, on one line.
        if (error->rfind("fuzz.json: ", 0) != 0 || error->size() <= 11 ||
            error->find('\n') != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    const rules::Rules& played = std::get<rules::Rules>(read);
    // A first game, a middle one and a late one (the table choice and pressure differ), with
    // the revive on the first loss.
    for (const int round : {1, 4, 40}) {
        rules::SeededGenerator gen(static_cast<std::uint32_t>(round));
        rules::Game game = rules::newGame(gen, round, 2000, played);
        for (int move = 0; move < 80 && game.state != rules::GAME_OVER; ++move) {
            const std::optional<rules::Move> next = rules::randomMove(game.board, gen);
            if (!next) break;
            rules::playMove(game, *next, gen);
            if (game.state == rules::GAME_OVER && !game.reviveUsed) {
                rules::play(game, rules::Revive{}, gen);
                rules::playTurn(game, gen);
            }
        }
    }
    return 0;
}
