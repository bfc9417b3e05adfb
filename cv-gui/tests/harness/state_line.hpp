#pragma once
// The "state" answer a viewer of the editor's server is sent, made afresh
// as the frame's poll makes it, to hold a line kept or made elsewhere to.

#include <string>
#include <utility>

#include "app/app.hpp"
#include "cv/protocol/server_msg.hpp"

namespace cv::gui::test {

// In track mode no time runs. The line without its newline.
inline std::string fresh_state_line(App &a) {
    server::SimServer &srv = *a.sim_server;
    const bool was_running = std::exchange(srv.running, srv.running && a.run_mode);
    std::string l =
        protocol::ServerMsg(protocol::msg::QueryResult{"state", srv.query("state", std::nullopt, std::nullopt)})
            .to_line();
    srv.running = was_running;
    l.pop_back();
    return l;
}

} // namespace cv::gui::test
