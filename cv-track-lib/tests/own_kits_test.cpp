// Own kits changed by several processes at once, refused adds that must
// change no file, and model files served only when they are what they
// claim to be.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cv/base/atomic_file.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/kits.hpp"

namespace {

namespace fs = std::filesystem;
using cv::tracklib::Kit;
using cv::tracklib::KitCatalogue;
using cv::tracklib::KitFile;

using cv::test::TempDir;

void put(const fs::path &p, const std::string &text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

Kit small_kit(std::string part_no) {
    Kit k;
    k.part_no = std::move(part_no);
    k.name = "Schuppen";
    k.size_mm = {10, 20, 30};
    return k;
}

// The part numbers run from 0-0 to 3-24 without a repeat, so an add lost between processes shows
// as fewer than 100 kits at the end.
TEST(OwnKits, AddsFromSeveralProcessesAreAllKept) {
    TempDir dir;
    constexpr int kProcesses = 4, kAdds = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child builds its own catalogue after the fork, so the catalogues have nothing in
        // common but the directory.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            KitCatalogue cat({}, {}, dir.path());
            // Counts the refused adds and becomes the exit status; at most 25, it fits the eight
            // bits that waitpid reports. _exit ends the child without running destructors, so the
            // child's copy of dir does not run its own while other processes still use the
            // directory.
            int failed = 0;
            for (int i = 0; i < kAdds; ++i)
                failed += !cat.add_own_kit(small_kit(std::to_string(p) + "-" + std::to_string(i)),
                                           "GLB").ok();
            ::_exit(failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto own = KitFile::from_json(cv::read_file(dir.path() / "kits" / "own-h0.json").value());
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(own->kits.size(), static_cast<std::size_t>(kProcesses * kAdds));
}

TEST(OwnKits, RefusedAddLeavesTheModelAlone) {
    TempDir dir;
    KitCatalogue cat({}, {}, dir.path());
    ASSERT_TRUE(cat.add_own_kit(small_kit("p"), "OLD").ok());
    Kit bad = small_kit("p");
    bad.made_for = std::numeric_limits<double>::infinity();
    auto added = cat.add_own_kit(bad, "NEW");
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error(),
              "kit file Own: kit p is made for scale inf, which is not a finite number");
    EXPECT_EQ(cv::read_file(dir.path() / "kits" / "own" / "p.glb").value(), "OLD");

    // The kit is fine this time, and the existing kit file is what fails to parse; the model must
    // still keep its old bytes.
    put(dir.path() / "kits" / "own-h0.json", "not a kit file");
    EXPECT_FALSE(cat.add_own_kit(small_kit("p"), "NEWER").ok());
    EXPECT_EQ(cv::read_file(dir.path() / "kits" / "own" / "p.glb").value(), "OLD");
}

TEST(OwnKits, ModelsAreRegularGlbFilesReachedWithoutLinks) {
    TempDir dir;
    const fs::path kits = dir.path() / "kits";
    put(kits / "mine" / "m.glb", "MINE");
    put(kits / "mine" / "notes.txt", "text");
    put(dir.path() / "secret.glb", "SECRET");
    fs::create_symlink(dir.path() / "secret.glb", kits / "mine" / "link.glb");
    // Here the last component is a regular file and the link is a directory on the way to it, so
    // checking the final file alone would let up/secret.glb through.
    fs::create_directory_symlink(dir.path(), kits / "up");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((kits / "mine" / "fifo.glb").c_str(), 0600), 0);
    fs::create_directory(kits / "mine" / "dir.glb");
    KitCatalogue cat({}, {}, dir.path());
    EXPECT_EQ(cat.model_bytes("mine/m.glb"), "MINE");
    for (const char *name :
         {"mine/notes.txt", "mine/link.glb", "up/secret.glb", "mine/fifo.glb", "mine/dir.glb"})
        EXPECT_FALSE(cat.model_bytes(name)) << name;
}

} // namespace
