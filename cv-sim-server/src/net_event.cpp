#include "cv/server/net_event.hpp"

namespace cv::server {

bool LineSender::send(std::string line) const {
    std::size_t n = line.size();
    if (queued_bytes)
        queued_bytes->fetch_add(n);
    if (lines.send(std::move(line)))
        return true;
    if (queued_bytes)
        queued_bytes->fetch_sub(n);
    return false;
}

void LineReceiver::written(std::size_t n) const {
    if (queued_bytes)
        queued_bytes->fetch_sub(n);
}

std::pair<LineSender, LineReceiver> make_line_channel() {
    auto [tx, rx] = make_channel<std::string>();
    auto bytes = std::make_shared<std::atomic<std::size_t>>(0);
    return {LineSender{std::move(tx), bytes}, LineReceiver{std::move(rx), bytes}};
}

} // namespace cv::server
