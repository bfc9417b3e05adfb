/*
 * Merges simulator events and server lines into one list ordered by time, kept from call to call
 * so that only new items are worded. `entries` first checks that its cursors still fit the log,
 * the language and the filter, then appends; when a new item belongs above something already
 * listed, it starts over through `restart`. `sources_` runs parallel to `entries_`, so both must
 * grow and shrink together. `safety_events` has cursors of its own and shares only `follows` with
 * the list.
 */
#include "app/run/run_log.hpp"

#include <algorithm>

#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/i18n/language.hpp"

namespace cv::gui {

// The event before the cursor must still be held and equal the remembered copy. Comparing the
// event catches another log that came to lie at the same address, which the pointer test alone
// would miss. A cursor at 0 has read nothing and fits any log.
bool RunLog::follows(const sim::EventLog &events, const std::optional<sim::SimEvent> &last,
                     std::uint64_t next) const {
    if (next == 0)
        return true;
    return last && events.holds(next - 1) && events[next - 1] == *last;
}

// Leaves the list empty, so `extend` must run afterwards. The line cursor starts at
// `dropped_lines` because earlier lines are no longer in the deque.
void RunLog::restart(const sim::EventLog &events, std::uint64_t dropped_lines, bool safety_only) {
    entries_.clear();
    sources_.clear();
    language_ = i18n::language().index();
    safety_only_ = safety_only;
    log_ = &events;
    next_event_ = 0;
    lines_dropped_ = next_line_ = dropped_lines;
    last_event_.reset();
    last_event_ms_.reset();
    trailing_line_ms_.reset();
    last_line_ms_.reset();
    ++rebuilds_;
}

const std::vector<RunLogEntry> &RunLog::entries(const sim::EventLog &events,
                                                const std::deque<server::LogEntry> &lines,
                                                std::uint64_t dropped_lines, bool safety_only) {
    const std::uint64_t line_end = dropped_lines + lines.size();
    const bool fresh = language_ != i18n::language().index() || safety_only != safety_only_ ||
                       &events != log_ || dropped_lines != lines_dropped_ || line_end < next_line_ ||
                       events.size() < next_event_ || !follows(events, last_event_, next_event_);
    // The server's lines (connections, clients) are no safety events: the
    // filter leaves them out with the other events.
    const auto extend = [&](bool check) {
        const auto lines_until = [&](std::optional<std::uint64_t> t_ms) {
            for (; next_line_ < line_end; ++next_line_) {
                const server::LogEntry &line = lines[static_cast<std::size_t>(next_line_ - lines_dropped_)];
                if (t_ms && line.sim_time_ms > *t_ms)
                    break;
                if (safety_only_)
                    continue;
                // A line sorts before every event of its time or later.
                if (check && ((last_event_ms_ && line.sim_time_ms <= *last_event_ms_) ||
                              (last_line_ms_ && line.sim_time_ms < *last_line_ms_)))
                    return false;
                entries_.push_back(
                    {run_line_label(line, log_line_text(line)), RunLogEntry::Tone::Dim});
                sources_.push_back(kLine);
                last_line_ms_ = trailing_line_ms_ = line.sim_time_ms;
            }
            return true;
        };
        // Indices run over all events ever logged: with 1000 logged and 600 held, listing starts
        // at 1000 - 400 = 600.
        const std::uint64_t start = events.size() - std::min<std::uint64_t>(events.held(), kRunLogEvents);
        next_event_ = std::max(next_event_, start);
        const std::uint64_t before = next_event_;
        for (; next_event_ < events.size(); ++next_event_) {
            const sim::SimEvent &e = events[next_event_];
            // An event at 500 ms belongs above a line already listed at 700 ms, so the list must
            // be rebuilt. Equal times pass, since the line goes first anyway.
            if (check && ((last_event_ms_ && e.t_ms < *last_event_ms_) ||
                          (!safety_only_ && trailing_line_ms_ && e.t_ms < *trailing_line_ms_)))
                return false;
            if (!lines_until(e.t_ms))
                return false;
            last_event_ms_ = e.t_ms;
            trailing_line_ms_.reset();
            const bool fault = sim::is_fault(e);
            if (safety_only_ && !fault)
                continue;
            entries_.push_back({run_log_label(e.t_ms, event_text(e.kind)),
                                fault ? RunLogEntry::Tone::Danger : RunLogEntry::Tone::Normal});
            sources_.push_back(next_event_);
        }
        if (next_event_ != before)
            last_event_ = events[next_event_ - 1];
        if (!lines_until(std::nullopt))
            return false;
        // The events out of the newest `kRunLogEvents` leave; the lines
        // before them stay, as the whole list lists them.
        std::size_t keep = 0, i = 0;
        // Moves the lines forward over the expired events: sources {line, 4, line, 7} with `start`
        // 6 become {line, line, 7}.
        for (; i < sources_.size() && (sources_[i] == kLine || sources_[i] < start); ++i)
            if (sources_[i] == kLine) {
                // Avoids moving a string onto itself, which could lose its text.
                if (keep != i)
                    entries_[keep] = std::move(entries_[i]);
                sources_[keep++] = kLine;
            }
        if (keep != i) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(keep),
                           entries_.begin() + static_cast<std::ptrdiff_t>(i));
            sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(keep),
                           sources_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return true;
    };
    // A failed `extend(true)` may have appended some entries already; `restart` clears them.
    // Without `check` nothing returns false, so the second pass always completes.
    if (fresh || !extend(true)) {
        restart(events, dropped_lines, safety_only);
        (void)extend(false);
    }
    return entries_;
}

std::size_t RunLog::safety_events(const sim::EventLog &events) {
    if (&events != counted_log_ || events.size() < counted_to_ ||
        !follows(events, counted_last_, counted_to_)) {
        faults_.clear();
        counted_log_ = &events;
        counted_to_ = events.first();
    }
    // Events let go before they were counted are skipped, as they can no longer be read.
    counted_to_ = std::max<std::uint64_t>(counted_to_, events.first());
    if (counted_to_ < events.size()) {
        for (; counted_to_ < events.size(); ++counted_to_)
            if (sim::is_fault(events[counted_to_]))
                faults_.push_back(counted_to_);
        counted_last_ = events.back();
    }
    while (!faults_.empty() && faults_.front() < events.first())
        faults_.pop_front();
    return faults_.size();
}

} // namespace cv::gui
