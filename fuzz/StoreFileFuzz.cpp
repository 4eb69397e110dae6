// The store file: any bytes as the SQLite file open to a store (the memory one when the file
// cannot be used) whose saved board, when it is restored, is one the game could have written.
// This is the saved-board check behind the file, where SavedBoardFuzz feeds values directly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "GameScene.h"
#include "engine/KeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    const std::string path = fuzzsupport::writeInput("store.db", data, size);
    // Nothing of the input before: no log beside the file, no damaged file moved aside.
    for (const char* suffix : {"-journal", "-wal", "-shm", ".damaged", ".damaged-wal"})
        std::remove((path + suffix).c_str());
    engine::setKeyValueStore(engine::openKeyValueStore(path));
    for (const engine::KeyValueEntry& entry : engine::keyValueStore().entries())
        (void)engine::keyValueStore().getInt(entry.key);
    engine::Ptr<GameScene> scene(new GameScene());
    scene->restoreSavedBoard();
    if (!GameScene::validateGrid(scene->value().board.grid).empty())
        __builtin_trap();  // a broken board got in
    // The store takes a write after whatever it opened.
    engine::keyValueStore().setInt("savedScore", 1);
    engine::setKeyValueStore(nullptr);
    return 0;
}
