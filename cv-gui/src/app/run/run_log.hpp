#pragma once
// The run log's list kept between frames: the entries `run_log_list` gives,
// worded once per event and line and appended as the simulator and the
// server add to them, with the count of safety events held. A frame that
// brings nothing new words nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "app/run/run.hpp"

namespace cv::gui {

class RunLog {
  public:
    // The same entries as `run_log_list(events, lines, safety_only)`;
    // `dropped_lines` counts the lines let go before `lines.front()`
    // (`SimServer::log_dropped`). Worded anew from the start only when the
    // words or the filter changed, the log is another simulator's, lines
    // were let go, or what came would sort before what is listed.
    const std::vector<RunLogEntry> &entries(const sim::EventLog &events,
                                            const std::deque<server::LogEntry> &lines,
                                            std::uint64_t dropped_lines, bool safety_only);
    // `safety_event_count(events)`, counting each event once.
    std::size_t safety_events(const sim::EventLog &events);
    // How many times the list was worded from the start.
    std::uint64_t rebuilds() const { return rebuilds_; }

  private:
    static constexpr std::uint64_t kLine = UINT64_MAX;
    bool follows(const sim::EventLog &events, const std::optional<sim::SimEvent> &last,
                 std::uint64_t next) const;
    void restart(const sim::EventLog &events, std::uint64_t dropped_lines, bool safety_only);

    std::vector<RunLogEntry> entries_;
    std::vector<std::uint64_t> sources_; // per entry, its event's index, or kLine
    std::size_t language_ = SIZE_MAX;
    bool safety_only_ = false;
    const sim::EventLog *log_ = nullptr;
    std::uint64_t next_event_ = 0, lines_dropped_ = 0, next_line_ = 0; // lines by their place in all ever logged
    std::optional<sim::SimEvent> last_event_; // the event at next_event_ - 1
    // The times of the last event listed and of the last line listed after it.
    std::optional<std::uint64_t> last_event_ms_, trailing_line_ms_, last_line_ms_;
    std::uint64_t rebuilds_ = 0;

    // The safety count's own cursor: the indices of the faults among the held events.
    const sim::EventLog *counted_log_ = nullptr;
    std::uint64_t counted_to_ = 0;
    std::optional<sim::SimEvent> counted_last_;
    std::deque<std::uint64_t> faults_;
};

} // namespace cv::gui
