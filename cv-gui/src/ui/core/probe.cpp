#include "ui/core/probe.hpp"

#include "cv/json/value.hpp"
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
    json::Array out;
    for (const ProbeEntry &e : entries) {
        json::Object o;
        o.push_back({json::Key("key"), json::Value(e.key)});
        o.push_back({json::Key("rect"),
                     json::Value(json::Array{json::Value(double(e.x)), json::Value(double(e.y)),
                                             json::Value(double(e.w)), json::Value(double(e.h))})});
        o.push_back({json::Key("state"), json::Value(e.state)});
        o.push_back({json::Key("value"), json::Value(e.value)});
        o.push_back({json::Key("tip"), json::Value(e.tip)});
        out.emplace_back(std::move(o));
    }
    return json::to_string(json::Value(std::move(out)), false) + "\n";
}

} // namespace cv::gui::ui
