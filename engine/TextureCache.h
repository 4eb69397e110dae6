// The process-wide cache of textures loaded from image files, one Texture per file. The cache
// owns a reference to each texture until removeAll(); frames and sprites hold their own Ptr,
// so a texture outlives its removal from the cache while anything still shows it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Ref.h"
#include "Texture.h"

namespace engine {

class TextureCache {
  public:
    static TextureCache& instance();  // lives for the whole process

    // The texture for an image file found through FileUtils; the same object for the same
    // file, however it is named. Only the image header is read (the size); the renderer
    // backend decodes the pixels. A missing or unreadable image gives nullptr and one error
    // line naming the file; with `error` given that text goes there instead of the log.
    // Failures are not cached: the file is looked for again next time. A name that was found
    // before is answered from the cache without looking on the disk, until the search paths
    // change.
    Ptr<Texture> addImage(const std::string& filename, std::string* error = nullptr);
    // The cached texture for `filename`, or nullptr; never reads the file.
    Ptr<Texture> getTextureForKey(const std::string& filename) const;
    void removeAll();
    std::size_t getTextureCount() const { return textures.size(); }
    // Every cached texture, in the order of their paths.
    std::vector<Ptr<Texture>> getTextures() const;

  private:
    // The texture a name found under the current search paths, or nullptr.
    Ptr<Texture> findByName(const std::string& filename) const;

    std::map<std::string, Ptr<Texture>> textures;  // by absolute normalised path
    // By the name asked for, valid for one generation of the search paths.
    mutable std::map<std::string, Ptr<Texture>> byName;
    mutable std::size_t byNameGeneration = 0;
};

}  // namespace engine
