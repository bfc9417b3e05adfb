#pragma once
// A client socket on the loopback interface that speaks in lines, as the
// server's peers do: bytes out, whole lines in.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::test {

class LineSocket {
public:
    // `receive_buffer` (bytes) makes a client that reads slowly fill up
    // quickly; 0 keeps the system's size.
    explicit LineSocket(std::uint16_t port, const std::string &host = "127.0.0.1", int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~LineSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LineSocket(const LineSocket &) = delete;
    LineSocket &operator=(const LineSocket &) = delete;

    // Connected.
    bool ok() const { return ok_; }
    // All of `bytes`; false once the peer no longer takes them.
    bool send(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool send_line(std::string_view line) { return send(std::string(line) + "\n"); }
    void close_write() { ::shutdown(fd_, SHUT_WR); }

    // The next line without its line feed, waiting up to `wait` for it;
    // none at the end of the stream or when the wait is over. A wait of 0
    // still takes what has already come.
    std::optional<std::string> line(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            if (eof_)
                return std::nullopt;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count() > 0 ? left.count() : 0)) == 1) {
                char b[65536];
                ssize_t n = ::recv(fd_, b, sizeof b, 0);
                if (n <= 0)
                    eof_ = true;
                else
                    buf_.append(b, static_cast<std::size_t>(n));
            } else if (left.count() <= 0) {
                return std::nullopt;
            }
        }
    }
    // Reads lines, each within `wait`, until none comes; whether the peer
    // had closed the connection by then.
    bool at_eof(std::chrono::milliseconds wait) {
        while (line(wait))
            ;
        return eof_;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    bool eof_ = false;
    std::string buf_;
};

} // namespace cv::test
