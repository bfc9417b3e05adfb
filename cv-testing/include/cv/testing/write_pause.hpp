#pragma once
// Another program's write landing while a real program is writing a file:
// the folder is watched (inotify) for the temporary file that the program
// makes to replace the file (".<name>.<pid>.…tmp", as `write_atomic` names
// it), and once it appears the program is stopped (SIGSTOP) while the test
// acts, then let go on. The program is stopped within microseconds of
// creating its temporary file, while the bytes still go to it; whether its
// write was still on is checked, never assumed: the temporary file is
// still there only before the rename that ends the write.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "cv/testing/proc_text.hpp"

namespace cv::test {

class WritePause {
  public:
    // Watches the folder of `file` for process `pid`'s replacement of it.
    // Made before the write is asked for.
    WritePause(std::filesystem::path file, long pid)
        : file_(std::move(file)),
          prefix_("." + file_.filename().string() + "." + std::to_string(pid) + "."), pid_(pid) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const std::filesystem::path dir = file_.parent_path().empty() ? "." : file_.parent_path();
        if (fd_ >= 0)
            (void)::inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
    }
    ~WritePause() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WritePause(const WritePause &) = delete;
    WritePause &operator=(const WritePause &) = delete;

    // Waits up to `deadline` for the temporary file, stops the program,
    // runs `meanwhile` when the write is still on, and lets the program go
    // on. True when `meanwhile` ran.
    bool during_write(const std::function<void()> &meanwhile,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            alignas(inotify_event) char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const std::string name = e->len ? std::string(e->name) : std::string();
                if (!name.starts_with(prefix_))
                    continue;
                ::kill(static_cast<pid_t>(pid_), SIGSTOP);
                wait_stopped();
                std::error_code ec;
                const bool on = std::filesystem::exists(file_.parent_path() / name, ec);
                if (on)
                    meanwhile();
                ::kill(static_cast<pid_t>(pid_), SIGCONT);
                return on;
            }
        }
        return false;
    }

  private:
    // A signal is delivered at the program's next turn on a processor:
    // until /proc says it is stopped, it may still be writing.
    void wait_stopped() const {
        const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
        for (int i = 0; i < 20000; ++i) {
            const std::string text = proc_text(stat);
            const auto close = text.rfind(')');
            if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'T' ||
                text[close + 2] == 't')
                return;
            ::usleep(50);
        }
    }

    std::filesystem::path file_;
    std::string prefix_;
    long pid_;
    int fd_ = -1;
};

} // namespace cv::test
