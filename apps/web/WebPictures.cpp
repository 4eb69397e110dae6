#include "WebPictures.h"

#include <emscripten.h>

namespace {

// clang-format off
// 1 while the picture is on its way (asked for now if it was not), 0 once it is ready or will
// not come (no such file, or a browser without the decoder).
EM_JS(int, js_picture_coming, (const char* path), {
    const name = UTF8ToString(path);
    let picture = Module.pictures && Module.pictures[name];
    if (!picture && Module.decodePicture) {
        let bytes = null;
        try {
            bytes = FS.readFile(name);
        } catch (e) {
            return 0;
        }
        picture = Module.decodePicture(name, bytes);
    }
    return picture && !picture.bitmap && !picture.failed ? 1 : 0;
});

// Uploads the ready picture into the bound texture and lets it go: 1 (counted on
// Module.picturesUploaded), or 0 when it is not ready (one still on its way is then closed when
// it comes) or not of the expected size.
EM_JS(int, js_picture_upload, (const char* path, int width, int height), {
    const name = UTF8ToString(path);
    const picture = Module.pictures && Module.pictures[name];
    if (!picture) return 0;
    delete Module.pictures[name];
    const bitmap = picture.bitmap;
    if (!bitmap) {
        picture.unwanted = true;
        return 0;
    }
    let done = bitmap.width === width && bitmap.height === height;
    if (done) {
        try {
            GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE,
                             bitmap);
        } catch (e) {
            done = false;
        }
    }
    bitmap.close();
    if (done) Module.picturesUploaded = (Module.picturesUploaded || 0) + 1;
    if (!done) console.warn(name + ": the browser's picture is not the file's; it is decoded again");
    return done ? 1 : 0;
});
// clang-format on

}  // namespace

bool WebPictures::isComing(const std::string& path) {
    return js_picture_coming(path.c_str()) != 0;
}

bool WebPictures::upload(const std::string& path, int width, int height) {
    return js_picture_upload(path.c_str(), width, height) != 0;
}
