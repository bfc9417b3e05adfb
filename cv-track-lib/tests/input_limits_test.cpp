// The bounds on what the user's library folders and expressions may hand
// the program: special files, oversized files, megabyte expressions.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/expression.hpp"
#include "cv/tracklib/kits.hpp"
#include "cv/tracklib/library.hpp"

namespace {

namespace fs = std::filesystem;
using cv::tracklib::Library;

// 8 shifted left by 20 is 8388608, the figure quoted in the expected message. It must stay equal
// to the limit the library applies.
constexpr std::size_t kCap = std::size_t{8} << 20; // bytes of one library file

using cv::test::TempDir;

TEST(LibraryFolders, SpecialAndOversizedFilesBecomeMessages) {
    TempDir d;
    const fs::path extra = d.path() / "extra";
    fs::create_directories(extra);
    // Opening a FIFO that has no writer blocks, so the file's type has to be found out before it
    // is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((extra / "a-fifo.json").c_str(), 0600), 0);
    {
        // The inner block closes the stream, so the full size of one byte over the limit is on
        // disk before the folder is read.
        std::ofstream big(extra / "b-big.json", std::ios::binary);
        big << std::string(kCap + 1, ' ');
    }
    auto [lib, msgs] = Library::build_from(Library::parse_builtin(), extra, std::nullopt);
    ASSERT_EQ(msgs.size(), 2u) << ::testing::PrintToString(msgs);
    EXPECT_EQ(msgs[0], (extra / "a-fifo.json").string() + ": not a regular file");
    EXPECT_EQ(msgs[1], (extra / "b-big.json").string() + ": 8388609 bytes, more than the 8388608 a "
                                                          "library file may hold");
    // Neither file stops the build: the built-in systems are still there, with nothing added.
    EXPECT_EQ(lib.systems().size(), Library::parse_builtin().size());
}

TEST(LibraryFolders, FifoAmongKitFilesIsSkipped) {
    TempDir d;
    fs::create_directories(d.path() / "kits");
    ASSERT_EQ(::mkfifo((d.path() / "kits" / "pipe.json").c_str(), 0600), 0);
    cv::tracklib::KitCatalogue cat({}, {}, d.path());
    // Unlike the library folder, the kit list gives no message here: the pipe is just absent from
    // it.
    EXPECT_TRUE(cat.user_kit_files().empty());
}

TEST(ExpressionLimits, LongExpressionIsQuotedInPart) {
    // One unbroken name of 100000 characters makes both quoted pieces too long. The expression is
    // cut at `kMaxQuotedExpression` and the name at 1000, each cut marked with an ellipsis, so the
    // message stays short.
    const std::string tail(100000, 'x');
    auto r = cv::tracklib::params::evaluate("1 + " + tail, {});
    ASSERT_FALSE(r.ok());
    const std::string head = ("1 + " + tail).substr(0, cv::tracklib::params::kMaxQuotedExpression);
    EXPECT_EQ(r.error(), head + "…: ( after " + tail.substr(0, 1000) + "…");
}

} // namespace
