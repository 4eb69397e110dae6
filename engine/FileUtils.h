// Finds and reads resource files. A name like "res/csb/Zelvonic.csb" is looked up in each
// search path in order (then as given); relative search paths are taken from the resource root.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils {
  public:
    static FileUtils& instance();  // lives for the whole process

    void setResourceRoot(std::string directory);  // where relative search paths start
    const std::string& getResourceRoot() const { return resourceRoot; }
    void addSearchPath(std::string path, bool front = false);
    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }

    // The full path of the first match, or an empty string when the file is nowhere. A name
    // found is remembered until the root or the search paths change; one not found is looked
    // for again each time (a download may bring it). Each look on the disk counts as a lookup.
    std::string fullPathForFilename(const std::string& filename) const;
    std::size_t getLookupCount() const { return lookupCount; }
    // Changes whenever the root or the search paths change, so a cache of resolved names
    // knows when to forget them.
    std::size_t getSearchGeneration() const { return searchGeneration; }
    bool isFileExist(const std::string& filename) const;

    // The whole file, or nothing (and an error line naming the file) when it cannot be read.
    std::optional<std::string> getStringFromFile(const std::string& filename) const;

    // The whole file at a path (no search), or nothing when it cannot be opened or read.
    static std::optional<std::string> readFile(const std::string& path);

    // The directory part of a name, with its trailing slash ("res/csb/" for "res/csb/a.csb").
    static std::string directoryOf(const std::string& filename);

  private:
    std::string lookOnDisk(const std::string& filename) const;

    std::string resourceRoot = ".";
    std::vector<std::string> searchPaths;
    std::size_t searchGeneration = 0;
    mutable std::size_t lookupCount = 0;
    // Names found on the disk, with their full paths, for the present search paths.
    mutable std::unordered_map<std::string, std::string> found;
};

}  // namespace engine
