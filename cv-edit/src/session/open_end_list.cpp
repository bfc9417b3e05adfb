#include "session/open_end_list.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "checks/track_shape.hpp"
#include "cv/base/check.hpp"
#include "cv/edit/routines.hpp"
#include "cv/json/kept.hpp"
#include "cv/layout/end_key.hpp"
#include "cv/layout/join.hpp"
#include "open_end_index.hpp"
#include "piece_tally.hpp"
#include "session/report.hpp"

namespace cv::edit::detail {

namespace {

constexpr std::size_t kNoEdge = static_cast<std::size_t>(-1);

// Few asked ends are looked for by a scan; many through a table.
constexpr std::size_t kScannedAsks = 8;

} // namespace

std::vector<OpenEndPlace> open_end_places(const Layout &l, std::vector<std::size_t> *edges) {
    std::vector<OpenEndPlace> out;
    auto nodes = open_end_nodes(l);
    OpenEndIndex index(l, nodes);
    for (const auto &node : nodes) {
        auto end = index.open_end_at(node);
        if (!end)
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        const auto node_no = static_cast<std::size_t>(index.end_node(*end) - l.nodes.data());
        if (edges)
            edges->push_back(static_cast<std::size_t>(index.end_edge(*end) - l.edges.data()));
        out.push_back({std::move(*end), node_no, pose->heading});
    }
    return out;
}

json::Array entries_of(const std::vector<OpenEndPlace> &places, json::ArrayView entries,
                       const std::vector<EdgeEnd> &asked) {
    json::Array out;
    if (asked.empty())
        return out;
    auto first_of = [&](const EdgeEnd &e) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < places.size(); ++i)
            if (places[i].end == e)
                return i;
        return std::nullopt;
    };
    std::unordered_map<EndKey, std::size_t, EndKeyHash> first;
    if (asked.size() > kScannedAsks)
        for (std::size_t i = 0; i < places.size(); ++i)
            first.try_emplace(EndKey{places[i].end.edge, places[i].end.end}, i);
    for (const EdgeEnd &e : asked) {
        std::optional<std::size_t> at;
        if (asked.size() > kScannedAsks) {
            if (auto it = first.find(EndKey{e.edge, e.end}); it != first.end())
                at = it->second;
        } else {
            at = first_of(e);
        }
        if (at)
            out.push_back(entries[*at]);
    }
    return out;
}

struct OpenEndList::State {
    std::optional<TrackShape> shape; // of the layout the places were found on
    std::vector<OpenEndPlace> places;
    std::vector<std::size_t> edge_of; // per place, the edge its heading is taken from
    std::size_t pieces = 0;
    PieceTally tally; // makes `pieces` from the edges an edit changed
    // Per place, what its entry was written from, and the entry: a parsed
    // value, which copies share. The list of entries is a shared root too,
    // which each report holds without a copy.
    struct Written {
        Vec3 pos;
        double heading = 0;
        bool same(const Vec3 &p, double h) const { return pos.x == p.x && pos.y == p.y && pos.z == p.z && heading == h; }
    };
    std::vector<Written> written;
    json::Value entries;
    // The list's compact text, which the list keeps: each reply copies it
    // whole rather than the entries' texts one by one from all over the
    // heap. Per place, where its entry's text starts in it.
    std::string text, scratch;
    std::vector<std::size_t> starts;

    void refresh(const Layout &l);
    void spell_all(const json::Array &list);
    void respell(const json::Array &list, const std::vector<std::size_t> &changed);
    void find_all(const Layout &l);
    void turn_again(const Layout &l, const std::vector<std::size_t> &changed_edges);
};

namespace {

// Kept with its compact text, which each reply that lists the entry copies.
json::Value shared_entry(const EdgeEnd &end, const Vec3 &pos, double heading) {
    json::Value kept = json::kept_compact(open_end_entry(end, pos, heading));
    CV_CHECK(!json::kept_text(kept).empty(), "an open end's entry keeps its text");
    return kept;
}

} // namespace

// The places found afresh; the entries of ends that were listed before,
// written from the same place and heading, are kept.
void OpenEndList::State::find_all(const Layout &l) {
    std::vector<OpenEndPlace> old_places = std::move(places);
    std::vector<Written> old_written = std::move(written);
    const json::Value old_list = std::move(entries);
    const json::ArrayView old_entries = old_list.is_array() ? old_list.as_array() : json::ArrayView{};
    edge_of.clear();
    places = open_end_places(l, &edge_of);
    pieces = tally.count(l);
    std::unordered_map<EndKey, std::size_t, EndKeyHash> before;
    before.reserve(old_places.size());
    for (std::size_t i = 0; i < old_places.size(); ++i)
        before.try_emplace(EndKey{old_places[i].end.edge, old_places[i].end.end}, i);
    written.clear();
    written.reserve(places.size());
    json::Array list;
    list.reserve(places.size());
    for (const OpenEndPlace &p : places) {
        const Vec3 &pos = l.nodes[p.node].pos;
        auto it = before.find(EndKey{p.end.edge, p.end.end});
        if (it != before.end() && old_written[it->second].same(pos, p.heading))
            list.push_back(old_entries[it->second]);
        else
            list.push_back(shared_entry(p.end, pos, p.heading));
        written.push_back({pos, p.heading});
    }
    spell_all(list);
    entries = json::shared_with_text(json::Value(std::move(list)), text);
}

void OpenEndList::State::spell_all(const json::Array &list) {
    text.clear();
    starts.clear();
    starts.reserve(list.size());
    text += '[';
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (k > 0)
            text += ',';
        starts.push_back(text.size());
        text += json::kept_text(list[k]);
    }
    text += ']';
}

// The entries at `changed` (ascending) written anew in the text; the runs
// between them are copied as they stand.
void OpenEndList::State::respell(const json::Array &list, const std::vector<std::size_t> &changed) {
    const std::size_t n = starts.size();
    auto end_of = [&](std::size_t k) { return k + 1 < n ? starts[k + 1] - 1 : text.size() - 1; };
    scratch.clear();
    scratch.reserve(text.size() + 256);
    std::ptrdiff_t delta = 0;
    std::size_t from = 0, next = 0;
    auto shift = [&](std::size_t to) {
        for (; next < to; ++next)
            starts[next] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts[next]) + delta);
    };
    for (std::size_t k : changed) {
        shift(k);
        const std::size_t start = starts[k], end = end_of(k);
        scratch.append(text, from, start - from);
        const std::string_view entry = json::kept_text(list[k]);
        starts[k] = scratch.size();
        scratch += entry;
        delta += static_cast<std::ptrdiff_t>(entry.size()) - static_cast<std::ptrdiff_t>(end - start);
        from = end;
        next = k + 1;
    }
    shift(n);
    scratch.append(text, from);
    text.swap(scratch);
}

// The same ends on the same edges: the headings of the edges whose course
// changed are worked out again.
void OpenEndList::State::turn_again(const Layout &l, const std::vector<std::size_t> &changed_edges) {
    if (changed_edges.empty())
        return;
    std::vector<char> changed(l.edges.size(), 0);
    for (std::size_t i : changed_edges)
        changed[i] = 1;
    for (std::size_t k = 0; k < places.size(); ++k)
        if (edge_of[k] != kNoEdge && edge_of[k] < changed.size() && changed[edge_of[k]])
            places[k].heading = OpenEndIndex::heading_out(l.edges[edge_of[k]], places[k].end.end);
}

void OpenEndList::State::refresh(const Layout &l) {
    if (!shape) {
        shape = TrackShape::of(l);
        find_all(l);
        return;
    }
    const TrackShape::Changes changes = shape->take_changes(l);
    if (!changes.same_track) {
        find_all(l);
        return;
    }
    turn_again(l, changes.edges);
    // The nodes' places: a height is no part of the shape, and a move
    // changes nodes beyond the edges' own. A list that a report still holds
    // is copied before the first change; else it is changed where it is.
    json::Array *list = nullptr;
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const OpenEndPlace &p = places[k];
        const Vec3 &pos = l.nodes[p.node].pos;
        if (written[k].same(pos, p.heading))
            continue;
        if (!list)
            list = &entries.as_array();
        (*list)[k] = shared_entry(p.end, pos, p.heading);
        written[k] = {pos, p.heading};
        changed.push_back(k);
    }
    if (list) {
        respell(*list, changed);
        entries = json::shared_with_text(std::move(entries), text);
    }
}

OpenEndList::OpenEndList() = default;
OpenEndList::~OpenEndList() = default;

OpenEndList::Report OpenEndList::report(const Layout &l, const std::vector<EdgeEnd> &new_ends) const {
    std::lock_guard lock(mutex_);
    if (!state_)
        state_ = std::make_unique<State>();
    state_->refresh(l);
    Report r;
    const json::Value &entries = state_->entries;
    r.open_ends = entries;
    r.new_ends = entries_of(state_->places, entries.as_array(), new_ends);
    r.pieces = state_->pieces;
    return r;
}

} // namespace cv::edit::detail
