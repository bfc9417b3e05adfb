/*
 * Checks that reading accepts regular files only, within a byte limit, and never hangs. read_file
 * reports one message that starts with the path, while read_regular_file gives the error number
 * and the bare reason. Directories, devices, FIFOs, missing files and a cancelled read each have
 * their own expected answer.
 */
#include "cv/base/read_file.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cv/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

using Folder = cv::test::TempDir;

TEST(ReadFile, RegularFilesOnlyUpToTheLimit) {
    Folder d;
    const fs::path plan = d.path() / "plan.cv-layout.json";
    std::ofstream(plan) << "12345";
    fs::create_directory(d.path() / "folder.json");
    struct Case {
        fs::path path;
        cv::FileLimit limit;
        std::string error; // empty: reads "12345"
    };
    // The limit is inclusive: the 5 bytes of plan pass a limit of 5 and fail one of 4. Where the
    // size is known beforehand the message states it; for /proc/self/status the excess shows only
    // while reading, so the message gives just the limit.
    const Case cases[] = {
        {plan, {}, ""},
        {plan, {5, "a test file"}, ""},
        {plan, {4, "a test file"}, plan.string() + ": 5 bytes, more than the 4 a test file may hold"},
        {d.path() / "folder.json", {}, (d.path() / "folder.json").string() + ": Is a directory"},
        {"/dev/zero", {}, "/dev/zero: not a regular file"},
        {d.path() / "none.json", {}, (d.path() / "none.json").string() + ": No such file or directory"},
        // The system would open plan.cv-layout.json.
        {plan.string() + "\0.html"s, {},
         plan.string() + "\\u0000.html: a file name cannot hold the control character U+0000"},
        // Files of /proc say they are empty and then give more.
        {"/proc/self/status", {10, "a test file"}, "/proc/self/status: more than the 10 bytes a test file may hold"},
    };
    for (const Case &c : cases) {
        auto r = cv::read_file(c.path, c.limit);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, "12345");
        } else {
            ASSERT_FALSE(r.ok()) << c.error;
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The reason comes without the path here, and err lets a caller tell a missing file from other
    // failures without comparing text.
    auto missing = cv::read_regular_file(d.path() / "none.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().err, ENOENT);
    EXPECT_EQ(missing.error().reason, "No such file or directory");

    // A read asked to stop gives up before its next block.
    std::stop_source stop;
    // The stop is requested before the read begins, so the outcome does not depend on timing. The
    // same file was read without error above, which leaves the stop as the only cause of failure.
    stop.request_stop();
    auto stopped = cv::read_regular_file(plan, {}, stop.get_token());
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().err, ECANCELED);
}

TEST(ReadFile, FifoWithoutWriterAnswersAtOnce) {
    Folder d;
    const fs::path fifo = d.path() / "x.cv-layout.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to read normally blocks until a writer comes, so the read runs on its own
    // thread where the test can time it. launch::async is needed: a deferred call would not start
    // before get().
    auto read = std::async(std::launch::async, [&] { return cv::read_file(fifo); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO waits for a writer";
        // A writer lets the blocked open go on, so that the test ends.
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails if nobody is reading, and then there is nothing to close.
        if (w >= 0)
            ::close(w);
    }
    auto r = read.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), fifo.string() + ": not a regular file");
}

} // namespace
