#pragma once
// The real `cv-sim` program run as a user runs it: arguments, a working
// folder, standard output and error captured, the exit status.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cv/testing/temp_dir.hpp"

namespace cv::program::test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using cv::test::TempDir;

// A started program; its output goes to files in `dir`.
class Process {
public:
    // Each process has output files of its own: a reader must never see
    // the output of the one before. With `netns`, the program runs in that
    // network namespace (a name from `ip netns`).
    // `program` is another build of it.
    Process(const std::vector<std::string> &args, const fs::path &dir, const std::string &netns = "",
            const std::string &program = CV_SIM_PROGRAM)
        : out_(dir / (".stdout." + std::to_string(++count()))), err_(dir / (".stderr." + std::to_string(count()))) {
        std::ofstream(out_).flush();
        std::ofstream(err_).flush();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(127);
            if (!netns.empty()) {
                int ns = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
                if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                    ::_exit(127);
            }
            int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char *> cargs;
            for (std::string &a : argv)
                cargs.push_back(a.data());
            cargs.push_back(nullptr);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::execv(cargs[0], cargs.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // The exit status (128 + signal after a signal).
    int wait() {
        if (!status_) {
            int st = 0;
            ::waitpid(pid_, &st, 0);
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return *status_;
    }
    // Still running after `ms`.
    bool running_after(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }
    // Waits up to 20 s for standard error to match; the first group.
    std::optional<std::string> wait_for_err(const std::regex &re) {
        for (int i = 0; i < 1000; ++i) {
            std::smatch m;
            std::string e = err();
            if (std::regex_search(e, m, re))
                return m.size() > 1 ? m[1].str() : m[0].str();
            if (!running_after(20))
                return std::nullopt;
        }
        return std::nullopt;
    }

private:
    static int &count() {
        static int n = 0;
        return n;
    }
    pid_t pid_ = -1;
    std::optional<int> status_;
    fs::path out_, err_;
};

struct Ran {
    int status = 0;
    std::string out, err;
};

// Runs the program to its end.
inline Ran run(const std::vector<std::string> &args, const fs::path &dir,
               const std::string &program = CV_SIM_PROGRAM) {
    Process p(args, dir, "", program);
    int st = p.wait();
    return {st, p.out(), p.err()};
}

} // namespace cv::program::test
