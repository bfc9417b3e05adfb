#include "app/core/job.hpp"

namespace cv::gui {

std::atomic<std::size_t> &job_detail::running_count() {
    static std::atomic<std::size_t> count{0};
    return count;
}

std::size_t jobs_running() {
    return job_detail::running_count().load();
}

} // namespace cv::gui
