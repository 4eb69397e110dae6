// What every fuzz target shares: a quiet log, the real resource tree for the names an input
// points at, and a private folder where an input is written when the code under test only
// reads files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace fuzzsupport {

// Called once per process: logs go nowhere (each bad input logs, and printing them would be
// most of the run's time); relative names resolve in the committed resource tree. Set
// ZELVONIC_FUZZ_LOG=1 to see the lines when looking at one input.
inline void setUpOnce() {
    static const bool done = [] {
        if (!std::getenv("ZELVONIC_FUZZ_LOG")) engine::setLogSink([](const std::string&) {});
        engine::FileUtils::instance().setResourceRoot(ZELVONIC_RESOURCE_DIR);
        return true;
    }();
    (void)done;
}

// A folder of this process's own, under the system's temporary folder, made on first use.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("zelvonic-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Puts a link to every image of the resource tree's `folder` (such as "res/csb") in the
// scratch folder, so an input written there finds the textures it names next to it.
inline void linkImagesFrom(const std::string& folder) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ZELVONIC_RESOURCE_DIR) + "/" + folder)) {
        if (entry.path().extension() != ".png") continue;
        std::error_code ignored;
        std::filesystem::create_symlink(entry.path(), scratchFolder() / entry.path().filename(),
                                        ignored);
    }
}

// Writes the input to `name` in the scratch folder and returns its full path.
inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const auto path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

}  // namespace fuzzsupport
