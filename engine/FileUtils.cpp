/*
 * Resolves resource names to paths by trying the search directories in order, then the resource
 * root, and reads whole files. Names that were found are kept in a map; changing the root or the
 * search paths empties it and raises a generation number. Existence checks and reading by name
 * both go through this same lookup.
 */
#include "FileUtils.h"

#include <cstdio>
#include <filesystem>

#include "Log.h"

namespace engine {

namespace fs = std::filesystem;

FileUtils& FileUtils::instance() {
    static FileUtils utils;
    return utils;
}

void FileUtils::setResourceRoot(std::string directory) {
    resourceRoot = std::move(directory);
    ++searchGeneration;
    found.clear();
}

void FileUtils::addSearchPath(std::string path, bool front) {
    // An empty path stays empty and so stands for the resource root itself.
    if (!path.empty() && path.back() != '/') path += '/';
    ++searchGeneration;
    found.clear();
    if (front) {
        searchPaths.insert(searchPaths.begin(), std::move(path));
    } else {
        searchPaths.push_back(std::move(path));
    }
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    searchPaths.clear();
    ++searchGeneration;
    found.clear();
    // Every call raises the generation again, so only a difference from an earlier value has
    // meaning, not its size.
    for (auto& p : paths)
        addSearchPath(std::move(p));
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return {};
    // A web page has every file in memory, yet each look costs it a call out to the page for
    // each search path: a game screen's hundreds of lookups would cost tens of milliseconds.
    if (const auto known = found.find(filename); known != found.end()) return known->second;
    std::string path = lookOnDisk(filename);
    if (!path.empty()) found.emplace(filename, path);
    return path;
}

std::string FileUtils::lookOnDisk(const std::string& filename) const {
    ++lookupCount;
    // With the error_code overload a check that fails counts as no file instead of throwing.
    auto existing = [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    };
    const fs::path name(filename);
    // An absolute name skips the search and comes back as given, not normalised.
    if (name.is_absolute()) return existing(name) ? filename : std::string();
    for (const std::string& dir : searchPaths) {
        fs::path base(dir);
        if (base.is_relative()) base = fs::path(resourceRoot) / base;
        const fs::path candidate = base / name;
        // With root "." and search path "res/", "a.png" becomes "./res/a.png" and is returned as
        // "res/a.png".
        if (existing(candidate)) return candidate.lexically_normal().string();
    }
    const fs::path plain = fs::path(resourceRoot) / name;
    if (existing(plain)) return plain.lexically_normal().string();
    return {};
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& filename) const {
    const std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        log("Error: file \"%s\" not found in the resource paths", filename.c_str());
        return std::nullopt;
    }
    auto contents = readFile(path);
    if (!contents) log("Error: cannot read file \"%s\"", path.c_str());
    return contents;
}

std::optional<std::string> FileUtils::readFile(const std::string& path) {
    // C stdio rather than a file stream: the streams and their locales would weigh on the web.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string contents;
    char buffer[16384];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, got);
    // fread returns 0 both at the end and on an error, so ferror, asked before the file is closed,
    // tells a whole file from a partial one. An empty file gives an empty string, not nothing.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return contents;
}

std::string FileUtils::directoryOf(const std::string& filename) {
    const auto slash = filename.find_last_of('/');
    return slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
}

}  // namespace engine
