#pragma once
// The simulator's event log as its readers see it. Every event gets an
// index, 0 for the first event ever logged, that never changes. Only the
// latest events are held: at most kMaxHeldEvents of them, taking at most
// kMaxHeldBytes together (each event's own size and the texts and lists it
// carries). Older events are let go, oldest first, so that a long run or a
// client flooding commands cannot grow the process without bound. Readers
// keep cursors in indices; one whose events were let go before it read
// them resumes at `first()`.

#include <cstddef>
#include <deque>

#include "cv/base/types.hpp"
#include "cv/sim/event.hpp"

namespace cv::sim {

inline constexpr std::size_t kMaxHeldEvents = 1'000'000;
inline constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

// The memory an event takes while it is held: its own size and what its
// texts and lists hold outside it.
std::size_t event_footprint(const SimEvent &e);

class EventLog {
public:
    using const_iterator = std::deque<SimEvent>::const_iterator;

    EventLog() = default;
    // Tighter bounds, for tests; each is at least 1, and the latest event
    // is always held.
    EventLog(std::size_t max_events, std::size_t max_bytes);

    void push_back(SimEvent e);

    // The number of events ever logged: the index the next one gets.
    u64 size() const { return first_ + held_.size(); }
    bool empty() const { return size() == 0; }
    // The index of the oldest event held; this many were let go before it.
    u64 first() const { return first_; }
    bool holds(u64 index) const { return index >= first_ && index < size(); }
    // The event of that index, which must be held.
    const SimEvent &operator[](u64 index) const;

    // The held events, oldest first.
    const_iterator begin() const { return held_.begin(); }
    const_iterator end() const { return held_.end(); }
    std::size_t held() const { return held_.size(); }
    std::size_t held_bytes() const { return bytes_; }
    const SimEvent &front() const;
    const SimEvent &back() const;

    // The same indices and held events; the bounds are not compared.
    bool operator==(const EventLog &o) const { return first_ == o.first_ && held_ == o.held_; }

private:
    std::deque<SimEvent> held_;
    u64 first_ = 0;
    std::size_t bytes_ = 0;
    std::size_t max_events_ = kMaxHeldEvents;
    std::size_t max_bytes_ = kMaxHeldBytes;
};

} // namespace cv::sim
