#include "app/core/thread_priority.hpp"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace cv::gui {

void lower_thread_priority() {
#if defined(__linux__)
    // On Linux a nice level belongs to the thread, named by its tid.
    const auto tid = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return;
    (void)setpriority(PRIO_PROCESS, tid, std::min(nice + 10, 19));
#endif
}

} // namespace cv::gui
