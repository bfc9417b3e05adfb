#include "cv/sim/blocks.hpp"

#include <algorithm>
#include <compare>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/sim/index_after_delete.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/lookups.hpp"
#include "same_bits.hpp"

namespace cv::sim {

namespace {

constexpr double kGapBudgetMm = 6000;
constexpr std::size_t kGapStepsPerWalk = 20000;
constexpr double kEndTolerance = 0.5;

bool total_less(double a, double b) {
    return std::strong_order(a, b) < 0;
}

bool within(double a, double b, double tol) {
    return std::abs(a - b) <= tol;
}

// One edge of a gap walk, as a frame of the explicit stack that stands for
// the recursion of the walk.
struct GapFrame {
    std::size_t edge = 0;
    double x = 0;
    bool forward = true; // towards end B
    double budget = 0;
    bool first = true;
    // Set once the edge has been looked at: the branches left to walk.
    bool expanded = false;
    bool pushed = false;
    double rest = 0;
    EndRef arrived{};
    std::size_t next_branch = 0;
};

// The stops of the gap walks, by edge: built once for all the blocks that
// share one set of stops.
class StopIndex {
  public:
    // Each edge's stops in the order given, one list for all edges: a
    // list per edge cost the build more than the walks on a club plan.
    StopIndex(const LayoutIndex &index, std::span<const EdgeInterval> stops)
        : start_(index.edge_lengths.size() + 1, 0) {
        for (const EdgeInterval &s : stops)
            ++start_[s.edge + 1];
        for (std::size_t e = 1; e < start_.size(); ++e)
            start_[e] += start_[e - 1];
        flat_.resize(stops.size());
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        for (const EdgeInterval &s : stops)
            flat_[next[s.edge]++] = s;
    }
    std::span<const EdgeInterval> on(std::size_t edge) const {
        return {flat_.data() + start_[edge], flat_.data() + start_[edge + 1]};
    }

    // Whether a gap walk stops at the same places with `other`'s stops as
    // with these, however each list is ordered: on every edge the same
    // stretches to the bit (repeats aside), and no two of them starting or
    // ending at the same place, where the walk would take the first listed.
    bool stops_as(const StopIndex &other) const {
        if (other.start_.size() != start_.size())
            return false;
        std::vector<EdgeInterval> mine, theirs;
        for (std::size_t e = 0; e + 1 < start_.size(); ++e) {
            const std::span<const EdgeInterval> a = on(e), b = other.on(e);
            if (a.empty() && b.empty())
                continue;
            if (a.size() == 1 && b.size() == 1) {
                if (!same_stretch(a[0], b[0]))
                    return false;
                continue;
            }
            if (!distinct_stretches(a, mine) || !distinct_stretches(b, theirs) ||
                mine.size() != theirs.size() ||
                !std::equal(mine.begin(), mine.end(), theirs.begin(), same_stretch))
                return false;
        }
        return true;
    }

  private:
    static bool same_stretch(const EdgeInterval &a, const EdgeInterval &b) {
        return same_bits(a.from_mm, b.from_mm) && same_bits(a.to_mm, b.to_mm);
    }
    // `list`'s stretches, ordered and without repeats, into `out`; false
    // when two of them share a start or an end.
    static bool distinct_stretches(std::span<const EdgeInterval> list,
                                   std::vector<EdgeInterval> &out) {
        out.assign(list.begin(), list.end());
        std::sort(out.begin(), out.end(), [](const EdgeInterval &a, const EdgeInterval &b) {
            if (const auto c = std::strong_order(a.from_mm, b.from_mm); c != 0)
                return c < 0;
            return total_less(a.to_mm, b.to_mm);
        });
        out.erase(std::unique(out.begin(), out.end(), same_stretch), out.end());
        for (std::size_t i = 1; i < out.size(); ++i)
            if (same_bits(out[i - 1].from_mm, out[i].from_mm))
                return false;
        std::vector<double> ends;
        ends.reserve(out.size());
        for (const EdgeInterval &s : out)
            ends.push_back(s.to_mm);
        std::sort(ends.begin(), ends.end(), total_less);
        for (std::size_t i = 1; i < ends.size(); ++i)
            if (same_bits(ends[i - 1], ends[i]))
                return false;
        return true;
    }

    std::vector<std::size_t> start_; // edge e's stops are flat_[start_[e], start_[e + 1])
    std::vector<EdgeInterval> flat_;
};

class GapWalk {
  public:
    GapWalk(const LayoutIndex &index, std::span<const EdgeInterval> own, const StopIndex &stops,
            std::vector<std::size_t> *passed)
        : index_(index), own_(own), stops_(stops), passed_(passed) {}

    void run(std::size_t edge, double x, bool forward, std::vector<EdgeInterval> &out) {
        std::size_t allowance = kGapStepsPerWalk;
        path_.clear();
        stack_.clear();
        stack_.push_back({edge, x, forward, kGapBudgetMm, true});
        while (!stack_.empty()) {
            GapFrame &f = stack_.back();
            if (!f.expanded) {
                f.expanded = true;
                if (allowance == 0) {
                    stack_.pop_back();
                    continue;
                }
                --allowance;
                if (!expand(f, out)) {
                    stack_.pop_back();
                    continue;
                }
            }
            const std::vector<EndRef> &ends = index_.node_ends[index_.node_at(f.arrived)];
            bool descended = false;
            while (f.next_branch < ends.size()) {
                EndRef o = ends[f.next_branch++];
                if (o == f.arrived || !index_.can_pass(f.arrived, o))
                    continue;
                GapFrame child;
                child.edge = o.edge;
                child.forward = o.end == End::A;
                child.x = child.forward ? 0.0 : index_.edge_lengths[o.edge];
                child.budget = f.budget - f.rest;
                child.first = false;
                stack_.push_back(child); // `f` is not used past this point
                descended = true;
                break;
            }
            if (descended)
                continue;
            if (f.pushed)
                path_.pop_back();
            stack_.pop_back();
        }
    }

  private:
    // Steps 2 to 4 of one edge: false when the walk ends on it.
    bool expand(GapFrame &f, std::vector<EdgeInterval> &out) {
        if (passed_)
            passed_->push_back(f.edge);
        const EdgeInterval *stop = nullptr;
        for (const EdgeInterval &s : stops_.on(f.edge)) {
            bool ahead =
                f.forward
                    ? (f.first ? s.from_mm > f.x + kEndTolerance : s.to_mm > f.x + kEndTolerance)
                    : (f.first ? s.to_mm < f.x - kEndTolerance : s.from_mm < f.x - kEndTolerance);
            if (!ahead)
                continue;
            if (!stop || (f.forward ? total_less(s.from_mm, stop->from_mm)
                                    : total_less(stop->to_mm, s.to_mm)))
                stop = &s;
        }
        if (stop) {
            double m = f.forward ? stop->from_mm : stop->to_mm;
            if (std::abs(m - f.x) > f.budget)
                return false;
            bool own = std::any_of(own_.begin(), own_.end(), [&](const EdgeInterval &o) {
                return o.edge == stop->edge && within(o.from_mm, stop->from_mm, kEndTolerance) &&
                       within(o.to_mm, stop->to_mm, kEndTolerance);
            });
            if (own) {
                out.insert(out.end(), path_.begin(), path_.end());
                if (std::abs(m - f.x) > kEndTolerance)
                    out.push_back({f.edge, std::min(f.x, m), std::max(f.x, m)});
            }
            return false;
        }
        const double len = index_.edge_lengths[f.edge];
        f.rest = f.forward ? len - f.x : f.x;
        if (f.rest > f.budget)
            return false;
        if (f.rest > kEndTolerance) {
            path_.push_back(f.forward ? EdgeInterval{f.edge, f.x, len}
                                      : EdgeInterval{f.edge, 0.0, f.x});
            f.pushed = true;
        }
        f.arrived = {f.edge, f.forward ? End::B : End::A};
        return true;
    }

    const LayoutIndex &index_;
    std::span<const EdgeInterval> own_;
    const StopIndex &stops_;
    std::vector<std::size_t> *passed_;
    std::vector<EdgeInterval> path_;
    std::vector<GapFrame> stack_;
};

bool each_overlaps_some(std::span<const EdgeInterval> spans, std::span<const EdgeInterval> in) {
    return std::all_of(spans.begin(), spans.end(), [&](const EdgeInterval &s) {
        return std::any_of(in.begin(), in.end(),
                           [&](const EdgeInterval &g) { return overlaps(s, g); });
    });
}

bool covers_end(std::span<const BlockInterval> b, std::size_t edge, End end, double len) {
    return std::any_of(b.begin(), b.end(), [&](const BlockInterval &s) {
        if (s.edge != edge)
            return false;
        if (end == End::B)
            return s.to_mm >= len - kEndTolerance && s.from_mm < len - kEndTolerance;
        return s.from_mm <= kEndTolerance && s.to_mm > kEndTolerance;
    });
}

// The block first reached walking out of an end: "track end" at a buffer,
// a short or a dead end; none within 5000 mm.
std::optional<std::string> beyond_of(const Sim &sim, std::size_t block, std::size_t edge, double x,
                                     Dir outward) {
    const bool reversed = outward == Dir::BtoA;
    const double len = sim.index.edge_lengths[edge];
    Path walk = Path::at(edge, reversed, reversed ? len - x : x);
    std::vector<Trailing> pass_all(sim.turnout_trailing.size(), Trailing::switch_over);
    RouteContext route{sim.turnout_legs, pass_all, sim.edge_cut};
    std::vector<PathOutcome> outcomes;
    for (int i = 0; i < 500; ++i) {
        outcomes.clear();
        walk.advance_front(10, sim.index, route, outcomes);
        for (const PathOutcome &o : outcomes)
            if (!std::holds_alternative<outcome::RunThrough>(o))
                return "track end";
        IndexedPos front = walk.front_pos(sim.index);
        for (std::size_t k = 0; k < sim.blocks.size(); ++k) {
            if (k == block)
                continue;
            for (const EdgeInterval &iv : sim.blocks[k].intervals)
                if (iv.edge == front.edge && iv.from_mm + kEndTolerance < front.offset_mm &&
                    front.offset_mm < iv.to_mm - kEndTolerance)
                    return sim.blocks[k].name;
        }
    }
    return std::nullopt;
}

} // namespace

bool section_protected(const Section &s) {
    return s.address.has_value() || s.ov_id.has_value();
}

namespace {

// With `passed`, also the edges the walks looked at, ascending, once each.
std::vector<EdgeInterval> gaps_between(const LayoutIndex &index,
                                       std::span<const EdgeInterval> block_spans,
                                       const StopIndex &stops,
                                       std::vector<std::size_t> *passed = nullptr) {
    std::vector<EdgeInterval> out;
    GapWalk walk(index, block_spans, stops, passed);
    for (const EdgeInterval &s : block_spans) {
        walk.run(s.edge, s.to_mm, true, out);
        walk.run(s.edge, s.from_mm, false, out);
    }
    if (passed) {
        std::sort(passed->begin(), passed->end());
        passed->erase(std::unique(passed->begin(), passed->end()), passed->end());
    }
    std::sort(out.begin(), out.end(), [](const EdgeInterval &a, const EdgeInterval &b) {
        if (a.edge != b.edge)
            return a.edge < b.edge;
        if (std::strong_order(a.from_mm, b.from_mm) != 0)
            return total_less(a.from_mm, b.from_mm);
        return total_less(a.to_mm, b.to_mm);
    });
    std::vector<EdgeInterval> kept;
    for (const EdgeInterval &e : out) {
        if (!kept.empty()) {
            const EdgeInterval &p = kept.back();
            if (e.edge == p.edge && std::abs(e.from_mm - p.from_mm) < kEndTolerance &&
                std::abs(e.to_mm - p.to_mm) < kEndTolerance)
                continue;
        }
        kept.push_back(e);
    }
    return kept;
}

} // namespace

std::vector<EdgeInterval> gap_intervals(const LayoutIndex &index,
                                        std::span<const EdgeInterval> block_spans,
                                        std::span<const EdgeInterval> stop_spans) {
    return gaps_between(index, block_spans, StopIndex(index, stop_spans));
}

namespace {

// The stretches of each section, looked up once however many blocks and
// walks ask for them.
class SectionSpans {
  public:
    SectionSpans(const Layout &layout, const LayoutIndex &index)
        : layout_(layout), index_(index), spans_(layout.sections.size()),
          done_(layout.sections.size(), false) {}
    SectionSpans(const Layout &layout, const LayoutIndex &index,
                 std::vector<std::vector<EdgeInterval>> looked_up)
        : layout_(layout), index_(index), spans_(std::move(looked_up)),
          done_(layout.sections.size(), true) {
        CV_CHECK(spans_.size() == layout.sections.size(), "section spans of another layout");
    }

    std::span<const EdgeInterval> of(std::size_t s) {
        CV_CHECK(s < layout_.sections.size(), "section index outside the layout");
        if (!done_[s]) {
            spans_[s] = indexed_intervals(layout_.sections[s].intervals, index_);
            done_[s] = true;
        }
        return spans_[s];
    }
    // Every section's, for the record of the walks, once no walk needs them.
    std::vector<std::vector<EdgeInterval>> all() && {
        for (std::size_t s = 0; s < spans_.size(); ++s)
            of(s);
        return std::move(spans_);
    }
    std::vector<EdgeInterval> of(const std::vector<std::size_t> &sections) {
        std::vector<EdgeInterval> out;
        for (std::size_t s : sections) {
            std::span<const EdgeInterval> part = of(s);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }

  private:
    const Layout &layout_;
    const LayoutIndex &index_;
    std::vector<std::vector<EdgeInterval>> spans_;
    std::vector<bool> done_;
};

// The walks of a build before that a build on its track, renumbered after
// a delete, may take over: those that read no edge taken out, no edge whose
// stops differ here, and no node whose ends or turnouts differ. Kept edges
// keep their lengths (the renumbering's terms), and a stop list is made of
// the sections' stretches in the sections' order, so only the edges of
// sections whose stretches or part in the stops changed read other stops.
class WalksBefore {
  public:
    // Whether `before`'s walks are of blocks and sections as many as here.
    static bool fits(const BlocksBefore &before, std::size_t blocks, std::size_t sections) {
        const BlockWalks &w = before.walks;
        return before.blocks.size() == blocks && w.pruned.size() == blocks &&
               w.joined.size() == blocks && w.guarded.size() == blocks && w.named.size() == sections &&
               w.section_spans.size() == sections &&
               before.edge_at.size() == before.index.edge_lengths.size();
    }

    WalksBefore(const BlocksBefore &before, const LayoutIndex &now, SectionSpans &spans)
        : before_(before), spans_(spans), ends_changed_(now.edge_lengths.size(), false),
          spans_changed_(before.walks.section_spans.size(), false) {
        for (std::size_t n : before.touched_nodes)
            for (EndRef r : before.index.node_ends[n])
                mark(ends_changed_, r.edge);
        for (std::size_t sec = 0; sec < spans_changed_.size(); ++sec) {
            std::span<const EdgeInterval> now_spans = spans.of(sec);
            const std::vector<EdgeInterval> &was = before.walks.section_spans[sec];
            spans_changed_[sec] = !std::equal(now_spans.begin(), now_spans.end(), was.begin(), was.end(),
                                              [&](const EdgeInterval &a, const EdgeInterval &b) {
                                                  return same_here(b, a);
                                              });
        }
    }

    const BlockWalks &walks() const { return before_.walks; }

    // Per edge here, whether a pruning walk that looked at it must be
    // walked again, the blocks' protected sections being `guarded`.
    std::vector<bool> prune_changed(const std::vector<std::vector<std::size_t>> &guarded) const {
        std::vector<bool> out = ends_changed_;
        if (guarded != before_.walks.guarded) {
            out.assign(out.size(), true);
            return out;
        }
        for (std::size_t sec = 0; sec < spans_changed_.size(); ++sec)
            if (spans_changed_[sec])
                mark_section(out, sec);
        return out;
    }
    // The same for a join walk, given the pruning's and which sections the
    // blocks hold once pruned.
    std::vector<bool> join_changed(std::vector<bool> pruned, const std::vector<bool> &named) const {
        if (named.size() != before_.walks.named.size()) {
            pruned.assign(pruned.size(), true);
            return pruned;
        }
        for (std::size_t sec = 0; sec < named.size(); ++sec)
            if (named[sec] != before_.walks.named[sec])
                mark_section(pruned, sec);
        return pruned;
    }

    // `walk` as it reads here, into `out`, when it starts from `own` and
    // looked at no edge `changed` names; false else.
    bool take(const BlockWalks::Walk &walk, std::span<const EdgeInterval> own,
              const std::vector<bool> &changed, BlockWalks::Walk &out) const {
        if (walk.own.size() != own.size() ||
            !std::equal(own.begin(), own.end(), walk.own.begin(),
                        [&](const EdgeInterval &a, const EdgeInterval &b) { return same_here(b, a); }))
            return false;
        out.passed.clear();
        out.passed.reserve(walk.passed.size());
        for (std::size_t e : walk.passed) {
            const std::size_t n = before_.edge_at[e];
            if (n == kEdgeTakenOut || changed[n])
                return false;
            out.passed.push_back(n);
        }
        // The gaps lie on passed edges, and the map keeps the edges' order.
        out.gaps.clear();
        out.gaps.reserve(walk.gaps.size());
        for (const EdgeInterval &g : walk.gaps)
            out.gaps.push_back({before_.edge_at[g.edge], g.from_mm, g.to_mm});
        out.own.assign(own.begin(), own.end());
        return true;
    }

  private:
    // Of an edge before, the same edge here, when it was kept.
    void mark(std::vector<bool> &edges, std::size_t was) const {
        if (const std::size_t n = before_.edge_at[was]; n != kEdgeTakenOut)
            edges[n] = true;
    }
    // The edges of section `sec`'s stretches, before and here.
    void mark_section(std::vector<bool> &edges, std::size_t sec) const {
        for (const EdgeInterval &e : before_.walks.section_spans[sec])
            mark(edges, e.edge);
        for (const EdgeInterval &e : spans_.of(sec))
            edges[e.edge] = true;
    }
    // `was`, a stretch before, is `now` to the bit on the same edge.
    bool same_here(const EdgeInterval &was, const EdgeInterval &now) const {
        return was.edge < before_.edge_at.size() && before_.edge_at[was.edge] == now.edge &&
               same_bits(was.from_mm, now.from_mm) && same_bits(was.to_mm, now.to_mm);
    }

    const BlocksBefore &before_;
    SectionSpans &spans_;
    std::vector<bool> ends_changed_;  // at a node that lost an end or a turnout
    std::vector<bool> spans_changed_; // per section
};

// What the pruning walked: each block's protected sections, in its order,
// and the stops of those walks, every block's protected sections. The
// walks themselves are recorded in `pruned`.
struct PruneWalks {
    std::vector<std::vector<std::size_t>> guarded;
    std::optional<StopIndex> stops_made;
    std::vector<bool> changed; // the edges that kept no pruning walk, with a build before

    // Made once a walk needs them: a build that takes its walks over
    // mostly does not.
    const StopIndex &stops(const LayoutIndex &index, SectionSpans &spans) {
        if (!stops_made) {
            std::vector<EdgeInterval> all_guarded;
            for (const std::vector<std::size_t> &g : guarded)
                for (std::size_t s : g) {
                    std::span<const EdgeInterval> part = spans.of(s);
                    all_guarded.insert(all_guarded.end(), part.begin(), part.end());
                }
            stops_made.emplace(index, all_guarded);
        }
        return *stops_made;
    }
};

PruneWalks prune_blocks(std::vector<SimBlock> &blocks, const Layout &layout,
                        const LayoutIndex &index, SectionSpans &spans,
                        std::vector<BlockWalks::Walk> &pruned, const WalksBefore *before,
                        std::size_t *walks_made) {
    PruneWalks walked;
    std::vector<std::vector<std::size_t>> &guarded = walked.guarded;
    guarded.resize(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t s : blocks[b].sections)
            if (section_protected(layout.sections[s]))
                guarded[b].push_back(s);
    if (before)
        walked.changed = before->prune_changed(guarded);
    pruned.assign(blocks.size(), {});
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (guarded[b].size() >= 2) {
            std::vector<EdgeInterval> own = spans.of(guarded[b]);
            BlockWalks::Walk &w = pruned[b];
            if (before && before->take(before->walks().pruned[b], own, walked.changed, w))
                continue;
            ++*walks_made;
            w.gaps = gaps_between(index, own, walked.stops(index, spans), &w.passed);
            w.own = std::move(own);
        }

    // The blocks with gaps on each edge: a section lies wholly in a block's
    // gaps only if that block has gaps on the section's first edge.
    std::vector<std::vector<std::size_t>> gapped;
    auto gapped_on = [&](std::size_t edge) -> const std::vector<std::size_t> & {
        if (gapped.empty()) {
            gapped.resize(index.edge_lengths.size());
            for (std::size_t c = 0; c < blocks.size(); ++c)
                for (const EdgeInterval &g : pruned[c].gaps)
                    if (gapped[g.edge].empty() || gapped[g.edge].back() != c)
                        gapped[g.edge].push_back(c);
        }
        return gapped[edge];
    };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::vector<std::size_t> kept;
        for (std::size_t s : blocks[b].sections) {
            bool remove = false;
            if (!section_protected(layout.sections[s])) {
                std::span<const EdgeInterval> own = spans.of(s);
                if (!own.empty() && !each_overlaps_some(own, pruned[b].gaps))
                    for (std::size_t c : gapped_on(own.front().edge))
                        if (c != b && each_overlaps_some(own, pruned[c].gaps)) {
                            remove = true;
                            break;
                        }
            }
            if (!remove)
                kept.push_back(s);
        }
        if (kept.size() != blocks[b].sections.size()) {
            blocks[b].sections = std::move(kept);
            blocks[b].intervals = spans.of(blocks[b].sections);
        }
    }
    return walked;
}

} // namespace

void prune_shared_sections(std::vector<SimBlock> &blocks, const Layout &layout,
                           const LayoutIndex &index) {
    SectionSpans spans(layout, index);
    std::vector<BlockWalks::Walk> pruned;
    std::size_t walks_made = 0;
    prune_blocks(blocks, layout, index, spans, pruned, nullptr, &walks_made);
}

namespace {

BuiltBlocks blocks_of(const Layout &layout, const LayoutIndex &index, SectionSpans &spans,
                      const BlocksBefore *taken_from) {
    std::unordered_map<std::string_view, std::size_t> section_at;
    section_at.reserve(layout.sections.size());
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        section_at.emplace(layout.sections[i].id, i);

    std::vector<SimBlock> blocks;
    blocks.reserve(layout.blocks.size());
    for (const Block &b : layout.blocks) {
        SimBlock sb;
        sb.name = b.id;
        for (const std::string &id : b.sections)
            if (auto it = section_at.find(id); it != section_at.end())
                sb.sections.push_back(it->second);
        sb.intervals = spans.of(sb.sections);
        blocks.push_back(std::move(sb));
    }
    std::optional<WalksBefore> kept_walks;
    if (taken_from && WalksBefore::fits(*taken_from, blocks.size(), layout.sections.size()))
        kept_walks.emplace(*taken_from, index, spans);
    const WalksBefore *before = kept_walks ? &*kept_walks : nullptr;
    auto walks = std::make_shared<BlockWalks>();
    PruneWalks walked = prune_blocks(blocks, layout, index, spans, walks->pruned, before, &walks->walked);

    // The joins stop at the sections the blocks hold once pruned: a section
    // taken out of one block because it lies in another's gap becomes part
    // of that gap.
    std::vector<bool> named(layout.sections.size(), false);
    for (const SimBlock &b : blocks)
        for (std::size_t s : b.sections)
            named[s] = true;
    std::optional<StopIndex> stops_made;
    auto stops = [&]() -> const StopIndex & {
        if (!stops_made) {
            std::vector<EdgeInterval> named_spans;
            for (std::size_t i = 0; i < named.size(); ++i)
                if (named[i]) {
                    std::span<const EdgeInterval> part = spans.of(i);
                    named_spans.insert(named_spans.end(), part.begin(), part.end());
                }
            stops_made.emplace(index, named_spans);
        }
        return *stops_made;
    };
    // A block whose sections are all protected and kept walked these same
    // walks in the pruning, when the stops read the same (on a plan whose
    // blocks hold only detected sections, half of the build's walks).
    std::optional<bool> alike;
    auto walked_alike = [&] {
        if (!alike)
            alike = stops().stops_as(walked.stops(index, spans));
        return *alike;
    };
    std::vector<bool> changed;
    if (before)
        changed = before->join_changed(std::move(walked.changed), named);
    walks->joined.assign(blocks.size(), {});
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SimBlock &b = blocks[i];
        if (b.sections.size() > 1) {
            BlockWalks::Walk &w = walks->joined[i];
            // Either way round gives the fresh build's joins, and the same
            // record: where the stops read alike the two walks pass the
            // same edges. Taking the walk over makes neither stop index.
            const bool taken = before && before->take(before->walks().joined[i], b.intervals, changed, w);
            if (!taken && walked.guarded[i] == b.sections && walked_alike()) {
                w = walks->pruned[i];
            } else if (!taken) {
                ++walks->walked;
                w.gaps = gaps_between(index, b.intervals, stops(), &w.passed);
                w.own = b.intervals;
            }
            b.joins = w.gaps;
        }
        b.intervals.insert(b.intervals.end(), b.joins.begin(), b.joins.end());
    }
    walks->guarded = std::move(walked.guarded);
    walks->named = std::move(named);
    walks->section_spans = std::move(spans).all();
    return {std::move(blocks), std::move(walks)};
}

} // namespace

std::vector<SimBlock> build_blocks(const Layout &layout, const LayoutIndex &index) {
    SectionSpans spans(layout, index);
    return blocks_of(layout, index, spans, nullptr).blocks;
}

std::vector<SimBlock> build_blocks(const Layout &layout, const LayoutIndex &index,
                                   std::vector<std::vector<EdgeInterval>> section_spans) {
    SectionSpans spans(layout, index, std::move(section_spans));
    return blocks_of(layout, index, spans, nullptr).blocks;
}

BuiltBlocks build_blocks_walked(const Layout &layout, const LayoutIndex &index,
                                std::optional<std::vector<std::vector<EdgeInterval>>> section_spans,
                                const BlocksBefore *before) {
    if (section_spans) {
        SectionSpans spans(layout, index, std::move(*section_spans));
        return blocks_of(layout, index, spans, before);
    }
    SectionSpans spans(layout, index);
    return blocks_of(layout, index, spans, before);
}

json::Value BlockEnd::to_json() const {
    auto text_or_null = [](const std::optional<std::string> &t) {
        return t ? json::Value(*t) : json::Value(nullptr);
    };
    return json::make_object({
        {"beyond", text_or_null(beyond)},
        {"edge", edge},
        {"offset_mm", offset_mm},
        {"outward", std::string(json::name(outward))},
        {"section", section},
        {"side", text_or_null(side)},
    });
}

std::vector<BlockInterval> block_intervals(const Sim &sim, std::size_t block) {
    CV_CHECK(block < sim.blocks.size(), "block index outside the simulator");
    const SimBlock &b = sim.blocks[block];
    std::vector<BlockInterval> out;
    for (std::size_t s : b.sections)
        for (const Interval &iv : sim.layout.sections[s].intervals)
            if (auto e = to_edge_interval(iv, sim.index))
                out.push_back({e->edge, e->from_mm, e->to_mm, true, s});
    for (const EdgeInterval &j : b.joins)
        out.push_back({j.edge, j.from_mm, j.to_mm, false, 0});
    return out;
}

namespace {

// The sides the editor marks on the plan when the approaches tell none: A
// at the block's first section and B at its last; in a block of one
// section, A towards the start of the edge of its longest stretch (the
// last of equally long ones), B the other way. An end found by neither
// keeps no side.
void sides_as_marked(const Sim &sim, const Block &block, std::span<const BlockInterval> b,
                     std::vector<BlockEnd> &ends) {
    if (block.sections.empty())
        return;
    if (block.sections.size() > 1) {
        for (BlockEnd &e : ends)
            if (e.section == block.sections.front())
                e.side = "A";
            else if (e.section == block.sections.back())
                e.side = "B";
        return;
    }
    if (ends.size() != 2 || b.empty())
        return;
    const BlockInterval *longest = nullptr;
    for (const BlockInterval &iv : b)
        if (iv.from_section && (!longest || iv.to_mm - iv.from_mm >= longest->to_mm - longest->from_mm))
            longest = &iv;
    if (!longest)
        return;
    // From there towards the edge's start, over the joints the block covers,
    // to the first of its ends pointing that way.
    std::size_t edge = longest->edge;
    Dir way = Dir::BtoA;
    for (std::size_t step = 0; step <= b.size(); ++step) {
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (ends[i].edge_index == edge && ends[i].outward == way) {
                ends[i].side = "A";
                ends[1 - i].side = "B";
                return;
            }
        const EndRef here{edge, way == Dir::BtoA ? End::A : End::B};
        std::optional<EndRef> next;
        for (const EndRef &n : sim.index.ends_at(here))
            if (!(n == here) && sim.index.can_pass(here, n) &&
                covers_end(b, n.edge, n.end, sim.index.edge_lengths[n.edge])) {
                next = n;
                break;
            }
        if (!next)
            return;
        edge = next->edge;
        way = next->end == End::A ? Dir::AtoB : Dir::BtoA;
    }
}

} // namespace

std::vector<BlockEnd> block_ends(const Sim &sim, std::size_t block) {
    const std::vector<BlockInterval> b = block_intervals(sim, block);
    const Block &layout_block = sim.layout.blocks[block];
    std::vector<BlockEnd> ends;
    for (const BlockInterval &p : b) {
        for (Dir outward : {Dir::BtoA, Dir::AtoB}) {
            const bool lower = outward == Dir::BtoA;
            const double x = lower ? p.from_mm : p.to_mm;
            const std::size_t e = p.edge;
            const double len = sim.index.edge_lengths[e];
            bool is_end = true;
            if (lower ? x <= kEndTolerance : x >= len - kEndTolerance) {
                EndRef here{e, lower ? End::A : End::B};
                for (const EndRef &n : sim.index.ends_at(here)) {
                    if (n == here || !sim.index.can_pass(here, n))
                        continue;
                    if (covers_end(b, n.edge, n.end, sim.index.edge_lengths[n.edge])) {
                        is_end = false;
                        break;
                    }
                }
            } else {
                is_end = !std::any_of(b.begin(), b.end(), [&](const BlockInterval &s) {
                    if (s.edge != e)
                        return false;
                    return lower ? s.from_mm < x - kEndTolerance && x - kEndTolerance <= s.to_mm
                                 : s.from_mm <= x + kEndTolerance && x + kEndTolerance < s.to_mm;
                });
            }
            if (!is_end)
                continue;
            bool repeated = std::any_of(ends.begin(), ends.end(), [&](const BlockEnd &o) {
                return o.edge_index == e && std::abs(o.offset_mm - x) < kEndTolerance &&
                       o.outward == outward;
            });
            if (repeated)
                continue;
            BlockEnd end;
            end.edge = sim.layout.edges[e].id;
            end.section = p.from_section ? sim.layout.sections[p.section].id : std::string();
            auto listed = [&](const Approach &a) {
                return std::find(a.enter.begin(), a.enter.end(), end.section) != a.enter.end();
            };
            bool in_a = listed(layout_block.side_a), in_b = listed(layout_block.side_b);
            if (in_a && !in_b)
                end.side = "A";
            else if (in_b && !in_a)
                end.side = "B";
            end.beyond = beyond_of(sim, block, e, x, outward);
            end.offset_mm = round_to(x, 10);
            end.edge_index = e;
            end.outward = outward;
            ends.push_back(std::move(end));
        }
    }
    std::vector<bool> shared(ends.size(), false);
    for (std::size_t i = 0; i < ends.size(); ++i)
        shared[i] = std::count_if(ends.begin(), ends.end(), [&](const BlockEnd &o) {
                        return o.section == ends[i].section;
                    }) >= 2;
    for (std::size_t i = 0; i < ends.size(); ++i)
        if (shared[i])
            ends[i].side.reset();
    if (std::none_of(ends.begin(), ends.end(), [](const BlockEnd &e) { return e.side.has_value(); }))
        sides_as_marked(sim, layout_block, b, ends);
    if (ends.size() == 2 && ends[0].side.has_value() != ends[1].side.has_value()) {
        BlockEnd &with = ends[0].side ? ends[0] : ends[1];
        BlockEnd &without = ends[0].side ? ends[1] : ends[0];
        without.side = *with.side == "A" ? "B" : "A";
    }
    return ends;
}

std::optional<double> block_length(const Sim &sim, std::string_view name) {
    for (std::size_t i = 0; i < sim.layout.blocks.size(); ++i) {
        if (sim.layout.blocks[i].id != name)
            continue;
        double sum = 0;
        for (const BlockInterval &s : block_intervals(sim, i))
            sum += s.to_mm - s.from_mm;
        return sum;
    }
    return std::nullopt;
}

std::vector<BlockEnd> ends_facing(std::span<const BlockEnd> ends, std::string_view direction) {
    std::vector<BlockEnd> out;
    if (direction.size() != 4)
        return out;
    auto lower = [](std::string_view s) {
        std::string t(s);
        for (char &c : t)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return t;
    };
    for (const BlockEnd &e : ends)
        if (lower(json::name(e.outward)) == lower(direction))
            out.push_back(e);
    return out;
}

std::string describe_end(const BlockEnd &end) {
    return fmt::format("side {} towards {} (\"{} {}\")", end.side.value_or("?"),
                       end.beyond.value_or("?"), end.edge, json::name(end.outward));
}

} // namespace cv::sim
