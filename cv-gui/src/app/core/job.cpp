#include "app/core/job.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cv::gui {

void give_back_free_memory() {
#if defined(__GLIBC__)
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
