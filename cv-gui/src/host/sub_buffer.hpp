#pragma once
// The window's frames shown by copying the rectangle a frame drew from the
// back buffer to the window (GLX_MESA_copy_sub_buffer), instead of swapping
// the whole back buffer: the back buffer then keeps its pixels from frame
// to frame, so a frame draws only where it differs from the last
// (`render_frame` with a kept framebuffer). Under a software renderer every
// picture composed over the window and every pixel shown costs the CPU:
// a frame after an open or a zoom where only the pointer's marks moved
// composes and shows their rectangle, not the 1500 × 950 window.
//
// Taken only on a software rasteriser: a GPU composes and swaps the whole
// window for little, and its swap keeps the frames to the display's rate.

#include <memory>

#include "host/panel_pictures.hpp"

namespace cv::gui {

// Whether the current context's renderer draws on the CPU (llvmpipe,
// softpipe, swrast).
bool software_renderer();

class SubBufferPresenter {
  public:
    // For the drawable of the current context, when its GLX has the copy
    // and its renderer is a software one; none otherwise (the window swaps).
    static std::unique_ptr<SubBufferPresenter> for_current_context();
    // `drawn` (rows from the top) of the back buffer, `height` pixels
    // high, shown in the window; false when the X server refused it (the
    // back buffer keeps the size it had at the last swap, and the window
    // was made smaller meanwhile): the next frame is drawn whole and
    // swapped, which gives the back buffer the window's size.
    bool present(const PixelRect &drawn, int height) const;

  private:
    // glXCopySubBufferMESA, whose type needs Xlib's.
    using Copy = void (*)();
    SubBufferPresenter(void *display, unsigned long drawable, Copy copy)
        : display_(display), drawable_(drawable), copy_(copy) {}
    void *display_;
    unsigned long drawable_;
    Copy copy_;
};

} // namespace cv::gui
