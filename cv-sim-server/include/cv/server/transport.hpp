#pragma once
// Between the socket and the server's inbox: the framing of the incoming
// byte stream into lines, the threads of a connection, and the in-memory
// connection that server tests use in place of a socket.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/server/net_event.hpp"

namespace cv::server {

// A line may hold at most this many bytes, its line feed included.
inline constexpr std::size_t kMaxLineBytes = 4u << 20;
inline constexpr std::size_t kReadBuffer = 8192;

// Cuts a byte stream into lines: each up to and including its line feed,
// the last one possibly without.
class LineFramer {
public:
    enum class Next { line, more, too_long };
    void feed(std::string_view bytes);
    // The next whole line (line feed removed) in `out`, `more` when the
    // bytes so far end inside a line, `too_long` for a line past the limit.
    Next next(std::string &out);
    // At the end of the stream: the last line without line feed, if any.
    std::optional<std::string> rest();
    // Bytes held for the buffer, used or not.
    std::size_t reserved() const { return buf_.capacity(); }

private:
    std::string buf_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
};

// What one line becomes: nothing for a blank line, else a Message or a
// ParseError ("cannot parse message: ..."). The line must be UTF-8.
std::optional<NetEvent> line_event(u64 id, std::string_view line, std::shared_ptr<Credit> credit);

// The bodies of a connection's threads, on a socket's file descriptor
// (each closes its own). The reader stops once the writer has ended.
void read_loop(EventSender events, u64 id, int fd, std::shared_ptr<Credits> credits,
               std::shared_ptr<const LineState> writer);
void write_loop(LineReceiver lines, int fd);

// Sets up one accepted socket on a thread of its own, which becomes its
// reader `cv-read-<id>`: who holds the peer's socket, Connected to the
// server, then its writer `cv-write-<id>`; the caller goes on at once. A
// client from this computer whose socket another user account holds is
// marked so (`PeerAddr::other_account`), unless `open_to_other_accounts`.
// Fails only when no thread can be started (the socket is closed).
[[nodiscard]] Status spawn_connection(u64 id, int fd, const EventSender &events,
                                      bool open_to_other_accounts = false);

// The computer's name for the announcement: COMPUTERNAME when set, else
// the system's host name up to its first ".", else "this computer".
std::string host_name();

// A client connection without a socket, for tests of the server: lines go
// through the same framing and decoding into the server's inbox, and what
// the server queues for the client is read back line by line.
class MemoryClient {
public:
    MemoryClient(EventSender inbox, u64 id, const PeerAddr &peer);
    ~MemoryClient();
    MemoryClient(const MemoryClient &) = delete;
    MemoryClient &operator=(const MemoryClient &) = delete;

    u64 id() const { return id_; }
    // The bytes as a socket would deliver them (several lines, or part of one).
    void send(std::string_view bytes);
    // The peer closes: its last line without line feed, then Disconnected.
    void close();
    // The next line the server queued (without its line feed), if any.
    std::optional<std::string> next_line();
    // Whether the server dropped its end of the line channel.
    bool closed_by_server() const { return lines_.lines.senders_gone(); }

private:
    EventSender inbox_;
    u64 id_;
    LineReceiver lines_;
    LineFramer framer_;
    std::shared_ptr<Credits> credits_;
    bool open_ = true;
};

} // namespace cv::server
