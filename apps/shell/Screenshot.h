// Writes a frame's pixels as a PNG file, for the shell's screenshot test hook. The file is
// written beside its final name and then renamed, so a reader never sees half of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgba` holds width * height * 4 bytes, rows from the top. False (and `error` says why)
// when the file cannot be written; nothing is left behind then.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);
