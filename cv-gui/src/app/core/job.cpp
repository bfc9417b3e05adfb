/*
 * Holds the one atomic count shared by all `Job` types, read through `jobs_running`, and on Linux
 * names a job's thread.
 */
#include "app/core/job.hpp"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace cv::gui {

std::atomic<std::size_t> &job_detail::running_count() {
    static std::atomic<std::size_t> count{0};
    return count;
}

void job_detail::name_thread() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "cv-job");
#endif
}

std::size_t jobs_running() {
    return job_detail::running_count().load();
}

} // namespace cv::gui
