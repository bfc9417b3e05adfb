#pragma once
// cv-mcp as a real child process (the test defines CV_MCP_EXE): the test
// writes JSON-RPC lines to its standard input and reads its standard
// output line by line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace cv::mcp::test {

class McpProcess {
public:
    explicit McpProcess(std::vector<std::string> args = {}, std::string exe = CV_MCP_EXE) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<std::string> argv_s{exe};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~McpProcess() {
        close_input();
        // Its input ended, it ends as an assistant's host lets it: with a
        // file open, its hold on the file goes with it and leaves no lock
        // file beside the file. One still busy after a few seconds is killed.
        for (int i = 0; i < 300 && pid_ > 0 && !exit_code_; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                ::usleep(10000);
        }
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    long pid() const { return pid_; }
    void send(const std::string &line) {
        std::string s = line + "\n";
        (void)!::write(in_, s.data(), s.size());
    }
    void send_raw(const std::string &bytes) { (void)!::write(in_, bytes.data(), bytes.size()); }
    void close_input() {
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
    }

    // The next output line, or none when none comes within `timeout`.
    std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char b[65536];
            ssize_t n = ::read(out_, b, sizeof b);
            if (n <= 0)
                return std::nullopt;
            buf_.append(b, static_cast<std::size_t>(n));
        }
    }
    // What is left of standard output once the program ended.
    std::string rest() {
        char b[65536];
        ssize_t n;
        while ((n = ::read(out_, b, sizeof b)) > 0)
            buf_.append(b, static_cast<std::size_t>(n));
        std::string s = std::move(buf_);
        buf_.clear();
        return s;
    }
    std::string stderr_text() {
        std::string s;
        char b[4096];
        ssize_t n;
        while ((n = ::read(err_, b, sizeof b)) > 0)
            s.append(b, static_cast<std::size_t>(n));
        return s;
    }
    // Standard error read until it holds `needle` or `timeout` passed.
    std::string stderr_until(const std::string &needle, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (err_buf_.find(needle) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{err_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char b[4096];
            ssize_t n = ::read(err_, b, sizeof b);
            if (n <= 0)
                break;
            err_buf_.append(b, static_cast<std::size_t>(n));
        }
        return err_buf_;
    }
    void terminate() {
        if (pid_ > 0 && !exit_code_)
            ::kill(pid_, SIGTERM);
    }
    int wait() {
        if (!exit_code_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *exit_code_;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string buf_;
    std::string err_buf_;
    std::optional<int> exit_code_;
};

// A port on 127.0.0.1 where nothing listens (bound, then let go).
inline int unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace cv::mcp::test
