#pragma once
// Loopback sockets for tests: a port held by someone else, and a client
// that speaks the server's lines.

#include <cstdint>
#include <optional>
#include <string>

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

class LineClient {
  public:
    explicit LineClient(std::uint16_t port);
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;
    bool ok() const { return ok_; }
    void send(const std::string &line);
    // A whole line when one has come, without waiting.
    std::optional<std::string> poll_line();
    // Waits up to `ms` for a line.
    std::optional<std::string> line(int ms = 10000);

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buf_;
};

} // namespace cv::gui::test
