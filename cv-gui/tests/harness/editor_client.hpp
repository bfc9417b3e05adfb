#pragma once
// One request to the App's own listener from an editor client on loopback,
// while the App's frame work runs: the first reply of a given type.

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "cv/json/parse.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {

// An empty value when no such reply came in time.
inline json::Value ask_editor(App &ed, const std::string &request, std::string_view type) {
    LineClient c(ed.sim_server->listen_addr->port);
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
    c.send(request);
    json::Value found;
    wait_until([&] {
        ed.logic();
        while (auto l = c.poll_line()) {
            auto v = json::parse(*l);
            if (v.ok() && v->find("type") && v->find("type")->as_string() == type) {
                found = *v;
                return true;
            }
        }
        return false;
    });
    return found;
}

} // namespace cv::gui::test
