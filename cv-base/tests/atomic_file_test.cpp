/*
 * Exercises whole-file replacement through write_atomic, replace_file and the piecewise
 * AtomicFile. The tests share one pattern: save into a fresh folder, then check the target's
 * content and that no .tmp file remains. Failures are provoked by bad names, missing folders, a
 * directory in the target's place and a file size limit, and what stood at the target before must
 * survive them.
 */
#include "cv/base/atomic_file.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cv/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using cv::test::TempDir;

std::string slurp(const fs::path &p) { return cv::read_file(p).value(); }

// Looks at this folder only, not below it. Names with a leading dot are listed too, and
// .own-h0.json.1.tmp has the extension .tmp, so the hidden temporary files are found.
bool has_tmp_files(const fs::path &dir) {
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp")
            return true;
    return false;
}

TEST(WriteAtomic, CreatesAndReplaces) {
    TempDir d;
    auto target = d.path() / "own-h0.json";
    ASSERT_TRUE(cv::write_atomic(target, "first").ok());
    EXPECT_EQ(slurp(target), "first");
    ASSERT_TRUE(cv::write_atomic(target, "second").ok());
    EXPECT_EQ(slurp(target), "second");
    EXPECT_FALSE(has_tmp_files(d.path()));
}

TEST(WriteAtomic, TempNameIsHiddenAndEndsInTmp) {
    auto tmp = cv::atomic_temp_path("/x/own-h0.json");
    // The temporary file lies in the target's own folder, which keeps the final rename within one
    // file system; the process id keeps two programs saving the same target apart.
    EXPECT_EQ(tmp, fs::path("/x/.own-h0.json." + std::to_string(::getpid()) + ".tmp"));
}

TEST(WriteAtomic, PathWithoutFileNameFails) {
    TempDir d;
    // The last component names a folder, so there is no file name to derive a temporary name from.
    auto target = d.path() / "..";
    auto r = cv::write_atomic(target, "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), target.string() + " is not a file name");
    EXPECT_FALSE(cv::write_atomic("", "x").ok());
}

TEST(WriteAtomic, NameWithNulIsRefusedAndTheFileBeforeItStays) {
    TempDir d;
    auto layout = d.path() / "demo.cv-layout.json";
    ASSERT_TRUE(cv::write_atomic(layout, "layout").ok());
    // The length 6 is given because a plain literal would end at its leading NUL. System calls end
    // a path there as well, so without the refusal the report would land on demo.cv-layout.json,
    // which is why that file is checked afterwards.
    auto r = cv::write_atomic(layout.string() + std::string("\0.html", 6), "report");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), layout.string() + "\\u0000.html: a file name cannot hold the control character U+0000");
    EXPECT_EQ(slurp(layout), "layout");
    EXPECT_FALSE(has_tmp_files(d.path()));
}

TEST(WriteAtomic, TrailingSeparatorsNameTheFile) {
    TempDir d;
    ASSERT_TRUE(cv::write_atomic(d.path().string() + "/plan.json//", "x").ok());
    EXPECT_EQ(slurp(d.path() / "plan.json"), "x");
    // Once the separators are taken off, nothing is left to name a file.
    EXPECT_FALSE(cv::write_atomic("/", "x").ok());
    auto missing = cv::write_atomic(d.path() / "no-folder" / "plan.json", "x");
    ASSERT_FALSE(missing.ok());
    // A missing parent folder is an error and is not created on the way.
    EXPECT_FALSE(fs::exists(d.path() / "no-folder"));
}

TEST(WriteAtomic, EmptyAndShorterContent) {
    TempDir d;
    auto target = d.path() / "station.cv-layout.json";
    ASSERT_TRUE(cv::write_atomic(target, "a long first content").ok());
    // Empty content is a valid save, and nothing of the longer text may remain behind it.
    ASSERT_TRUE(cv::write_atomic(target, "").ok());
    EXPECT_EQ(slurp(target), "");
    EXPECT_FALSE(has_tmp_files(d.path()));
}

TEST(WriteAtomic, StaleTempOfOtherProcessDoesNotDisturb) {
    TempDir d;
    auto target = d.path() / "own-h0.json";
    // The name carries process id 1 where a writer puts its own, as if another process had stopped
    // in the middle of a save.
    std::ofstream(d.path() / ".own-h0.json.1.tmp") << "stale";
    ASSERT_TRUE(cv::write_atomic(target, "new").ok());
    EXPECT_EQ(slurp(target), "new");
}

TEST(WriteAtomic, FailedRenameKeepsTargetAndRemovesTemp) {
    TempDir d;
    // A non-empty directory cannot be replaced by a file.
    auto target = d.path() / "kits";
    fs::create_directory(target);
    std::ofstream(target / "keep") << "x";
    auto r = cv::write_atomic(target, "data");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_FALSE(has_tmp_files(d.path()));
}

TEST(WriteAtomic, FailedWriteKeepsOldFile) {
    TempDir d;
    auto target = d.path() / "layout.json";
    ASSERT_TRUE(cv::write_atomic(target, "old contents").ok());
    // In a child with a file size limit a large write fails as on a full disk.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process that exceeds the limit. Ignored, it lets the write
        // fail with an error that write_atomic can report and clean up after.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is set in the child only, since it would otherwise hit every later test. 4096
        // is far below the 100000 bytes written, so the failure can come after part of the data is
        // out.
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child answers through its exit code, 0 for the expected failure. _exit runs no
        // destructors, so the child's copy of TempDir does not delete the folder the parent still
        // checks.
        auto r = cv::write_atomic(target, std::string(100000, 'x'));
        ::_exit(r.ok() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(slurp(target), "old contents");
    EXPECT_FALSE(has_tmp_files(d.path()));
}

// The unflushed replacement shares the write's steps but not its ending: a
// temporary left behind or the mode lost would show there.
TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporary) {
    TempDir d;
    auto target = d.path() / "probe.json";
    ASSERT_TRUE(cv::replace_file(target, "{\"frame\":1}").ok());
    // Sets a mode of its own between the two replacements, so that the second has something to
    // carry over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(cv::replace_file(target, "{\"frame\":2}").ok());
    EXPECT_EQ(slurp(target), "{\"frame\":2}");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(has_tmp_files(d.path()));
    EXPECT_FALSE(cv::replace_file(d.path() / "no-folder" / "probe.json", "x").ok());
}

TEST(AtomicFile, PiecesReplaceTheTargetOnlyOnCommit) {
    TempDir d;
    auto target = d.path() / "log.jsonl";
    ASSERT_TRUE(cv::write_atomic(target, "old").ok());
    {
        auto f = cv::AtomicFile::create(target);
        ASSERT_TRUE(f.ok()) << f.error();
        ASSERT_TRUE(f->write("a\n").ok());
        // An empty piece succeeds and adds nothing.
        ASSERT_TRUE(f->write("").ok());
        ASSERT_TRUE(f->write("b\n").ok());
        // Until the commit the pieces are in the temporary file alone, and readers of the target
        // still get the old content.
        EXPECT_EQ(slurp(target), "old");
        ASSERT_TRUE(f->commit().ok());
    }
    EXPECT_EQ(slurp(target), "a\nb\n");
    EXPECT_FALSE(has_tmp_files(d.path()));

    // Dropped before its commit: the target stays, the temporary file goes.
    {
        auto f = cv::AtomicFile::create(target);
        ASSERT_TRUE(f.ok()) << f.error();
        ASSERT_TRUE(f->write("lost").ok());
        // Shows that a temporary file did exist, so its absence after the block is the work of the
        // destructor.
        EXPECT_TRUE(has_tmp_files(d.path()));
    }
    EXPECT_EQ(slurp(target), "a\nb\n");
    EXPECT_FALSE(has_tmp_files(d.path()));

    // Both bad paths are reported by create itself, before a piece is written.
    auto nowhere = cv::AtomicFile::create(d.path() / "missing" / "log.jsonl");
    EXPECT_FALSE(nowhere.ok());
    auto no_name = cv::AtomicFile::create(d.path() / "..");
    ASSERT_FALSE(no_name.ok());
    EXPECT_EQ(no_name.error(), (d.path() / "..").string() + " is not a file name");
}

} // namespace
