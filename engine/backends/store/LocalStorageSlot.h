// The web store's text slot in the browser's localStorage, through a few lines of JavaScript
// (EM_JS in LocalStorageSlot.cpp); what is kept under the key is WebKeyValueStore's.
#pragma once

#include <optional>
#include <string>

#include "WebKeyValueStore.h"

// One key of window.localStorage; a browser without it (private modes, blocked storage)
// reads as empty and refuses every write.
// A tab that is not the one playing reads it and writes nothing (each write is dropped as if
// it had been taken, so the game does not report a full storage).
class LocalStorageSlot final : public engine::TextSlot {
  public:
    std::optional<std::string> read(const std::string& key) override;
    bool write(const std::string& key, const std::string& text) override;

    static void setWriting(bool isWriting);
};
