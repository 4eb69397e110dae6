#include "WindowPresenter.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string_view>

namespace {

// By name, so that the game needs no GLX library at link time (SDL loads the one in use); the
// declarations give only the types.
template <typename Function>
Function glFunction(const char* name) {
    return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

// `name` is a whole word of the space-separated `list`.
bool hasExtension(const char* list, std::string_view name) {
    if (!list) return false;
    const std::string_view all(list);
    for (std::size_t at = all.find(name); at != std::string_view::npos;
         at = all.find(name, at + 1)) {
        const bool startsWord = at == 0 || all[at - 1] == ' ';
        const std::size_t end = at + name.size();
        if (startsWord && (end == all.size() || all[end] == ' ')) return true;
    }
    return false;
}

}  // namespace

WindowPresenter::WindowPresenter(SDL_Window* shownWindow) : window(shownWindow) {
    SDL_GL_GetDrawableSize(window, &swappedWidth, &swappedHeight);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL may have made the context with EGL, even on X11: then there is no GLX context and
    // nothing here applies.
    const auto currentContext = glFunction<decltype(&glXGetCurrentContext)>("glXGetCurrentContext");
    const auto currentDisplay = glFunction<decltype(&glXGetCurrentDisplay)>("glXGetCurrentDisplay");
    const auto currentDrawable =
        glFunction<decltype(&glXGetCurrentDrawable)>("glXGetCurrentDrawable");
    const auto queryContext = glFunction<decltype(&glXQueryContext)>("glXQueryContext");
    const auto queryExtensions =
        glFunction<decltype(&glXQueryExtensionsString)>("glXQueryExtensionsString");
    if (!currentContext || !currentDisplay || !currentDrawable || !queryContext ||
        !queryExtensions) {
        return;
    }
    const GLXContext context = currentContext();
    Display* x = currentDisplay();
    const GLXDrawable target = currentDrawable();
    if (!context || !x || x != info.info.x11.display || target != info.info.x11.window) return;
    int screen = 0;
    if (queryContext(x, context, GLX_SCREEN, &screen) != Success) return;
    // A GLX hands out an address for any name, so the extension must be listed too.
    if (!hasExtension(queryExtensions(x, screen), "GLX_MESA_copy_sub_buffer")) return;
    const auto copy = glFunction<PFNGLXCOPYSUBBUFFERMESAPROC>("glXCopySubBufferMESA");
    if (!copy) return;
    copySubBuffer = reinterpret_cast<void (*)()>(copy);
    display = x;
    drawable = target;
}

bool WindowPresenter::show(const std::optional<engine::GlesRenderer::PixelArea>& changed) {
    if (!copySubBuffer || !changed) {
        SDL_GL_SwapWindow(window);
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        const bool isResized = width != swappedWidth || height != swappedHeight;
        swappedWidth = width;
        swappedHeight = height;
        return isResized;
    }
    // The copy flushes the GL first.
    if (changed->width > 0 && changed->height > 0) {
        const auto copy = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(copySubBuffer);
        copy(static_cast<Display*>(display), drawable, changed->x, changed->y, changed->width,
             changed->height);
    }
    return false;
}
