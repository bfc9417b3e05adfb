#include "app/core/plan_facts.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/core/editor.hpp"
#include "app/core/job.hpp"
#include "app/inspector/inspect.hpp"
#include "app/palette/palette.hpp"
#include "app/palette/palette_state.hpp"
#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/systems_used.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

// The first record with each id of `ids`, at that id's number there; null
// for an id no record has. The list is read until every id is found.
template <class R> std::vector<const R *> first_of_each(const std::vector<R> &records, const IdMap &ids) {
    std::vector<const R *> out(ids.size(), nullptr);
    std::size_t left = out.size();
    for (const R &r : records) {
        if (left == 0)
            break;
        if (auto k = ids.find(r.id); k && !out[*k]) {
            out[*k] = &r;
            --left;
        }
    }
    return out;
}

// Where the gaps' ends lie: the first edge with each end's id and the first
// node with the id of that edge's end, as `end_pose` finds them. A plan has
// few gaps but many edges, so only the ids asked for are tabled and the
// lists are read once each, not tabled whole on every edit.
class EndPlaces {
  public:
    EndPlaces(const Layout &l, const std::vector<NearGap> &gaps) {
        IdMap wanted;
        wanted.reserve(2 * gaps.size());
        for (const NearGap &g : gaps)
            for (const EdgeEnd *end : {&g.first, &g.second})
                wanted.emplace(end->edge, wanted.size());
        const std::vector<const Edge *> edge = first_of_each(l.edges, wanted);
        IdMap nodes;
        nodes.reserve(2 * gaps.size());
        for (const NearGap &g : gaps)
            for (const EdgeEnd *end : {&g.first, &g.second})
                if (const Edge *e = edge[*wanted.find(end->edge)])
                    nodes.emplace(e->node_at(end->end), nodes.size());
        const std::vector<const Node *> node = first_of_each(l.nodes, nodes);
        for (const NearGap &g : gaps) {
            auto place = [&](const EdgeEnd &end) -> std::optional<Vec2> {
                const Edge *e = edge[*wanted.find(end.edge)];
                if (!e)
                    return std::nullopt;
                const Node *n = node[*nodes.find(e->node_at(end.end))];
                if (!n)
                    return std::nullopt;
                return Vec2{n->pos.x, n->pos.y};
            };
            places_.emplace_back(place(g.first), place(g.second));
        }
    }
    // The places of the ends of the `i`th gap.
    const std::pair<std::optional<Vec2>, std::optional<Vec2>> &of(std::size_t i) const {
        return places_[i];
    }

  private:
    std::vector<std::pair<std::optional<Vec2>, std::optional<Vec2>>> places_;
};

} // namespace

std::vector<std::string> plan_systems(const Layout &l, const tracklib::Library &lib) {
    auto systems = edit::systems_used(l, lib);
    if (systems.empty())
        systems.emplace_back(kDefaultSystem);
    return systems;
}

PlanFacts::PieceFacts PlanFacts::find(const Layout &l, const tracklib::Library &lib) {
    PieceFacts out;
    (void)take_inputs(out.inputs, l);
    out.systems = systems_of(out.inputs, lib);
    out.part_numbers = part_numbers_of(out.inputs);
    out.piece_count = inspect::plan_piece_count(l);
    return out;
}

void PlanFacts::adopt(PieceFacts found, const Editor &ed) {
    if (found.revision != ed.core_state().layout_revision)
        return;
    key_ = Key{&ed.layout(), &ed.edit_session().library(), found.revision};
    inputs_ = std::move(found.inputs);
    systems_ = std::move(found.systems);
    part_numbers_ = std::move(found.part_numbers);
    piece_count_ = found.piece_count;
}

void PlanFacts::adopt(ReportedPieces reported, const Editor &ed) {
    if (reported.revision != ed.core_state().layout_revision)
        return;
    follow(ed);
    piece_count_ = reported.pieces;
}

PlanFacts::FoundGaps PlanFacts::find_gaps(const Layout &l) {
    FoundGaps out;
    (void)out.tracker.update(l);
    return out;
}

void PlanFacts::adopt(FoundGaps found, const Editor &ed) {
    free_off_frame(std::exchange(gap_tracker_, std::move(found.tracker)));
    // The serial is the new tracker's own: it says nothing against the
    // last one's, so the marks are made again either way.
    gaps_found_ = false;
    gap_marks_made_ = false;
    gaps_key_.reset();
    if (found.revision != ed.core_state().layout_revision)
        return;
    gaps_key_ = Key{&ed.layout(), &ed.edit_session().library(), found.revision};
    gaps_found_ = true;
    gap_serial_ = gap_tracker_.serial();
}

namespace {

// Brings `kept` to `list` where the two differ: in the one run between the
// entries equal at the front and at the back (a delete, its undo, a piece
// added), so that the entries after a delete are not assigned again one by
// one. `gone` is told of each entry taken out, `came` of each put in.
template <class Kept, class List, class Same, class Make, class Gone, class Came>
bool follow_run(std::vector<Kept> &kept, const List &list, Same same, Make make, Gone gone, Came came) {
    const std::size_t no = kept.size(), nn = list.size(), common = std::min(no, nn);
    std::size_t at = 0, back = 0;
    while (at < common && same(kept[at], list[at]))
        ++at;
    while (at + back < common && same(kept[no - 1 - back], list[nn - 1 - back]))
        ++back;
    const std::size_t from = no - back - at, to = nn - back - at;
    if (from == 0 && to == 0)
        return false;
    const auto first = kept.begin() + static_cast<std::ptrdiff_t>(at);
    for (auto k = first; k != first + static_cast<std::ptrdiff_t>(from); ++k)
        gone(*k);
    // In place where the run keeps its length (a piece's part changed):
    // the kept texts are reused.
    const std::size_t both = std::min(from, to);
    for (std::size_t i = 0; i < both; ++i) {
        kept[at + i] = make(list[at + i]);
        came(kept[at + i]);
    }
    if (from > both) {
        kept.erase(first + static_cast<std::ptrdiff_t>(both), first + static_cast<std::ptrdiff_t>(from));
    } else if (to > both) {
        std::vector<Kept> put;
        put.reserve(to - both);
        for (std::size_t i = at + both; i < at + to; ++i) {
            put.push_back(make(list[i]));
            came(put.back());
        }
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at + both), std::make_move_iterator(put.begin()),
                    std::make_move_iterator(put.end()));
    }
    return true;
}

// Counts `part_no` out of `counts`; true when its last one went.
bool count_out(std::map<std::string, std::size_t, std::less<>> &counts, const std::string &part_no) {
    auto it = counts.find(part_no);
    CV_CHECK(it != counts.end() && it->second > 0, "a part number counted out that was not counted in");
    if (--it->second > 0)
        return false;
    counts.erase(it);
    return true;
}

// Counts `part_no` into `counts`; true when it is its first.
bool count_in(std::map<std::string, std::size_t, std::less<>> &counts, const std::string &part_no) {
    auto [it, first] = counts.try_emplace(part_no, 0);
    ++it->second;
    return first;
}

} // namespace

PlanFacts::Taken PlanFacts::take_inputs(PieceInputs &in, const Layout &l) {
    Taken t;
    t.any = follow_run(
        in.edges, l.edges,
        [](const std::pair<std::string, PieceRef> &k, const Edge &e) { return k.first == e.id && k.second == e.source; },
        [](const Edge &e) { return std::pair(e.id, e.source); },
        [&](const std::pair<std::string, PieceRef> &k) { t.facts = count_out(in.edge_parts, k.second.part_no) || t.facts; },
        [&](const std::pair<std::string, PieceRef> &k) { t.facts = count_in(in.edge_parts, k.second.part_no) || t.facts; });
    using Added = std::pair<std::string, std::string>;
    if (follow_run(
            in.added, l.plan_edits.added,
            [](const Added &k, const AddedPiece &a) { return k.first == a.part_no && k.second == a.system; },
            [](const AddedPiece &a) { return Added(a.part_no, a.system); },
            [&](const Added &k) { t.facts = count_out(in.added_parts, k.first) || t.facts; },
            [&](const Added &k) { t.facts = count_in(in.added_parts, k.first) || t.facts; })) {
        t.any = true;
        // The order of first pieces can change with no system come or
        // gone: read again from the kept list, each run of one system once.
        edit::AddedSystemsOrder noted;
        for (const Added &a : in.added)
            noted.note(a.second);
        std::vector<std::string> order = std::move(noted).take();
        if (order != in.added_systems) {
            in.added_systems = std::move(order);
            t.facts = true;
        }
    }
    if (in.systems != l.settings.systems) {
        in.systems = l.settings.systems;
        t.any = t.facts = true;
    }
    return t;
}

std::vector<std::string> PlanFacts::systems_of(const PieceInputs &in, const tracklib::Library &lib) {
    if (!in.systems.empty())
        return in.systems;
    std::vector<std::string_view> part_numbers;
    part_numbers.reserve(in.edge_parts.size() + in.added_parts.size());
    for (const auto *counts : {&in.edge_parts, &in.added_parts})
        for (const auto &[part_no, n] : *counts)
            part_numbers.push_back(part_no);
    std::vector<std::string> out = edit::systems_of_part_numbers(lib, part_numbers, in.added_systems);
    if (out.empty())
        out.emplace_back(kDefaultSystem);
    return out;
}

std::set<std::string> PlanFacts::part_numbers_of(const PieceInputs &in) {
    std::set<std::string> out;
    for (const auto &[part_no, n] : in.edge_parts)
        out.emplace(trim_unicode(part_no));
    return out;
}

void PlanFacts::follow(const Editor &ed) {
    const Key now{&ed.layout(), &ed.edit_session().library(), ed.core_state().layout_revision};
    if (key_ == now)
        return;
    const bool same_library = key_ && key_->library == now.library;
    key_ = now;
    // One pass over the edges per revision, no text built.
    const Taken t = take_inputs(inputs_, ed.layout());
    if (t.facts || !same_library) {
        systems_.reset();
        part_numbers_.reset();
    }
    if (t.any || !same_library)
        piece_count_.reset();
}

const std::vector<std::string> &PlanFacts::systems(const Editor &ed) {
    follow(ed);
    if (!systems_) {
        systems_ = systems_of(inputs_, ed.edit_session().library());
        ++builds_;
    }
    return *systems_;
}

const std::set<std::string> &PlanFacts::part_numbers(const Editor &ed) {
    follow(ed);
    if (!part_numbers_) {
        part_numbers_ = part_numbers_of(inputs_);
        ++builds_;
    }
    return *part_numbers_;
}

std::size_t PlanFacts::piece_count(const Editor &ed) {
    follow(ed);
    if (!piece_count_) {
        piece_count_ = inspect::plan_piece_count(ed.layout());
        ++builds_;
    }
    return *piece_count_;
}

void PlanFacts::follow_gaps(const Editor &ed) {
    follow(ed);
    if (gaps_key_ == key_)
        return;
    gaps_key_ = key_;
    // An edit that moved no open end leaves the tracker's answer, and the
    // marks made from it, as they were.
    gap_tracker_.update(ed.layout());
    if (gaps_found_ && gap_serial_ == gap_tracker_.serial())
        return;
    gaps_found_ = true;
    gap_serial_ = gap_tracker_.serial();
    gap_marks_made_ = false;
    ++builds_;
}

const std::vector<NearGap> &PlanFacts::gaps(const Editor &ed) {
    follow_gaps(ed);
    return gap_tracker_.result().gaps;
}

const std::vector<PlanFacts::GapMark> &PlanFacts::gap_marks(const Editor &ed) {
    const std::vector<NearGap> &found = gaps(ed);
    if (!gap_marks_made_) {
        gap_marks_made_ = true;
        gap_marks_.clear();
        gap_marks_.reserve(found.size());
        if (const auto &places = gap_tracker_.places()) {
            for (std::size_t i = 0; i < found.size(); ++i)
                gap_marks_.push_back(GapMark{found[i], (*places)[i].first, (*places)[i].second});
        } else if (!found.empty()) {
            const EndPlaces places(ed.layout(), found);
            for (std::size_t i = 0; i < found.size(); ++i) {
                const auto &[a, b] = places.of(i);
                if (a && b)
                    gap_marks_.push_back(GapMark{found[i], *a, *b});
            }
        }
        ++builds_;
    }
    return gap_marks_;
}

} // namespace cv::gui
