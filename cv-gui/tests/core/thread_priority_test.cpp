// Work nobody waits for (a job: the ground's build) runs behind the
// window's thread; the threads whose work a client's answer waits for, and
// the window's own, keep its level.

#include "app/core/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/job.hpp"
#include "app_fixture.hpp"

namespace cv::gui::test {
namespace {

int nice_of(pid_t tid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// This process's threads by name, the last one of each name.
std::map<std::string, pid_t> threads_by_name() {
    std::map<std::string, pid_t> out;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        out[name] = static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return out;
}

TEST_F(AppTest, JobsRunBehindTheWindowsThreadAndAnswersWorkBesideIt) {
    const int frame_nice = nice_of(gettid());
    const int behind = std::min(frame_nice + 10, 19);
    start();
    // The workers name themselves once they run.
    const char *const names[] = {"cv-checks", "cv-sim-build", "cv-query"};
    auto all_named = [&](const std::map<std::string, pid_t> &t) {
        return std::all_of(std::begin(names), std::end(names), [&](const char *n) { return t.count(n) != 0; });
    };
    std::map<std::string, pid_t> threads = threads_by_name();
    for (int tries = 0; tries < 2000 && !all_named(threads); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threads = threads_by_name();
    }
    for (const char *name : names) {
        ASSERT_TRUE(threads.count(name)) << name;
        EXPECT_EQ(nice_of(threads.at(name)), frame_nice) << name;
    }
    int job_nice = frame_nice;
    std::string job_name;
    Job<Status> job(
        "looking", [&] {
            job_nice = nice_of(gettid());
            std::ifstream in("/proc/thread-self/comm");
            std::getline(in, job_name);
            return Status{};
        },
        nullptr);
    job.wait();
    EXPECT_EQ(job_nice, behind);
    // Named apart from the window's thread, whose name it would inherit.
    EXPECT_EQ(job_name, "cv-job");
    EXPECT_EQ(nice_of(gettid()), frame_nice);
}

} // namespace
} // namespace cv::gui::test
