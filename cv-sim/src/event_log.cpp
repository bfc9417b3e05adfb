/*
 * Keeps a log of recent events within a limit on their number and one on their estimated memory.
 * Each push adds the event's footprint to a running total, then drops events from the front until
 * both limits hold or one event is left. Dropping moves first_ up, so the index of an event stays
 * the same for as long as it is held.
 */
#include "cv/sim/event_log.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "cv/base/check.hpp"
#include "records/event.hpp"

namespace cv::sim {

namespace {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsVariant : std::false_type {};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type {};

// What a value holds outside itself, walked through the records' field
// lists, so that a kind or command added later is counted without a change
// here.
template <class T> std::size_t outside(const T &v) {
    if constexpr (std::is_same_v<T, std::string>) {
        const char *self = reinterpret_cast<const char *>(&v);
        // A short string keeps its characters inside the object, where sizeof has counted them
        // already; a data pointer within the object's own bytes shows that case. Otherwise the
        // heap block is the capacity plus the terminator.
        const bool inline_text = v.data() >= self && v.data() < self + sizeof v;
        return inline_text ? 0 : v.capacity() + 1;
    } else if constexpr (IsOptional<T>::value) {
        return v ? outside(*v) : 0;
    } else if constexpr (IsVector<T>::value) {
        // Capacity rather than size, since reserved slots take memory too: room for 4 elements of
        // 32 bytes counts 128, even with one in use.
        std::size_t n = v.capacity() * sizeof(typename T::value_type);
        for (const auto &e : v)
            n += outside(e);
        return n;
    } else if constexpr (IsVariant<T>::value) {
        return std::visit([](const auto &alt) { return outside(alt); }, v);
    } else if constexpr (json::Described<T>) {
        return std::apply([&](const auto &...f) { return (std::size_t{0} + ... + outside(v.*(f.member))); },
                          json::Record<T>::fields);
    } else {
        // A type that no branch above handles stops the build instead of counting as zero.
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a member whose memory is not counted");
        return 0;
    }
}

} // namespace

std::size_t event_footprint(const SimEvent &e) { return sizeof(SimEvent) + outside(e.kind); }

// A limit of 0 is raised to 1.
EventLog::EventLog(std::size_t max_events, std::size_t max_bytes)
    : max_events_(std::max<std::size_t>(max_events, 1)), max_bytes_(std::max<std::size_t>(max_bytes, 1)) {}

void EventLog::push_back(SimEvent e) {
    bytes_ += event_footprint(e);
    held_.push_back(std::move(e));
    // The newest event stays even when it alone is over max_bytes_, so the log is never empty
    // after a push.
    while (held_.size() > 1 && (held_.size() > max_events_ || bytes_ > max_bytes_)) {
        // The footprint is measured again here and must equal what was added, so a held event must
        // not be changed.
        bytes_ -= event_footprint(held_.front());
        held_.pop_front();
        ++first_;
    }
}

const SimEvent &EventLog::operator[](u64 index) const {
    CV_CHECK(holds(index), "an event index outside the held part of the log");
    // With first_ at 5, index 7 reads held_[2].
    return held_[static_cast<std::size_t>(index - first_)];
}

const SimEvent &EventLog::front() const {
    CV_CHECK(!held_.empty(), "the front of an empty event log");
    return held_.front();
}

const SimEvent &EventLog::back() const {
    CV_CHECK(!held_.empty(), "the back of an empty event log");
    return held_.back();
}

} // namespace cv::sim
