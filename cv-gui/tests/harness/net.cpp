#include "harness/net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace cv::gui::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

PortHolder::PortHolder(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port may have served a listener of the test a moment ago, whose
    // connections linger in TIME_WAIT; a listening socket still holds it.
    const int on = 1;
    (void)::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(port);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
        release();
}

void PortHolder::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

LineClient::LineClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(port);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
}

LineClient::~LineClient() {
    ::close(fd_);
}

void LineClient::send(const std::string &line) {
    const std::string s = line + "\n";
    (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
}

std::optional<std::string> LineClient::poll_line() {
    for (;;) {
        if (auto nl = buf_.find('\n'); nl != std::string::npos) {
            std::string l = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            return l;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            return std::nullopt;
        char b[8192];
        const ssize_t n = ::recv(fd_, b, sizeof b, 0);
        if (n <= 0)
            return std::nullopt;
        buf_.append(b, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> LineClient::line(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (auto l = poll_line())
            return l;
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 20);
    }
}

} // namespace cv::gui::test
