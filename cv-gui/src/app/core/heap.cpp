#include "app/core/heap.hpp"

// Under AddressSanitizer the heap is the sanitizer's own: glibc's arenas
// are never set up, and malloc_trim walking them reads through a null
// pointer. The trim is then left out (the sanitizer keeps freed memory in
// its quarantine anyway), and so are glibc's figures.
#if defined(__SANITIZE_ADDRESS__)
#define CV_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_OWN_HEAP 1
#endif
#endif

#if defined(__GLIBC__) && !defined(CV_OWN_HEAP)
#define CV_GLIBC_HEAP 1
#include <malloc.h>
#endif

namespace cv::gui {

void give_back_free_memory() {
#if defined(CV_GLIBC_HEAP)
    (void)malloc_trim(0);
#endif
}

std::optional<HeapFigures> heap_figures() {
#if defined(CV_GLIBC_HEAP)
    const struct mallinfo2 m = mallinfo2();
    return HeapFigures{m.uordblks + m.hblkhd, m.fordblks, m.hblkhd};
#else
    return std::nullopt;
#endif
}

} // namespace cv::gui
