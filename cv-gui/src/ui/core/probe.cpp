#include "ui/core/probe.hpp"

#include <cmath>
#include <iterator>

#include "cv/json/write.hpp"

namespace cv::gui::ui {

void Probe::begin_frame() {
    if (run_at_ != kNoRun && run_end_ != kNoRun && run_end_ <= entries.size()) {
        run_.assign(
            std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(run_at_)),
            std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(run_end_)));
    } else if (run_at_ != kNoRun) {
        // The entries were changed from outside: the run is not to be trusted.
        run_signature_.reset();
    }
    run_at_ = run_end_ = kNoRun;
    entries.clear();
    places_.clear();
    painter.clear();
}

bool Probe::kept_run(std::uint64_t signature) {
    run_at_ = entries.size();
    run_end_ = kNoRun;
    if (run_signature_ == signature) {
        entries.insert(entries.end(), std::make_move_iterator(run_.begin()),
                       std::make_move_iterator(run_.end()));
        run_end_ = entries.size();
        return true;
    }
    // Kept only once the run is closed: a run left open is not kept.
    run_signature_.reset();
    pending_signature_ = signature;
    run_.clear();
    run_places_.clear();
    run_text_.clear();
    return false;
}

void Probe::end_run() {
    if (run_at_ == kNoRun || run_end_ != kNoRun)
        return;
    run_end_ = entries.size();
    run_signature_ = pending_signature_;
    // The run's keys move to its own table, at their places within it.
    for (std::size_t i = run_at_; i < run_end_; ++i) {
        auto node = places_.extract(entries[i].key);
        if (node.empty())
            continue;
        node.mapped() = i - run_at_;
        run_places_.insert(std::move(node));
    }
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
    const std::string k(key);
    if (const auto at = places_.find(k); at != places_.end())
        return &entries[at->second];
    if (run_at_ != kNoRun && run_end_ != kNoRun)
        if (const auto at = run_places_.find(k); at != run_places_.end())
            return &entries[run_at_ + at->second];
    return nullptr;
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

namespace {

void append_entry(std::string &out, const ProbeEntry &e) {
    auto number = [&](float f) {
        const double d = f;
        if (std::isfinite(d))
            json::append_number(out, d);
        else
            out += "null";
    };
    out += "{\"key\":";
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

} // namespace

std::string Probe::to_json() const {
    // Written straight into the text, as the compact writer writes the tree
    // of these entries: a plan of loose pieces end to end logs ten thousand
    // labels a frame, and building and freeing that tree each frame cost
    // more than the text itself. Those labels are a kept run, whose text
    // is written once while they stay.
    const bool run = run_at_ != kNoRun && run_end_ != kNoRun && run_end_ > run_at_;
    if (run && run_text_.empty()) {
        run_text_.reserve(96 * (run_end_ - run_at_));
        for (std::size_t i = run_at_; i < run_end_; ++i) {
            if (i != run_at_)
                run_text_ += ',';
            append_entry(run_text_, entries[i]);
        }
    }
    std::string out;
    out.reserve(64 + 96 * (entries.size() - (run ? run_end_ - run_at_ : 0)) +
                (run ? run_text_.size() : 0));
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != 0)
            out += ',';
        if (run && i == run_at_) {
            out += run_text_;
            i = run_end_ - 1;
            continue;
        }
        append_entry(out, entries[i]);
    }
    out += "]\n";
    return out;
}

} // namespace cv::gui::ui
