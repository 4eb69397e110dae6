/*
 * Finds or creates one texture per image file through two maps: names lead to textures quickly,
 * and normalised absolute paths decide whether two names mean the same file. A lookup tries the
 * name map first, then resolves the path through FileUtils and tries the path map; addImage alone
 * goes on to read the image size and fill both maps.
 */
#include "TextureCache.h"

#include <filesystem>

#include "FileUtils.h"
#include "ImageDecoder.h"
#include "Log.h"

namespace engine {

namespace {

// One key per file: "res/a.png" and "/root/res/a.png" are the same texture.
std::string keyFor(const std::string& fullPath) {
    // With an error code a failed lookup does not throw; the path as given then serves as the key.
    // Normalising works on the text alone, so symbolic links are not followed.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(fullPath, ec);
    return ec ? fullPath : absolute.lexically_normal().string();
}

// The error text names the image, as an atlas that reports it names only itself.
void report(const std::string& filename, const std::string& problem, std::string* error) {
    const std::string text = "image \"" + filename + "\": " + problem;
    if (error) {
        *error = text;
    } else {
        log("Error: %s", text.c_str());
    }
}

}  // namespace

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

Ptr<Texture> TextureCache::findByName(const std::string& filename) const {
    const std::size_t generation = FileUtils::instance().getSearchGeneration();
    // Under new search paths a name may lead to another file, so all names are forgotten. Entries
    // keyed by path stay valid.
    if (generation != byNameGeneration) {
        byName.clear();
        byNameGeneration = generation;
    }
    const auto it = byName.find(filename);
    return it == byName.end() ? nullptr : it->second;
}

Ptr<Texture> TextureCache::addImage(const std::string& filename, std::string* error) {
    if (Ptr<Texture> known = findByName(filename)) return known;
    const std::string path = FileUtils::instance().fullPathForFilename(filename);
    if (path.empty()) {
        report(filename, "not found in the resource paths", error);
        return nullptr;
    }
    const std::string key = keyFor(path);
    if (auto it = textures.find(key); it != textures.end()) {
        // Another name for a loaded file: remembered, so the next request skips the path search.
        byName.emplace(filename, it->second);
        return it->second;
    }

    std::string problem;
    const auto size = imageSize(path, &problem);
    if (!size) {
        report(filename, problem, error);
        return nullptr;
    }
    auto texture = make<Texture>(path, size->width, size->height);
    textures.emplace(key, texture);
    byName.emplace(filename, texture);
    return texture;
}

Ptr<Texture> TextureCache::getTextureForKey(const std::string& filename) const {
    if (Ptr<Texture> known = findByName(filename)) return known;
    const std::string path = FileUtils::instance().fullPathForFilename(filename);
    if (path.empty()) return nullptr;
    const auto it = textures.find(keyFor(path));
    return it == textures.end() ? nullptr : it->second;
}

std::vector<Ptr<Texture>> TextureCache::getTextures() const {
    std::vector<Ptr<Texture>> all;
    all.reserve(textures.size());
    for (const auto& [path, texture] : textures)
        all.push_back(texture);
    return all;
}

void TextureCache::removeAll() {
    textures.clear();
    // The name map holds references too; left filled, it would keep textures alive and still
    // answer lookups.
    byName.clear();
}

}  // namespace engine
