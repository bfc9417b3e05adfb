#include "cv/base/unicode_case.hpp"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(UnicodeCase, FullLowerCaseMapping) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"BR 218", "br 218"},
        {"ÄÖÜ Straße", "äöü straße"},
        {"ΟΔΟΣ ΣΑ", "οδο\u03c2 \u03c3α"}, // final sigma only at a word's end
        {"\u0130", "i\u0307"}, // dotted capital I: two code points
        {"ǅ", "ǆ"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lower_unicode(c.in), c.out) << c.in;
}

TEST(UnicodeCase, InvalidUtf8BecomesReplacement) {
    EXPECT_EQ(lower_unicode("A\xff"), "a\xef\xbf\xbd");
}

} // namespace
} // namespace cv
