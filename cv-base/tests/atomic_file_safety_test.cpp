// Replacing a file in a folder others can write to or that holds links:
// the temporary file cannot be redirected, links and permission bits stay,
// and what a killed save left behind is cleared.
#include "cv/base/atomic_file.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cv/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using cv::test::TempDir;

// A failed read stops the test program in value() instead of returning an empty text that a
// comparison could mistake for content.
std::string slurp(const fs::path &p) { return cv::read_file(p).value(); }

void put(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

void age(const fs::path &p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// The link sits at the very name atomic_temp_path gives for this process. Writing through it would
// overwrite the victim, and renaming it into place would leave the target a link; the checks below
// rule out both.
TEST(WriteAtomicSafety, LinkAtThePredictableNameIsNotFollowed) {
    TempDir d;
    auto target = d.path() / "layout.json";
    auto victim = d.path() / "victim";
    put(victim, "precious");
    fs::create_symlink(victim, cv::atomic_temp_path(target));
    ASSERT_TRUE(cv::write_atomic(target, "new").ok());
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(slurp(target), "new");
}

TEST(WriteAtomicSafety, ReplacedFileKeepsItsPermissionBits) {
    TempDir d;
    auto target = d.path() / "layout.json";
    put(target, "old");
    // 0600 is narrower than what a new file usually gets, so a mode that was not carried over to
    // the replacement would show.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(cv::write_atomic(target, "new").ok());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(slurp(target), "new");
}

TEST(WriteAtomicSafety, LinkTargetIsWrittenThroughAndStays) {
    TempDir d;
    fs::create_directory(d.path() / "real");
    auto real = d.path() / "real" / "plan.json";
    put(real, "old");
    auto link = d.path() / "plan.json";
    // The link text is relative and so counts from the folder of the link, not from the working
    // directory of the test.
    fs::create_symlink("real/plan.json", link);
    ASSERT_TRUE(cv::write_atomic(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
    // A dangling link gets its file.
    auto dangling = d.path() / "next.json";
    fs::create_symlink("real/next.json", dangling);
    ASSERT_TRUE(cv::write_atomic(dangling, "made").ok());
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(slurp(d.path() / "real" / "next.json"), "made");
}

// A left-over goes only if it belongs to this target, its process is gone and it is older than a
// minute. Each of the three files that must stay breaks just one of these conditions.
TEST(WriteAtomicSafety, LeftOversOfDeadSavesAreRemoved) {
    TempDir d;
    auto target = d.path() / "layout.json";
    // No process has an id this large (beyond the kernel's limit).
    const fs::path dead_old = d.path() / ".layout.json.999999999.tmp";
    // Temporary names come with or without a random part after the process id; both forms have to
    // be recognised.
    const fs::path dead_random = d.path() / ".layout.json.999999999.0123456789abcdef.tmp";
    const fs::path dead_fresh = d.path() / ".layout.json.999999998.tmp";
    // The parent outlives this test and is not the writer itself, so its id stands for another
    // save still under way.
    const fs::path alive = d.path() / (".layout.json." + std::to_string(::getppid()) + ".tmp");
    const fs::path other = d.path() / ".other.json.999999999.tmp";
    for (const fs::path &p : {dead_old, dead_random, dead_fresh, alive, other})
        put(p, "left over");
    // dead_fresh is left out and keeps its present time, which makes age the only thing that
    // spares it.
    for (const fs::path &p : {dead_old, dead_random, alive, other})
        age(p, std::chrono::seconds(120));
    ASSERT_TRUE(cv::write_atomic(target, "new").ok());
    EXPECT_FALSE(fs::exists(dead_old));
    EXPECT_FALSE(fs::exists(dead_random));
    EXPECT_TRUE(fs::exists(dead_fresh)) << "younger than a minute";
    EXPECT_TRUE(fs::exists(alive)) << "its process still runs";
    EXPECT_TRUE(fs::exists(other)) << "a temporary file of another target";
}

TEST(WriteAtomicSafety, LeftOverLinkIsNotFollowedWhenRemoved) {
    TempDir d;
    auto target = d.path() / "layout.json";
    auto victim = d.path() / "victim";
    put(victim, "precious");
    // The name has the form of a dead process's left-over, so the clean-up may come across it; the
    // file the link points to must keep its content whatever becomes of the link.
    const fs::path planted = d.path() / ".layout.json.999999999.tmp";
    fs::create_symlink(victim, planted);
    ASSERT_TRUE(cv::write_atomic(target, "new").ok());
    EXPECT_EQ(slurp(victim), "precious");
}

} // namespace
