#include "app/core/job.hpp"

// Under AddressSanitizer the heap is the sanitizer's own: glibc's arenas
// are never set up, and malloc_trim walking them reads through a null
// pointer. The trim is then left out (the sanitizer keeps freed memory in
// its quarantine anyway).
#if defined(__SANITIZE_ADDRESS__)
#define CV_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_OWN_HEAP 1
#endif
#endif

#if defined(__GLIBC__) && !defined(CV_OWN_HEAP)
#include <malloc.h>
#endif

namespace cv::gui {

void give_back_free_memory() {
#if defined(__GLIBC__) && !defined(CV_OWN_HEAP)
    (void)malloc_trim(0);
#endif
}

std::atomic<std::size_t> &job_detail::running_count() {
    static std::atomic<std::size_t> count{0};
    return count;
}

std::size_t jobs_running() {
    return job_detail::running_count().load();
}

} // namespace cv::gui
