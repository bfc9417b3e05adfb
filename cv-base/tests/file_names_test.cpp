#include "cv/base/file_names.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(FileNames, ControlCharactersAreEscapedInMessages) {
    // The s suffix keeps the bytes after a NUL. C2 85 is a single character, U+0085, and becomes
    // one escape, while the undecodable byte FF passes through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"plan.cv-layout.json", "plan.cv-layout.json"},
        {"demo.cv-layout.json\0.html"s, "demo.cv-layout.json\\u0000.html"},
        {"a\nb\tc", "a\\u000ab\\u0009c"},
        {"del\x7f", "del\\u007f"},
        {"next\xc2\x85line", "next\\u0085line"}, // U+0085, a C1 control
        {"Gr\xc3\xbcn \xe2\x86\x92 \xff", "Gr\xc3\xbcn \xe2\x86\x92 \xff"}, // text and a stray byte stay
    };
    for (const auto &[name, text] : cases)
        EXPECT_EQ(cv::path_text(name), text) << text;
}

TEST(FileNames, OutputNamesRefuseEveryControlCharacterOpeningOnlyNul) {
    struct Case {
        std::string name;
        const char *output_error; // nullptr: accepted
        // False for NUL alone: a path handed to the system ends there and would name another file.
        // Other control characters can occur in existing files, which must stay readable.
        bool openable;
    };
    const Case cases[] = {
        {"report.html", nullptr, true},
        {"sub/R\xc3\xa9sum\xc3\xa9 1.html", nullptr, true},
        {"demo.cv-layout.json\0.html"s,
         "demo.cv-layout.json\\u0000.html: a file name cannot hold the control character U+0000", false},
        {"two\nlines.html", "two\\u000alines.html: a file name cannot hold the control character U+000A", true},
        {"esc\x1b[0m.html", "esc\\u001b[0m.html: a file name cannot hold the control character U+001B", true},
        {"c1\xc2\x9b.html", "c1\\u009b.html: a file name cannot hold the control character U+009B", true},
    };
    for (const Case &c : cases) {
        cv::Status out = cv::check_output_name(c.name);
        if (c.output_error) {
            ASSERT_FALSE(out.ok()) << c.output_error;
            EXPECT_EQ(out.error(), c.output_error);
        } else {
            EXPECT_TRUE(out.ok()) << out.error();
        }
        EXPECT_EQ(cv::check_openable(c.name).ok(), c.openable) << cv::path_text(c.name);
        // unopenable_reason has to agree with check_openable: it holds a reason exactly when the
        // other fails.
        EXPECT_EQ(!cv::unopenable_reason(c.name), c.openable) << cv::path_text(c.name);
    }
}

} // namespace
