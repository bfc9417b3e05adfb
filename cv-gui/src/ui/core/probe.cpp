#include "ui/core/probe.hpp"

#include <cmath>

#include "cv/json/write.hpp"

namespace cv::gui::ui {

void Probe::begin_frame() {
    entries.clear();
    places_.clear();
    painter.clear();
}

void Probe::log(ProbeEntry e) {
    // A key shown twice in a frame keeps its first place and takes the
    // later state: the widget drawn over the first.
    const auto [at, fresh] = places_.try_emplace(e.key, entries.size());
    if (!fresh) {
        entries[at->second] = std::move(e);
        return;
    }
    entries.push_back(std::move(e));
}

const ProbeEntry *Probe::find(std::string_view key) const {
    const auto at = places_.find(std::string(key));
    return at == places_.end() ? nullptr : &entries[at->second];
}

bool Probe::has_state(std::string_view key, std::string_view state) const {
    const ProbeEntry *e = find(key);
    if (!e)
        return false;
    std::string_view s = e->state;
    while (!s.empty()) {
        std::size_t comma = s.find(',');
        if (s.substr(0, comma) == state)
            return true;
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return false;
}

std::string Probe::to_json() const {
    // Written straight into the text, as the compact writer writes the tree
    // of these entries: a plan of loose pieces end to end logs ten thousand
    // labels a frame, and building and freeing that tree each frame cost
    // more than the text itself.
    std::string out;
    out.reserve(64 + 96 * entries.size());
    out += '[';
    auto number = [&](float f) {
        const double d = f;
        if (std::isfinite(d))
            json::append_number(out, d);
        else
            out += "null";
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ProbeEntry &e = entries[i];
        out += i == 0 ? "{\"key\":" : ",{\"key\":";
        json::append_string(out, e.key);
        out += ",\"rect\":[";
        number(e.x);
        out += ',';
        number(e.y);
        out += ',';
        number(e.w);
        out += ',';
        number(e.h);
        out += "],\"state\":";
        json::append_string(out, e.state);
        out += ",\"value\":";
        json::append_string(out, e.value);
        out += ",\"tip\":";
        json::append_string(out, e.tip);
        out += '}';
    }
    out += "]\n";
    return out;
}

} // namespace cv::gui::ui
