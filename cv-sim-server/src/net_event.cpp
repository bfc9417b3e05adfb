/*
 * Wraps a string channel whose two ends share a count of the bytes still waiting: send adds to it,
 * written takes off, and close takes off what was left and marks the end.
 */
#include "cv/server/net_event.hpp"

namespace cv::server {

bool LineSender::send(std::string line) const {
    // Taken before the move, and counted before sending so that the receiver cannot subtract
    // first.
    std::size_t n = line.size();
    if (state)
        state->queued.fetch_add(n);
    if (lines.send(std::move(line)))
        return true;
    if (state)
        state->queued.fetch_sub(n);
    return false;
}

void LineReceiver::written(std::size_t n) const {
    if (state)
        state->queued.fetch_sub(n);
}

void LineReceiver::close(bool timed_out) {
    for (const std::string &line : lines.close())
        written(line.size());
    if (state) {
        // Stored before ended, so a reader that sees ended also sees the reason.
        state->timed_out.store(timed_out);
        state->ended.store(true);
    }
}

std::pair<LineSender, LineReceiver> make_line_channel() {
    auto [tx, rx] = make_channel<std::string>();
    auto state = std::make_shared<LineState>();
    return {LineSender{std::move(tx), state}, LineReceiver{std::move(rx), state}};
}

} // namespace cv::server
