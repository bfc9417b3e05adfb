#pragma once
// Loopback sockets for tests: a port held by someone else, and a client
// that speaks the server's lines.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cv/testing/line_socket.hpp"

namespace cv::gui::test {

// Listens on 127.0.0.1:<port> until released, as another program would.
class PortHolder {
  public:
    explicit PortHolder(std::uint16_t port);
    ~PortHolder() { release(); }
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;
    bool ok() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
};

class LineClient : public cv::test::LineSocket {
  public:
    explicit LineClient(std::uint16_t port) : LineSocket(port) {}
    void send(const std::string &line) { send_line(line); }
    // A whole line when one has come, without waiting.
    std::optional<std::string> poll_line() { return LineSocket::line(std::chrono::milliseconds(0)); }
    // Waits up to `ms` for a line.
    std::optional<std::string> line(int ms = 10000) { return LineSocket::line(std::chrono::milliseconds(ms)); }
};

// A client of the listener on `port` connected the moment it takes
// connections, as a client started beside the program is; one that is not
// connected (`ok()` false) when the listener never came.
std::unique_ptr<LineClient> connect_at_once(std::uint16_t port);

// The first reply of `type` to `request` from a client in `role` ("editor",
// "viewer", ...) of the listener on `port`, as text; "" when none came.
std::string first_reply(std::uint16_t port, const std::string &role, const std::string &request,
                        std::string_view type);

// One straight piece of C track laid at x (mm) on the editor's plan by an
// editor client of the listener on `port`; whether the edit was made.
bool lay_piece(std::uint16_t port, int x);
// The same edit's EditResult line ("" when none came): what the client
// was told.
std::string lay_piece_reply(std::uint16_t port, int x);

} // namespace cv::gui::test
