#pragma once
// Channels between the server's thread and the network threads: unbounded,
// many senders and one receiver. Receiving without waiting never blocks;
// a send fails once the receiver is gone, and a waiting receive ends once
// every sender is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace cv::server {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::function<void()> on_send; // the receiver's, see `Receiver::on_send`
};
} // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { acquire(); }
    Sender(const Sender &o) : state_(o.state_) { acquire(); }
    Sender(Sender &&o) noexcept : state_(std::move(o.state_)) {}
    Sender &operator=(Sender o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Sender() { release(); }

    // False when the receiver is gone; the value is dropped then.
    bool send(T value) const {
        if (!state_)
            return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive)
                return false;
            state_->queue.push_back(std::move(value));
            if (state_->on_send)
                state_->on_send();
        }
        state_->ready.notify_one();
        return true;
    }
    bool connected() const {
        if (!state_)
            return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }
    explicit operator bool() const { return state_ != nullptr; }

private:
    void acquire() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_)
            return;
        {
            std::lock_guard lock(state_->mutex);
            --state_->senders;
        }
        state_->ready.notify_all();
        state_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    Receiver(Receiver &&) noexcept = default;
    Receiver &operator=(Receiver &&o) noexcept {
        (void)close();
        state_ = std::move(o.state_);
        return *this;
    }
    ~Receiver() { (void)close(); }

    // The next value if one is queued; never waits.
    std::optional<T> try_recv() {
        if (!state_)
            return std::nullopt;
        std::lock_guard lock(state_->mutex);
        return pop();
    }
    // Waits for the next value; none once every sender is gone and the
    // queue is empty.
    std::optional<T> recv() {
        if (!state_)
            return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop();
    }
    // Waits until a value is queued, every sender is gone or `timeout` has
    // passed, without taking the value; true when one is queued.
    bool wait_for(std::chrono::milliseconds timeout) {
        if (!state_)
            return false;
        std::unique_lock lock(state_->mutex);
        return state_->ready.wait_for(lock, timeout,
                                      [&] { return !state_->queue.empty() || state_->senders == 0; }) &&
               !state_->queue.empty();
    }
    // `f` is called on the sender's thread after each value it queued, with
    // the channel locked (so never after `close`): to wake a receiver that
    // waits elsewhere, such as a window's event loop. It must not use the
    // channel.
    void on_send(std::function<void()> f) {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->on_send = std::move(f);
    }
    bool senders_gone() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }
    // Later sends fail; what was still queued is handed back.
    std::deque<T> close() {
        std::deque<T> dropped;
        if (!state_)
            return dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            state_->on_send = nullptr;
            dropped.swap(state_->queue);
        }
        state_.reset();
        return dropped;
    }

private:
    std::optional<T> pop() {
        if (state_->queue.empty())
            return std::nullopt;
        T v = std::move(state_->queue.front());
        state_->queue.pop_front();
        return v;
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

} // namespace cv::server
