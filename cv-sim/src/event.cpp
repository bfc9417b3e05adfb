#include "cv/sim/event.hpp"

#include "cv/sim/codecs.hpp"

namespace cv::sim {

std::string event_line(const SimEvent &e) {
    return json::to_text(e, false);
}

std::string event_kind_text(const EventKind &k) {
    return json::to_text(k, false);
}

} // namespace cv::sim
