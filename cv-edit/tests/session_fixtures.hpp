#pragma once
// Fake command arms for the frame, session and query tests, beside the
// shared builders of small layouts.

#include <string>

#include <gtest/gtest.h>

#include "cv/edit/outcome.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::test {

using cv::test::chain;
using cv::test::node;
using cv::test::straight;

// A fake arm: renames the layout, so every edit is a change that undo can show.
inline auto rename_to(std::string name) {
    return [name](Layout &l) -> Result<EditOutcome> {
        l.name = name;
        return EditOutcome::make("Rename " + name);
    };
}

inline json::Value args(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

} // namespace cv::edit::test
