#include "cv/base/file_lock.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cv/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using cv::FileWriteLock;
using cv::test::TempDir;

void put(const fs::path &p, const char *text) { std::ofstream(p, std::ios::binary) << text; }

// A second writer waits for the first, and gives up naming the file; so
// it does on a file not there yet, whose folder is what is locked.
TEST(FileWriteLock, AHeldLockKeepsTheNextWriterWaiting) {
    TempDir d;
    for (bool there : {true, false}) {
        SCOPED_TRACE(there ? "a file" : "no file yet");
        const fs::path plan = d.path() / (there ? "p.cv-layout.json" : "new.cv-layout.json");
        if (there)
            put(plan, "v1");
        auto first = FileWriteLock::take(plan);
        ASSERT_TRUE(first.ok()) << first.error();
        auto second = FileWriteLock::take(plan, 50ms);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error(), plan.string() + ": another program has been writing it for 0.05 s");
        first = cv::fail("let go");
        EXPECT_TRUE(FileWriteLock::take(plan, 50ms).ok());
    }
}

// A writer that waited while the file was replaced takes the lock of the
// file now there, which the next writer then waits for.
TEST(FileWriteLock, AWaitingWriterLocksTheFileThatReplacedTheOne) {
    TempDir d;
    const fs::path plan = d.path() / "p.cv-layout.json";
    put(plan, "v1");
    auto first = FileWriteLock::take(plan);
    ASSERT_TRUE(first.ok());
    std::atomic<int> state{0}; // 1: the waiter holds its lock; 2: it may let go
    std::thread waiter([&] {
        auto mine = FileWriteLock::take(plan);
        EXPECT_TRUE(mine.ok());
        state = 1;
        while (state != 2)
            std::this_thread::sleep_for(1ms);
    });
    std::this_thread::sleep_for(50ms);
    put(d.path() / "v2", "v2");
    fs::rename(d.path() / "v2", plan);
    first = cv::fail("let go");
    while (state != 1)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(FileWriteLock::take(plan, 50ms).ok());
    state = 2;
    waiter.join();
    EXPECT_TRUE(FileWriteLock::take(plan, 50ms).ok());
}

// A holder killed while it writes leaves nothing held.
TEST(FileWriteLock, AKilledHolderLeavesItFree) {
    TempDir d;
    const fs::path plan = d.path() / "p.cv-layout.json";
    put(plan, "v1");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = FileWriteLock::take(plan);
        (void)!::write(ready[1], held.ok() ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');
    EXPECT_FALSE(FileWriteLock::take(plan, 50ms).ok());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(FileWriteLock::take(plan, 50ms).ok());
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
