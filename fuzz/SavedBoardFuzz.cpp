// Restoring a saved board: any values under the board's store keys (ints, bools, texts) give
// either the saved board, when it is one the game could have written, or a new game. Reached
// without the whole scene: the restore reads only the store and sets the board and score.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "GameScene.h"
#include "engine/KeyValueStore.h"
#include "engine/backends/store/MemoryKeyValueStore.h"

namespace {
// Whether every row is made of whole bars: runs of width w come in multiples of w.
bool isWholeBars(const Grid& grid) {
    for (const Row& row : grid) {
        int c = 0;
        while (c < kBoardCols) {
            const int v = row[c];
            if (v < 0 || v > 4) return false;
            int run = 1;
            while (c + run < kBoardCols && row[c + run] == v)
                ++run;
            if (v > 0 && run % v != 0) return false;
            c += run;
        }
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    FuzzedDataProvider in(data, size);
    auto store = std::make_unique<engine::MemoryKeyValueStore>();
    std::vector<engine::KeyValueEntry> entries;
    for (int r = 0; r < kBoardRows && in.remaining_bytes() > 0; ++r) {
        for (int c = 0; c < kBoardCols && in.remaining_bytes() > 0; ++c) {
            const std::string key = "savedata" + std::to_string(r) + std::to_string(c);
            switch (in.ConsumeIntegralInRange<int>(0, 7)) {
                case 0:
                    break;  // never written
                case 1:
                    entries.push_back({key, in.ConsumeBool()});
                    break;
                case 2:
                    entries.push_back({key, in.ConsumeIntegral<int>()});
                    break;
                case 3:
                    entries.push_back({key, in.ConsumeRandomLengthString(12)});
                    break;
                default:
                    entries.push_back({key, in.ConsumeIntegralInRange<int>(0, 4)});
                    break;
            }
        }
    }
    entries.push_back({"savedScore", in.ConsumeIntegral<int>()});
    store->setMany(entries);
    engine::setKeyValueStore(std::move(store));

    engine::Ptr<GameScene> scene(new GameScene());
    scene->restoreSavedBoard();
    const bool installed = scene->value().board.grid != Grid{};
    if (installed && !isWholeBars(scene->value().board.grid))
        __builtin_trap();  // a broken board got in
    // What the check says agrees with the independent test above.
    if (GameScene::validateGrid(scene->value().board.grid).empty() !=
        isWholeBars(scene->value().board.grid))
        __builtin_trap();
    engine::setKeyValueStore(nullptr);
    return 0;
}
