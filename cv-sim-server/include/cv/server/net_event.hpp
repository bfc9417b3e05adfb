#pragma once
// What the network threads hand to the server, and the channel on which the
// server hands finished lines to one connection's writer.

#include <atomic>
#include <cstddef>
#include <memory>
#include <semaphore>
#include <string>
#include <variant>

#include "cv/base/types.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/server/channel.hpp"
#include "cv/server/peer.hpp"

namespace cv::server {

// What the server, a connection's writer and its reader share besides the
// lines themselves.
struct LineState {
    std::atomic<std::size_t> queued{0}; // bytes not yet written
    std::atomic<bool> ended{false};     // the writer is gone: the connection is closing
    std::atomic<bool> timed_out{false}; // it went because the client read nothing for 5 s
};

// Lines waiting for one connection's writer; the bytes queued are counted so
// that a client that does not read can be dropped.
struct LineSender {
    Sender<std::string> lines;
    std::shared_ptr<LineState> state;

    bool send(std::string line) const;
    std::size_t queued() const { return state ? state->queued.load() : 0; }
    bool writer_ended() const { return state && state->ended.load(); }
    bool writer_timed_out() const { return state && state->timed_out.load(); }
};
struct LineReceiver {
    Receiver<std::string> lines;
    std::shared_ptr<LineState> state;
    // Marks `n` bytes as written.
    void written(std::size_t n) const;
    // The writer's end: later sends fail, and the lines still queued are
    // dropped with their bytes.
    void close(bool timed_out);
};
std::pair<LineSender, LineReceiver> make_line_channel();

// Messages of one connection that the server has not handled yet, at most
// `kMaxUnhandled`: the reader takes a credit before it sends a message and
// the server gives it back when the message is handled, so a flooding
// client waits while others go on.
inline constexpr std::ptrdiff_t kMaxUnhandled = 256;
using Credits = std::counting_semaphore<kMaxUnhandled>;

// Gives its credit back when the message it travels with is dropped.
class Credit {
public:
    Credit() = default;
    explicit Credit(std::shared_ptr<Credits> c) : credits_(std::move(c)) {}
    Credit(Credit &&o) noexcept : credits_(std::move(o.credits_)) {}
    Credit &operator=(Credit &&o) noexcept {
        give_back();
        credits_ = std::move(o.credits_);
        return *this;
    }
    ~Credit() { give_back(); }

private:
    void give_back() {
        if (credits_)
            credits_->release();
        credits_.reset();
    }
    std::shared_ptr<Credits> credits_;
};

namespace net {
struct Connected {
    u64 id = 0;
    PeerAddr peer;
    LineSender tx;
};
struct Message {
    u64 id = 0;
    protocol::ClientMsg msg;
    std::shared_ptr<Credit> credit; // shared: events are copyable
};
struct ParseError {
    u64 id = 0;
    std::string text; // "cannot parse message: ..."
    std::shared_ptr<Credit> credit;
};
struct Disconnected {
    u64 id = 0;
};
} // namespace net

using NetEvent = std::variant<net::Connected, net::Message, net::ParseError, net::Disconnected>;
using EventSender = Sender<NetEvent>;
using EventReceiver = Receiver<NetEvent>;

} // namespace cv::server
