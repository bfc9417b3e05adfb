#pragma once
// A table of texts that a record reader must refuse, each with its message.

#include <initializer_list>

#include <gtest/gtest.h>

#include "cv/json/codec.hpp"

namespace cv::test {

struct ErrorCase {
    const char *json;
    const char *error;
};

template <class T> void expect_read_errors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase &c : cases) {
        auto r = json::from_text<T>(c.json);
        ASSERT_FALSE(r.ok()) << c.json;
        EXPECT_EQ(r.error(), c.error) << c.json;
    }
}

} // namespace cv::test
