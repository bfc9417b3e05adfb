// Apart from the window's source: Xlib's headers define None, Bool and
// Status as macros.

#include "host/sub_buffer.hpp"

#include <cstring>
#include <string_view>

#include <GL/gl.h>
#include <GL/glx.h>

namespace cv::gui {

namespace {

using Mesa = void (*)(Display *, GLXDrawable, int, int, int, int);

// Set by the error handler while a copy is under way (on the window's thread).
bool refused = false;

bool has_extension(std::string_view list, std::string_view name) {
    for (std::size_t at = list.find(name); at != list.npos; at = list.find(name, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ' ';
        const bool ends = at + name.size() == list.size() || list[at + name.size()] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

bool software_renderer() {
    const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (!renderer)
        return false;
    const std::string_view r(renderer);
    return r.find("llvmpipe") != r.npos || r.find("softpipe") != r.npos || r.find("swrast") != r.npos;
}

std::unique_ptr<SubBufferPresenter> SubBufferPresenter::for_current_context() {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable || !software_renderer())
        return nullptr;
    const char *extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions || !has_extension(extensions, "GLX_MESA_copy_sub_buffer"))
        return nullptr;
    const Copy copy = glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXCopySubBufferMESA"));
    if (!copy)
        return nullptr;
    return std::unique_ptr<SubBufferPresenter>(new SubBufferPresenter(display, drawable, copy));
}

bool SubBufferPresenter::present(const PixelRect &drawn, int height) const {
    if (drawn.empty())
        return true;
    auto *display = static_cast<Display *>(display_);
    // Xlib's own handler ends the program on an error; the copy's error
    // comes back with the round trip that waits for it.
    refused = false;
    const XErrorHandler before = XSetErrorHandler([](Display *, XErrorEvent *) {
        refused = true;
        return 0;
    });
    // GLX counts rows from the bottom; the copy flushes the context first.
    reinterpret_cast<Mesa>(copy_)(display, drawable_, drawn.x0, height - drawn.y1, drawn.x1 - drawn.x0,
                                  drawn.y1 - drawn.y0);
    XSync(display, False);
    XSetErrorHandler(before);
    return !refused;
}

} // namespace cv::gui
