#pragma once
// One always-on check for broken internal invariants. Bad input never reaches
// it: input errors are returned as `cv::Result` errors.

#include <string_view>

namespace cv::detail {
[[noreturn]] void check_failed(const char *file, int line, const char *cond, std::string_view msg);
}

#define CV_CHECK(cond, msg)                                                                        \
    do {                                                                                           \
        if (!(cond)) [[unlikely]]                                                                  \
            ::cv::detail::check_failed(__FILE__, __LINE__, #cond, (msg));                          \
    } while (0)
