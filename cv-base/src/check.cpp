/*
 * Prints the place, condition and message of a failed internal check to stderr, then ends the
 * process with abort.
 */
#include "cv/base/check.hpp"

#include <cstdio>
#include <cstdlib>

namespace cv::detail {

void check_failed(const char *file, int line, const char *cond, std::string_view msg) {
    std::fprintf(stderr, "%s:%d: internal check failed: %s: %.*s\n", file, line, cond,
                 static_cast<int>(msg.size()), msg.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace cv::detail
