/*
 * Holds a loopback port or talks to the listener on it in JSON lines. Each request helper ends in
 * first_reply, which opens its own connection, says Hello before the request and closes on return;
 * lay_piece only reads the verdict out of the line that lay_piece_reply brings back.
 */
#include "harness/net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cv/json/parse.hpp"
#include "harness/gui_process.hpp"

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
    // When either call fails the socket is closed at once, so ok() holds only while the port is
    // being listened on.
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
        release();
}

void PortHolder::release() {
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second call, such as the destructor's, do nothing instead of closing a number since
    // reused.
    fd_ = -1;
}

std::unique_ptr<LineClient> connect_at_once(std::uint16_t port) {
    std::unique_ptr<LineClient> c;
    (void)wait_until([&] {
        // A refused client is replaced by a new one on the next try.
        c = std::make_unique<LineClient>(port);
        return c->ok();
    });
    return c;
}

std::string first_reply(std::uint16_t port, const std::string &role, const std::string &request,
                        std::string_view type) {
    LineClient c(port);
    c.send(R"({"type":"Hello","client":"t","version":1,"role":")" + role + R"("})");
    c.send(request);
    // Lines of other types are skipped, and the 10 s wait starts afresh with each line.
    while (auto l = c.line()) {
        auto v = json::parse(*l);
        if (v.ok() && v->find("type") && v->find("type")->as_string() == type)
            return *l;
    }
    return {};
}

std::string lay_piece_reply(std::uint16_t port, int x) {
    return first_reply(
        port, "editor",
        R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":)" +
            std::to_string(x) + R"(,"y":0},"heading":0}},"request_id":1})",
        "EditResult");
}

bool lay_piece(std::uint16_t port, int x) {
    return lay_piece_reply(port, x).find("\"ok\":true") != std::string::npos;
}

} // namespace cv::gui::test
