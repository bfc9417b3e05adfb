#include "cv/protocol/server_msg.hpp"

#include "cv/protocol/codecs.hpp"

namespace cv::protocol {

std::string ServerMsg::to_line() const {
    json::Writer w(false);
    w.reserve(128);
    json::write(w, kind);
    std::string line = w.take();
    line.push_back('\n');
    return line;
}

} // namespace cv::protocol
