#include "app/core/plan_facts.hpp"

#include <string_view>
#include <utility>

#include "app/core/editor.hpp"
#include "app/core/job.hpp"
#include "app/inspector/inspect.hpp"
#include "app/palette/palette.hpp"
#include "app/palette/palette_state.hpp"
#include "cv/edit/routines.hpp"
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
    out.systems = plan_systems(l, lib);
    out.part_numbers = plan_part_numbers(l);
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

bool PlanFacts::take_inputs(PieceInputs &in, const Layout &l) {
    bool changed = in.edges.size() != l.edges.size() || in.added.size() != l.plan_edits.added.size();
    // Assigned into the kept texts: an edit that shifts the lists (a
    // delete, an undo) allocates little.
    in.edges.resize(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        auto &[id, source] = in.edges[i];
        const Edge &e = l.edges[i];
        if (id != e.id) {
            id = e.id;
            changed = true;
        }
        if (source != e.source) {
            source = e.source;
            changed = true;
        }
    }
    in.added.resize(l.plan_edits.added.size());
    for (std::size_t i = 0; i < l.plan_edits.added.size(); ++i) {
        auto &[part_no, system] = in.added[i];
        const AddedPiece &a = l.plan_edits.added[i];
        if (part_no != a.part_no || system != a.system) {
            part_no = a.part_no;
            system = a.system;
            changed = true;
        }
    }
    if (in.systems != l.settings.systems) {
        in.systems = l.settings.systems;
        changed = true;
    }
    return changed;
}

void PlanFacts::follow(const Editor &ed) {
    const Key now{&ed.layout(), &ed.edit_session().library(), ed.core_state().layout_revision};
    if (key_ == now)
        return;
    const bool same_library = key_ && key_->library == now.library;
    key_ = now;
    // One pass over the edges per revision, no text built.
    if (!take_inputs(inputs_, ed.layout()) && same_library)
        return;
    systems_.reset();
    part_numbers_.reset();
    piece_count_.reset();
}

const std::vector<std::string> &PlanFacts::systems(const Editor &ed) {
    follow(ed);
    if (!systems_) {
        systems_ = ed.layout_systems();
        ++builds_;
    }
    return *systems_;
}

const std::set<std::string> &PlanFacts::part_numbers(const Editor &ed) {
    follow(ed);
    if (!part_numbers_) {
        part_numbers_ = plan_part_numbers(ed.layout());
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
