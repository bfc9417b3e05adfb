#pragma once
// Running one edit command through the frame with the built arms, as a
// session does, for the tests of the command arms.

#include <string>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::test {

inline Result<edit::EditOutcome> run(Layout &l, const edit::EditCommand &c,
                                     const tracklib::Library &lib = library()) {
    static const edit::Extensions ext;
    return edit::apply_command(l, lib, ext, c);
}

// The command fails with `message` before it changes anything.
inline void expect_refused(Layout l, const edit::EditCommand &c, const std::string &message,
                           const tracklib::Library &lib = library()) {
    const Layout before = l;
    auto out = run(l, c, lib);
    ASSERT_FALSE(out.ok()) << c.op_name();
    EXPECT_EQ(out.error(), message) << c.op_name();
    EXPECT_EQ(l, before) << c.op_name();
}

inline void expect_label(const Result<edit::EditOutcome> &out, const std::string &label, const std::string &key) {
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, label);
    EXPECT_EQ(out->key, key);
}

} // namespace cv::test
