/*
 * One background thread polls the listening socket and the open connections, cuts what arrives
 * into lines and sends back what the handler returns for each. Handler calls therefore never
 * overlap, but they run outside the test's own thread, so state they share with the test needs its
 * own protection. The recorded lines are guarded by a mutex and read as a copy.
 */
#pragma once
// A scripted simulator server on a loopback port: it records every line a
// client sends and answers each by a handler the test gives.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cv::mcp::test {

// What the server does with one received line.
struct Reply {
    std::vector<std::string> lines; // sent back, each followed by a line feed
    bool close = false;             // then the connection is closed
};

class ScriptedServer {
public:
    // `handler(connection number from 0, line)`.
    using Handler = std::function<Reply(int, const std::string &)>;

    explicit ScriptedServer(Handler h) : handler_(std::move(h)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the system picks a free one, which `getsockname` reads back below.
        // The socket already listens when the constructor returns, so a client may connect at
        // once.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        // The thread notices the flag after its current round, where `poll` waits at most 20 ms.
        // It is joined before the socket closes because it still uses it.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // (connection, line) of every line received, in order.
    std::vector<std::pair<int, std::string>> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int connections() const { return accepted_.load(); }

private:
    struct Conn {
        int fd;
        int index;
        std::string buf;
    };
    void run() {
        std::vector<Conn> conns;
        while (!stop_) {
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (auto &c : conns)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    conns.push_back({c, accepted_++, {}});
            }
            // Entry i belongs to `conns[i - 1]`, as entry 0 is the listening socket. A connection
            // accepted just above has no entry yet and waits for the next round.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                Conn &c = conns[i - 1];
                char b[65536];
                ssize_t n = ::recv(c.fd, b, sizeof b, 0);
                bool closed = n <= 0;
                if (n > 0)
                    c.buf.append(b, static_cast<std::size_t>(n));
                std::size_t nl;
                while (!closed && (nl = c.buf.find('\n')) != std::string::npos) {
                    std::string line = c.buf.substr(0, nl);
                    c.buf.erase(0, nl + 1);
                    {
                        // Recorded before the handler runs, so a client that has its answer finds
                        // its line in `received()`. The lock is released first, which lets the
                        // handler call `received()` itself.
                        std::lock_guard lock(mutex_);
                        received_.emplace_back(c.index, line);
                    }
                    Reply r = handler_(c.index, line);
                    for (const auto &l : r.lines) {
                        std::string s = l + "\n";
                        (void)!::send(c.fd, s.data(), s.size(), MSG_NOSIGNAL);
                    }
                    if (r.close)
                        closed = true;
                }
                if (closed) {
                    ::close(c.fd);
                    // Only marked here and erased after the loop, since erasing at once would
                    // shift the indices of the connections still to come.
                    c.fd = -1;
                }
            }
            std::erase_if(conns, [](const Conn &c) { return c.fd < 0; });
        }
        for (auto &c : conns)
            ::close(c.fd);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<int, std::string>> received_;
};

} // namespace cv::mcp::test
