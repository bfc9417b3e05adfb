/*
 * Turns the blocks and sensors drawn on a schematic into places on the measured track of a layout,
 * working one matched stretch at a time. place_blocks has to run first, because place_sensors
 * takes its BlockPlan to decide which block a new section belongs to. Positions start as schematic
 * cells, become millimetres or a fraction of the stretch, and end as offsets on single edges.
 * Where a stretch has sections, sensors are paired with them in track order, and sensors left over
 * become point sensors, which may cut a piece off a section. The layout itself is not altered:
 * proposals and conflicts are returned in the plans.
 */
#include "cv/orvinta/placing.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

// Stands for "no pairing possible" in the cost tables. Adding a finite cost leaves it infinite, so
// a barred choice stays barred along the whole chain.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The pairing tables of one stretch hold (n + 1)(m + 1) sums and marks; a
// few-MB snapshot could otherwise ask for gigabytes.
constexpr std::size_t kMaxPairCells = std::size_t{16} << 20;

using Names = std::map<std::string, std::string, std::less<>>;

// Edge id → edge, the first of an id, for one call.
class EdgeLookup {
  public:
    explicit EdgeLookup(const Layout &l) {
        for (const Edge &e : l.edges)
            by_id_.emplace(e.id, &e);
    }
    const Edge *find(std::string_view id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }

  private:
    // Keys and pointers refer into the Layout given to the constructor, so a lookup must not
    // outlive that layout or a change to its edge list.
    std::unordered_map<std::string_view, const Edge *> by_id_;
};

// The intervals of [from, to] along a stretch's edges.
std::vector<Interval> intervals_along(const EdgeLookup &edges, const StretchEdges &path,
                                      double from, double to) {
    std::vector<Interval> out;
    // Distance from the stretch's start to the start of the current edge. An edge id the layout
    // does not know is skipped without moving it, so later edges close up.
    double s = 0;
    for (const auto &[id, reversed] : path) {
        const Edge *e = edges.find(id);
        if (!e)
            continue;
        const double len = e->length_mm;
        // The range is cut to this edge and made relative to its start in walking direction. For
        // an edge that lies outside the range hi - lo comes out zero or negative, so the test
        // below drops it along with slivers from rounding.
        const double lo = std::max(from, s) - s;
        const double hi = std::min(to, s + len) - s;
        // An edge walked backwards has its offsets mirrored, which also swaps the ends so that
        // from stays below to: on a 100 mm edge the walked part 30..50 becomes 50..70.
        if (hi - lo > 1e-6)
            out.push_back(reversed ? Interval{id, len - hi, len - lo} : Interval{id, lo, hi});
        s += len;
    }
    return out;
}

std::string label_of(const Layout &l, const AgreedStretch &st) {
    return fmt::format("between {} and {}", l.turnouts[st.turnout].id,
                       track_reach_name(l.turnouts, st.track_end));
}

std::string display(const Names &names, const std::string &uuid) {
    auto it = names.find(uuid);
    return it == names.end() ? uuid : it->second;
}

// The attachments of one kind along a stretch's runs, each with the cells
// it covers counted from the stretch's start, in walk order.
struct DrawnAt {
    const RunAttachment *att = nullptr;
    double first_cell = 0;  // q1 + o
    double last_cell = 0;   // q2 + o
    double sensor_cell = 0; // where a sensor is drawn: its `first` piece
};

// Walks the runs in stretch order and shifts cells by the track count of the runs already passed,
// so the cell numbers grow across run borders. The result points into the schematic's attachments
// and is valid only as long as they are.
std::vector<DrawnAt> drawn_along(const Schematic &s, const AgreedStretch &st, AttachmentKind kind) {
    std::vector<DrawnAt> out;
    double o = 0;
    for (const auto &[r, forward] : st.runs) {
        if (r >= s.runs.size())
            continue;
        const SchematicRun &run = s.runs[r];
        const double tc = static_cast<double>(run.track_count);
        // Mirrors a cell within its run. With 10 cells, an attachment on 2..4 walked backwards
        // covers 5..7, and a sensor whose first piece is 2 is drawn at 7. The floor at 0 catches a
        // cell number beyond the run's track count.
        auto flip = [tc](std::size_t q) { return std::max(0.0, tc - static_cast<double>(q) - 1); };
        const bool ahead = forward; // a structured binding cannot be captured
        auto take = [&](const RunAttachment &a) {
            if (a.kind != kind)
                return;
            if (ahead)
                out.push_back({&a, static_cast<double>(a.first) + o,
                               static_cast<double>(a.last) + o, static_cast<double>(a.first) + o});
            else
                out.push_back({&a, flip(a.last) + o, flip(a.first) + o, flip(a.first) + o});
        };
        // The attachments are visited from the back when the run is walked backwards. Callers
        // depend on this order: place_blocks lays blocks out in it without sorting.
        if (forward)
            std::for_each(run.attachments.begin(), run.attachments.end(), take);
        else
            std::for_each(run.attachments.rbegin(), run.attachments.rend(), take);
        o += tc;
    }
    return out;
}

// Divides the limit instead of multiplying the sizes, so a huge n and m cannot overflow and slip
// through. With n = 4095 the quotient is 4096, so m = 4095 still fits and m = 4096 is refused.
bool table_too_big(std::size_t n, std::size_t m) {
    return m + 1 > kMaxPairCells / (n + 1);
}

} // namespace

// Gives the far end of a stretch a name for messages: a turnout's id, the buffer stop, or the
// node's own name. A turnout index out of range yields an empty string.
std::string track_reach_name(const std::vector<Turnout> &turnouts, const TrackReach &r) {
    return std::visit(
        [&turnouts](const auto &x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, TrackReach::Turnout>)
                return x.turnout < turnouts.size() ? turnouts[x.turnout].id : std::string();
            else if constexpr (std::is_same_v<T, TrackReach::BufferStop>)
                return "the buffer stop";
            else
                return x.node;
        },
        r.v);
}

// Lays the blocks of each matched stretch end to end in drawn order, using their known lengths
// where these fit. A block met again is added to its first entry and noted in split; blocks never
// met end up in undrawn.
BlockPlan place_blocks(const Schematic &schematic, const Layout &layout, const PlanMatch &match,
                       const std::vector<OvBlock> &blocks) {
    BlockPlan out;
    std::map<std::string_view, const OvBlock *> by_uuid;
    for (const OvBlock &b : blocks) {
        by_uuid.emplace(b.uuid, &b);
        for (const auto &[key, list] : b.approaches)
            for (const OvApproach &a : list)
                out.sensor_blocks.try_emplace(a.sensor, b.uuid);
    }
    auto name_of = [&by_uuid](const std::string &uuid) {
        auto it = by_uuid.find(uuid);
        return it == by_uuid.end() ? uuid : it->second->name;
    };
    const EdgeLookup edges(layout);
    // Holds indexes into out.placed and not pointers, as that vector may move its elements when it
    // grows.
    std::unordered_map<std::string, std::size_t> placed_at;

    for (std::size_t i = 0; i < match.stretches.size(); ++i) {
        const AgreedStretch &st = match.stretches[i];
        std::vector<std::string> list;
        for (const DrawnAt &d : drawn_along(schematic, st, AttachmentKind::Block))
            if (list.empty() || list.back() != d.att->domain_ref)
                list.push_back(d.att->domain_ref);
        if (list.empty())
            continue;
        const double L = st.length_mm;
        const std::size_t n = list.size();
        std::vector<std::optional<double>> given(n);
        double K = 0;
        std::size_t u = 0;
        for (std::size_t k = 0; k < n; ++k) {
            auto it = by_uuid.find(list[k]);
            // A missing, zero or negative length counts as unknown. K sums the known lengths and u
            // counts the unknown ones.
            if (it != by_uuid.end() && it->second->length_mm && *it->second->length_mm > 0) {
                given[k] = *it->second->length_mm;
                K += *given[k];
            } else {
                ++u;
            }
        }
        std::vector<double> lens(n);
        double g = 0;
        if (K <= L) {
            const bool to_buffer = std::holds_alternative<TrackReach::BufferStop>(st.track_end.v);
            // Known lengths are kept and the unknown blocks share the rest evenly. The division is
            // reached only for an unknown block, so u is at least 1 there. If K equals L, unknown
            // blocks get length 0.
            for (std::size_t k = 0; k < n; ++k)
                lens[k] = given[k] ? *given[k] : (L - K) / static_cast<double>(u);
            // With all lengths known, the spare track becomes equal gaps before, between and after
            // the blocks; at a buffer stop the last gap is left out, so the last block ends at the
            // buffer. For L = 1000 with blocks of 300 and 400, the gaps are 100 each, or 150 each
            // at a buffer, giving 150..450 and 600..1000.
            if (u == 0)
                g = (L - K) / static_cast<double>(to_buffer ? n : n + 1);
        } else {
            std::vector<std::string> names;
            for (const std::string &b : list)
                names.push_back(name_of(b));
            out.over_length.push_back(fmt::format("{}: {:.0f} mm more than the {:.0f} mm {}",
                                                  detail::join(names, ", "), K - L, L,
                                                  label_of(layout, st)));
            // Too much length for the stretch: if all are known, they shrink in proportion, so 800
            // and 700 on 1000 mm become about 533 and 467. If any is unknown, there is no ratio to
            // keep for it, and all blocks get an equal share. Either way they fill L exactly, with
            // no gap.
            for (std::size_t k = 0; k < n; ++k)
                lens[k] = u == 0 ? *given[k] * L / K : L / static_cast<double>(n);
        }
        double p = g;
        for (std::size_t k = 0; k < n; ++k) {
            const double len = lens[k];
            std::vector<Interval> iv = intervals_along(edges, st.edges, p, p + len);
            const BlockSpan span{i, p, p + len};
            // One PlacedBlock per uuid: further pieces add their intervals, span and length to the
            // existing entry, so length_mm is the sum over its spans.
            if (auto at = placed_at.find(list[k]); at != placed_at.end()) {
                PlacedBlock &pb = out.placed[at->second];
                out.split.push_back(
                    fmt::format("{} lies on more than one stretch", name_of(list[k])));
                pb.intervals.insert(pb.intervals.end(), iv.begin(), iv.end());
                pb.length_mm += len;
                pb.spans.push_back(span);
            } else {
                placed_at.emplace(list[k], out.placed.size());
                out.placed.push_back(PlacedBlock{list[k], std::move(iv), {span}, len});
            }
            p += len + g;
        }
    }
    for (const OvBlock &b : blocks)
        if (!placed_at.contains(b.uuid))
            out.undrawn.push_back(b.name);
    return out;
}

// Returns the outermost start and end, in mm along the path, of the parts of a section that lie on
// it. Holes between those parts are included, and intervals on other edges are ignored, so the
// span may describe just a portion of the section. Empty when the section is unknown or does not
// touch the path.
std::optional<std::pair<double, double>>
section_span_on_path(const Layout &layout, const StretchEdges &edges, std::string_view section_id) {
    const Section *sec = section_by_id(layout, section_id);
    if (!sec || edges.empty())
        return std::nullopt;
    std::optional<std::pair<double, double>> out;
    double s = 0;
    for (const auto &[id, reversed] : edges) {
        const Edge *e = edge_by_id(layout, id);
        if (!e)
            continue;
        const double len = e->length_mm;
        for (const Interval &iv : sec->intervals) {
            if (iv.edge != id)
                continue;
            // On a reversed edge the interval's end comes first along the path. With s = 200 and a
            // 100 mm edge, 10..30 becomes 270..290.
            const double a = reversed ? s + len - iv.to_mm : s + iv.from_mm;
            const double b = reversed ? s + len - iv.from_mm : s + iv.to_mm;
            out = out ? std::pair{std::min(out->first, a), std::max(out->second, b)}
                      : std::pair{a, b};
        }
        s += len;
    }
    return out;
}

// Converts a distance along the path into an edge and an offset in that edge's own direction. A
// distance below 0 lands on the start, one past the end gives nothing, and so does an unknown edge
// met on the way, because distances behind it can't be known.
std::optional<EdgeOffset> point_on_path(const Layout &layout, const StretchEdges &edges, double x) {
    double s = 0;
    for (const auto &[id, reversed] : edges) {
        const Edge *e = edge_by_id(layout, id);
        if (!e)
            return std::nullopt;
        const double len = e->length_mm;
        // A point exactly on a joint belongs to the edge that ends there. The small tolerance lets
        // a distance that rounding pushed just past the end of the path still land on the last
        // edge.
        if (x <= s + len + 1e-9) {
            const double off = std::min(len, std::max(0.0, x - s));
            return EdgeOffset{id, reversed ? len - off : off};
        }
        s += len;
    }
    return std::nullopt;
}

// Pairs each value of a with a different value of b, keeping the order of both and making the sum
// of squared distances smallest; returns the index into b for each a. Both lists should be
// ascending. For a = {0.5, 0.6} and b = {0.1, 0.55, 0.9} both want 0.55, yet {1, 2} wins with
// 0.0925 against 0.1625 for {0, 1}. The result is empty if a is empty or longer than b, so callers
// check sizes before indexing it.
std::vector<std::size_t> assign_in_order(const std::vector<double> &a,
                                         const std::vector<double> &b) {
    const std::size_t p = a.size(), q = b.size();
    if (p == 0 || p > q)
        return {};
    const std::size_t w = q + 1;
    // Cell k * w + l holds the lowest cost of pairing the first k values of a within the first l
    // values of b. Cells with l < k stay infinite, as there are too few partners.
    std::vector<double> d((p + 1) * w, kInf);
    std::vector<bool> mark((p + 1) * w, false);
    // Row 0 costs nothing: with no value of a to pair, any number of b may be passed over.
    std::fill(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(w), 0.0);
    for (std::size_t k = 1; k <= p; ++k)
        for (std::size_t l = k; l <= q; ++l) {
            const double diff = a[k - 1] - b[l - 1];
            const double take = d[(k - 1) * w + l - 1] + diff * diff;
            const double skip = d[k * w + l - 1];
            // On a tie the later partner is taken: a = {0.5} with b = {0.5, 0.5} gives index 1.
            // The comparison must also accept equal infinities, so that the first cell of a row
            // gets its mark even when the cost is infinite.
            if (take <= skip) {
                d[k * w + l] = take;
                mark[k * w + l] = true;
            } else {
                d[k * w + l] = skip;
            }
        }
    std::vector<std::size_t> out(p);
    // Reads the choice back from the last cell. A mark means that value k took partner l, so both
    // step back; otherwise only l does.
    for (std::size_t k = p, l = q; k > 0 && l > 0;) {
        if (mark[k * w + l]) {
            out[k - 1] = l - 1;
            --k;
        }
        --l;
    }
    return out;
}

// Finds a spot for sensor k of drawn, which got no section. owners[j] is the index in drawn of the
// sensor that holds sections[j], f is the wanted position as a fraction of the stretch, and lo and
// hi bound it in mm. The position is first fitted to the blocks that name the sensor; then, if it
// falls in a section whose owner it must precede, a 40 mm piece is cut off that section.
Leftover place_leftover(const AgreedStretch &stretch, const Layout &layout,
                        const std::vector<OvBlock> &blocks, const std::vector<DrawnSensor> &drawn,
                        const std::vector<StretchSection> &sections,
                        const std::vector<std::size_t> &owners, std::size_t k, double f, double lo,
                        double hi, const Names &display_names) {
    Leftover out;
    const double L = stretch.length_mm;
    const std::string &uuid = drawn[k].first;
    double p = f * L;

    // Looks up the track extent of a sensor through the section it owns. Gives nothing for sensors
    // that are not drawn here or own no section, which includes sensor k itself.
    auto span_of_sensor = [&](std::string_view sensor) -> std::optional<std::pair<double, double>> {
        auto d = std::find_if(drawn.begin(), drawn.end(),
                              [&](const DrawnSensor &x) { return x.first == sensor; });
        if (d == drawn.end())
            return std::nullopt;
        const std::size_t di = static_cast<std::size_t>(d - drawn.begin());
        for (std::size_t j = 0; j < sections.size(); ++j)
            if (owners[j] == di)
                return section_span_on_path(layout, stretch.edges, sections[j].first);
        return std::nullopt;
    };
    auto names_it = [](const std::vector<OvApproach> &list, std::string_view sensor) {
        return std::any_of(list.begin(), list.end(),
                           [&](const OvApproach &a) { return a.sensor == sensor; });
    };

    // Blocks act one after another on the same p, so a later block that names the sensor starts
    // from the position an earlier one left.
    for (const OvBlock &b : blocks) {
        bool named = false;
        for (const auto &[key, list] : b.approaches)
            named = named || names_it(list, uuid);
        if (!named)
            continue;
        // The block's extent is estimated from the sections of all sensors in its approaches, from
        // the smallest start to the largest end. Without one such section there is nothing to
        // measure against and the block is passed over.
        std::optional<double> ey, ex;
        for (const auto &[key, list] : b.approaches)
            for (const OvApproach &a : list)
                if (auto sp = span_of_sensor(a.sensor)) {
                    ey = ey ? std::min(*ey, sp->first) : sp->first;
                    ex = ex ? std::max(*ex, sp->second) : sp->second;
                }
        if (!ey)
            continue;
        // Keeps the point 20 mm inside the block, or at its middle if the block is shorter than 40
        // mm. The max keeps the upper bound from dropping below the lower one through rounding,
        // which std::clamp does not allow.
        const double margin = std::min((*ex - *ey) / 2, 20.0);
        p = std::clamp(p, *ey + margin, std::max(*ey + margin, *ex - margin));
        for (const auto &[key, dist] : b.distances) {
            if (dist.sensor != uuid)
                continue;
            std::optional<std::pair<double, double>> enter;
            if (auto ap = b.approaches.find(key); ap != b.approaches.end())
                for (const OvApproach &a : ap->second)
                    if (a.role == "enter")
                        if ((enter = span_of_sensor(a.sensor)))
                            break;
            if (enter) {
                // Compares the middle of the entry section with p to get the direction of travel.
                // If entry lies before p, trains run towards ex, and the point must leave after_mm
                // ahead of it: for a block at 200..1200 and after_mm 300, p is at most 900. In the
                // other direction it is at least 500.
                if (enter->first + enter->second < 2 * p)
                    p = std::min(p, *ex - dist.after_mm);
                else
                    p = std::max(p, *ey + dist.after_mm);
            } else if (*ey <= 1 && *ex < L - 1) {
                p = std::min(p, *ex - dist.after_mm);
            } else if (*ey > 1 && *ex >= L - 1) {
                p = std::max(p, *ey + dist.after_mm);
            }
        }
    }
    // Comes last so that the order among the neighbouring sensors outranks the block distances.
    // The min and max give std::clamp ordered bounds whichever way lo and hi arrive.
    p = std::clamp(p, std::min(lo, hi), std::max(lo, hi));

    auto point_at = [&](double x) -> std::optional<NewPointSensor> {
        if (auto at = point_on_path(layout, stretch.edges, x))
            return NewPointSensor{uuid, *at, std::nullopt};
        return std::nullopt;
    };
    std::optional<std::size_t> holder;
    std::pair<double, double> span;
    // Takes the first section whose span contains p, ends included. If p lies on free track, a
    // plain point without a cut is enough.
    for (std::size_t j = 0; j < sections.size() && !holder; ++j)
        if (auto sp = section_span_on_path(layout, stretch.edges, sections[j].first);
            sp && sp->first <= p && p <= sp->second) {
            holder = j;
            span = *sp;
        }
    if (!holder) {
        out.point = point_at(p);
        return out;
    }
    const std::string &owner = drawn[owners[*holder]].first;
    // Ranks a sensor within an approach: "enter" is 0, "in" is 2, any other role is 1, and 3 means
    // not listed. A sensor listed more than once counts with its lowest rank.
    auto role_order = [](const std::vector<OvApproach> &list, std::string_view sensor) {
        int best = 3;
        for (const OvApproach &a : list)
            if (a.sensor == sensor)
                best = std::min(best, a.role == "enter" ? 0 : a.role == "in" ? 2 : 1);
        return best;
    };
    // Set when some approach needs the leftover sensor ahead of the section's owner: it has the
    // lower rank, or it is an "enter" sensor while the distance is tied to the owner. The second
    // branch covers an owner that appears only in the distance and not in the list.
    bool before = false;
    for (const OvBlock &b : blocks) {
        for (const auto &[key, list] : b.approaches) {
            const bool has_left = names_it(list, uuid), has_owner = names_it(list, owner);
            auto d = b.distances.find(key);
            const bool owner_at_distance = d != b.distances.end() && d->second.sensor == owner;
            const int rl = has_left ? role_order(list, uuid) : 3;
            if (has_left && has_owner &&
                (rl < role_order(list, owner) || (rl == 0 && owner_at_distance)))
                before = true;
            else if (has_left && rl == 0 && !has_owner && owner_at_distance)
                before = true;
            if (before)
                break;
        }
        if (before)
            break;
    }
    if (!before) {
        out.point = point_at(p);
        return out;
    }
    const std::string &section_id = sections[*holder].first;
    const std::string name = display(display_names, uuid);
    const Section *sec = section_by_id(layout, section_id);
    // The span measured above covers only this stretch. If the section also has an interval on
    // another edge, its true end is not known here, so it is not cut; the point is still proposed
    // at p along with the problem text.
    bool beyond = !sec;
    if (sec)
        for (const Interval &iv : sec->intervals)
            beyond = beyond || std::none_of(stretch.edges.begin(), stretch.edges.end(),
                                            [&](const auto &e) { return e.first == iv.edge; });
    if (beyond) {
        out.problem =
            fmt::format("{}: comes before {} but it runs on beyond this stretch: place it by hand",
                        name, section_id);
        out.point = point_at(p);
        return out;
    }
    const auto [smin, smax] = span;
    // The cut takes 40 mm, so from 80 mm upwards at least 40 mm stay with the owner.
    if (smax - smin < 80) {
        out.problem =
            fmt::format("{}: comes before {} but it is too short to cut back: place it by hand",
                        name, section_id);
        out.point = point_at(p);
        return out;
    }
    // The piece comes off the end away from the owner, so the two sensors keep their drawn order.
    // For a span 500..700 with the owner first, the piece is 660..700, the point 680 and the cut
    // 660; otherwise the piece is 500..540, the point 520 and the cut 540.
    const bool owner_first = drawn[owners[*holder]].second <= drawn[k].second;
    const double point = owner_first ? smax - 20 : smin + 20;
    const double piece_from = owner_first ? smax - 40 : smin;
    const double cut = owner_first ? smax - 40 : smin + 40;
    const std::optional<EdgeOffset> cut_at = point_on_path(layout, stretch.edges, cut);
    if (!cut_at) {
        out.point = point_at(p);
        return out;
    }
    out.point = point_at(point);
    if (out.point)
        out.point->cut = SectionCut{
            section_id,
            intervals_along(EdgeLookup(layout), stretch.edges, piece_from, piece_from + 40),
            *cut_at};
    return out;
}

namespace {

// A stretch of track, in mm from the stretch's start, meant for one sensor.
struct Place {
    double from = 0;
    double to = 0;
    std::size_t sensor = 0; // into the stretch's sensors taken
};

// Sections and point proposals for the sensors of a stretch that has no sections.
void new_sections_for(const Schematic &schematic, const Layout &layout, const AgreedStretch &st,
                      std::size_t index, double cells, const std::vector<DrawnSensor> &taken,
                      const BlockPlan &bp, SensorPlan &out) {
    const double L = st.length_mm;
    // Drawn extent of each block as fractions of the stretch, comparable with the sensors'
    // fractions. The last cell is inclusive, hence the + 1: cells 2..4 of 10 give 0.2..0.5.
    std::vector<std::pair<std::string, std::pair<double, double>>> extents;
    for (const DrawnAt &d : drawn_along(schematic, st, AttachmentKind::Block)) {
        const double a = d.first_cell / cells, b = (d.last_cell + 1) / cells;
        auto it = std::find_if(extents.begin(), extents.end(),
                               [&](const auto &e) { return e.first == d.att->domain_ref; });
        if (it == extents.end())
            extents.push_back({d.att->domain_ref, {a, b}});
        else
            it->second = {std::min(it->second.first, a), std::max(it->second.second, b)};
    }
    auto span_here = [&](std::string_view block) -> const BlockSpan * {
        for (const PlacedBlock &pb : bp.placed)
            if (pb.block == block)
                for (const BlockSpan &s : pb.spans)
                    if (s.stretch == index)
                        return &s;
        return nullptr;
    };
    // The block a sensor is counted to, with that block's span on this stretch. The pointer refers
    // into bp, which stays unchanged during the call.
    struct Home {
        std::string block;
        const BlockSpan *span = nullptr;
    };
    std::vector<std::optional<Home>> homes(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
        const auto &[uuid, f] = taken[k];
        // Three sources are tried from strongest to weakest: the block whose approaches name the
        // sensor, the block drawn over the same cells, and the block whose placed span contains
        // the sensor's position in mm. The first two count only if that block has a span on this
        // stretch.
        if (auto sb = bp.sensor_blocks.find(uuid); sb != bp.sensor_blocks.end())
            if (const BlockSpan *s = span_here(sb->second)) {
                homes[k] = Home{sb->second, s};
                continue;
            }
        auto ext = std::find_if(extents.begin(), extents.end(), [f = f](const auto &e) {
            return e.second.first - 1e-9 <= f && f <= e.second.second + 1e-9;
        });
        if (ext != extents.end())
            if (const BlockSpan *s = span_here(ext->first)) {
                homes[k] = Home{ext->first, s};
                continue;
            }
        const double x = f * L;
        for (const PlacedBlock &pb : bp.placed) {
            for (const BlockSpan &s : pb.spans)
                if (s.stretch == index && s.from_mm <= x && x <= s.to_mm) {
                    homes[k] = Home{pb.block, &s};
                    break;
                }
            if (homes[k])
                break;
        }
    }
    std::vector<std::optional<Place>> places(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
        if (!homes[k])
            continue;
        // Sensors that share a block split its span evenly in drawn order; g is how many there are
        // and r how many come before this one. Three sensors on 200..800 get 200..400, 400..600
        // and 600..800.
        std::size_t g = 0, r = 0;
        for (std::size_t j = 0; j < taken.size(); ++j)
            if (homes[j] && homes[j]->block == homes[k]->block) {
                if (j < k)
                    ++r;
                ++g;
            }
        const double from = homes[k]->span->from_mm, to = homes[k]->span->to_mm;
        const double step = (to - from) / static_cast<double>(g);
        places[k] = Place{from + static_cast<double>(r) * step,
                          from + static_cast<double>(r + 1) * step, k};
    }
    // Sensors without a block come second, so that they only get track the blocks' sensors left
    // free. The occupied list is built anew for each, because a place given to one must be closed
    // to the next.
    for (std::size_t k = 0; k < taken.size(); ++k) {
        if (homes[k])
            continue;
        const double x = taken[k].second * L;
        std::vector<std::pair<double, double>> occupied;
        for (const auto &pl : places)
            if (pl)
                occupied.emplace_back(pl->from, pl->to);
        // std::strong_order gives a total order over doubles, so the comparison stays valid for
        // the sort even if a value is not a number.
        std::stable_sort(occupied.begin(), occupied.end(), [](const auto &a, const auto &b) {
            return std::strong_order(a.first, b.first) < 0;
        });
        // An empty range at the end of the stretch makes the loop look at the gap behind the last
        // occupied place too.
        occupied.emplace_back(L, L);
        double c = 0;
        std::optional<std::pair<double, double>> best; // window
        double best_dist = kInf;
        for (const auto &[a, b] : occupied) {
            if (a - c >= 10) {
                // nearest_window: the window in gap [c, a] whose middle lies nearest x.
                const double w = std::min(a - c, 100.0);
                // Centres the window on x, then pushes it back inside the gap. For a gap 300..700
                // and x = 320, the centred start 270 moves to 300, so the window is 300..400 and
                // its middle is 30 mm off.
                const double start = std::min(a - w, std::max(c, x - w / 2));
                const double dist = std::abs(start + w / 2 - x);
                if (!best || dist < best_dist) {
                    best = {start, start + w};
                    best_dist = dist;
                }
            }
            // Occupied ranges may overlap, so the next gap starts at the furthest end so far and
            // not simply at the last one.
            c = std::max(c, b);
        }
        if (best)
            places[k] = Place{best->first, best->second, k};
    }
    std::vector<Place> sorted;
    for (const auto &pl : places)
        if (pl)
            sorted.push_back(*pl);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Place &a, const Place &b) {
        return std::strong_order(a.from, b.from) < 0;
    });
    double c = 0;
    for (const Place &pl : sorted) {
        // Places are cut back where they overlap the one before, so the proposed sections never
        // share track. What is left under 10 mm is dropped, and c then stays where it was.
        const double from = std::max(pl.from, c);
        if (pl.to - from < 10)
            continue;
        auto a = point_on_path(layout, st.edges, from);
        auto b = point_on_path(layout, st.edges, pl.to);
        auto mid = point_on_path(layout, st.edges, (from + pl.to) / 2);
        if (a && b && mid)
            out.new_sections.push_back(
                NewSection{taken[pl.sensor].first, *a, *b, *mid,
                           homes[pl.sensor] ? std::optional(homes[pl.sensor]->block) : std::nullopt,
                           pl.to - from});
        c = pl.to;
    }
}

} // namespace

// Pairs the drawn sensors of each stretch with its sections by position. With enough sections each
// sensor gets one; with too few, each section gets one sensor and the rest go to place_leftover;
// with none, new_sections_for proposes them. Reports sensors that share a section or are not
// drawn.
SensorPlan place_sensors(const Schematic &schematic, const Layout &layout, const PlanMatch &match,
                         const std::vector<OvSensor> &sensors, const std::vector<OvBlock> &blocks,
                         const BlockPlan &block_plan) {
    SensorPlan out;
    std::map<std::string_view, const OvSensor *> by_uuid;
    Names names;
    for (const OvSensor &s : sensors) {
        by_uuid.emplace(s.uuid, &s);
        names.emplace(s.uuid, s.name);
    }
    // Sensors already handled on an earlier stretch. One that is drawn on two stretches is used on
    // the first alone, and the final undrawn check reads the same set.
    std::set<std::string, std::less<>> seen;

    for (std::size_t i = 0; i < match.stretches.size(); ++i) {
        const AgreedStretch &st = match.stretches[i];
        std::size_t cells_sum = 0;
        for (const auto &[r, forward] : st.runs)
            if (r < schematic.runs.size())
                cells_sum += schematic.runs[r].track_count;
        // At least 1, as the sensor positions are divided by it.
        const double cells = cells_sum == 0 ? 1.0 : static_cast<double>(cells_sum);

        std::vector<DrawnSensor> drawn;
        std::set<std::string_view> on_stretch;
        for (const DrawnAt &d : drawn_along(schematic, st, AttachmentKind::Sensor))
            if (on_stretch.insert(d.att->domain_ref).second)
                drawn.emplace_back(d.att->domain_ref, (d.sensor_cell + 0.5) / cells);
        std::vector<DrawnSensor> taken;
        for (const DrawnSensor &d : drawn) {
            auto it = by_uuid.find(d.first);
            // Known sensors without an address are left out, while a drawn reference missing from
            // the sensor list is kept and later shown by its uuid.
            if ((it == by_uuid.end() || it->second->address) && !seen.contains(d.first))
                taken.push_back(d);
        }
        const std::size_t m = taken.size();
        if (m == 0)
            continue;
        for (const DrawnSensor &d : taken)
            seen.insert(d.first);

        const double L = st.length_mm;
        // Keeps the division into fractions defined on a stretch of zero length.
        const double Lp = L <= 1e-9 ? 1e-9 : L;
        std::map<std::string, std::pair<bool, double>, std::less<>> edge_map;
        {
            double s = 0;
            for (const auto &[id, reversed] : st.edges)
                if (const Edge *e = edge_by_id(layout, id)) {
                    edge_map[id] = {reversed, s};
                    s += e->length_mm;
                }
        }
        std::vector<StretchSection> sections;
        for (const Section &sec : layout.sections) {
            std::optional<std::pair<double, double>> ext;
            for (const Interval &iv : sec.intervals) {
                auto em = edge_map.find(iv.edge);
                if (em == edge_map.end())
                    continue;
                const Edge *e = edge_by_id(layout, iv.edge);
                const double len = e ? e->length_mm : 0;
                const auto [reversed, s] = em->second;
                const double a = reversed ? s + len - iv.to_mm : s + iv.from_mm;
                const double b = reversed ? s + len - iv.from_mm : s + iv.to_mm;
                ext = ext ? std::pair{std::min(ext->first, a), std::max(ext->second, b)}
                          : std::pair{a, b};
            }
            // A section is represented by the middle of its extent on this stretch, as a fraction.
            // One that reaches into other stretches is considered on each of them, which is how it
            // can end up with two sensors.
            if (ext)
                sections.emplace_back(sec.id, (ext->first + ext->second) / 2 / Lp);
        }
        // The pairing below keeps list order, so the sections must run in track order as the drawn
        // sensors do.
        std::stable_sort(sections.begin(), sections.end(), [](const auto &a, const auto &b) {
            return std::strong_order(a.second, b.second) < 0;
        });
        const std::size_t n = sections.size();
        if (n == 0) {
            new_sections_for(schematic, layout, st, i, cells, taken, block_plan, out);
            continue;
        }
        // Tested ahead of both pairings, since each allocates tables of (n + 1)(m + 1) cells.
        if (table_too_big(n, m)) {
            out.problems.push_back(fmt::format(
                "{}: {} sensors and {} sections are too many to pair here; assign them by hand",
                label_of(layout, st), m, n));
            continue;
        }
        std::vector<double> fs, cs;
        for (const DrawnSensor &d : taken)
            fs.push_back(d.second);
        for (const StretchSection &s : sections)
            cs.push_back(s.second);
        if (n >= m) {
            const std::vector<std::size_t> r = assign_in_order(fs, cs);
            for (std::size_t k = 0; k < m; ++k)
                out.assignments.push_back(
                    SectionAssignment{taken[k].first, sections[r[k]].first, m < n});
            continue;
        }

        // More sensors than sections: each section gets one, pinned ones first.
        std::vector<std::optional<std::size_t>> pin(n);
        // A section whose ov_id names one of these sensors is pinned to it. An ov_id that is not
        // among the taken sensors leaves the section free.
        for (std::size_t j = 0; j < n; ++j)
            if (const Section *sec = section_by_id(layout, sections[j].first); sec && sec->ov_id)
                for (std::size_t k = 0; k < m; ++k)
                    if (taken[k].first == *sec->ov_id) {
                        pin[j] = k;
                        break;
                    }
        std::vector<std::size_t> owner(n);
        {
            // Same table as in assign_in_order with the roles swapped: sections are the short side
            // and look for sensors. A pinned section pays an infinite cost for any other sensor,
            // which forces its own one wherever the order allows.
            const std::size_t w = m + 1;
            std::vector<double> d((n + 1) * w, kInf);
            std::vector<bool> mark((n + 1) * w, false);
            std::fill(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(w), 0.0);
            for (std::size_t a = 1; a <= n; ++a)
                for (std::size_t l = a; l <= m; ++l) {
                    const double diff = cs[a - 1] - fs[l - 1];
                    const double cost = pin[a - 1] && *pin[a - 1] != l - 1 ? kInf : diff * diff;
                    const double take = d[(a - 1) * w + l - 1] + cost;
                    const double skip = d[a * w + l - 1];
                    if (take <= skip) {
                        d[a * w + l] = take;
                        mark[a * w + l] = true;
                    } else {
                        d[a * w + l] = skip;
                    }
                }
            for (std::size_t a = n, l = m; a > 0 && l > 0;) {
                if (mark[a * w + l]) {
                    owner[a - 1] = l - 1;
                    --a;
                }
                --l;
            }
        }
        // Pins that cross can't all be met in order, for example section 0 pinned to sensor 2 and
        // section 1 to sensor 0. The table still yields some pairing then, which is detected here,
        // and the pairing is repeated with all pins ignored.
        bool redo = false;
        for (std::size_t j = 0; j < n; ++j) {
            const double diff = cs[j] - fs[owner[j]];
            if ((pin[j] && *pin[j] != owner[j]) || !std::isfinite(diff * diff))
                redo = true;
        }
        if (redo)
            owner = assign_in_order(cs, fs);
        for (std::size_t j = 0; j < n; ++j)
            out.assignments.push_back(
                SectionAssignment{taken[owner[j]].first, sections[j].first, true});
        for (std::size_t k = 0; k < m; ++k) {
            if (std::find(owner.begin(), owner.end(), k) != owner.end())
                continue;
            // clamp_between_anchors: between the sections of the sensors around k.
            std::optional<std::size_t> below, above;
            // owner rises with j, so the last section with a smaller owner and the first with a
            // larger one are the neighbours of k. Where there is none, the stretch's start or end
            // takes over.
            for (std::size_t j = 0; j < n; ++j) {
                if (owner[j] < k)
                    below = j;
                if (owner[j] > k && !above)
                    above = j;
            }
            // With owners {0, 2} at 0.2 and 0.7, leftover sensor 1 is held within 0.2..0.7; drawn
            // at 0.8, it moves to 0.7. On 2000 mm the bounds passed on are 400 and 1400.
            const double lo_f = below ? cs[*below] : 0, hi_f = above ? cs[*above] : 1;
            const double f =
                std::clamp(taken[k].second, std::min(lo_f, hi_f), std::max(lo_f, hi_f));
            const double lo = below ? cs[*below] * L : 0, hi = above ? cs[*above] * L : L;
            Leftover left =
                place_leftover(st, layout, blocks, taken, sections, owner, k, f, lo, hi, names);
            if (left.problem)
                out.problems.push_back(std::move(*left.problem));
            if (left.point)
                out.new_points.push_back(std::move(*left.point));
        }
        out.notes.push_back(fmt::format(
            "{}: {} sensors in Orvinta, {} sections on the track: {} point sensor(s) proposed",
            label_of(layout, st), m, n, m - n));
    }

    // Collected over all stretches, since a clash arises when separate stretches each give a
    // sensor to the same section. The views point into out.assignments, which must not change
    // while this map is in use.
    std::map<std::string_view, std::vector<std::string_view>> by_section;
    for (const SectionAssignment &a : out.assignments)
        by_section[a.section].push_back(a.sensor);
    for (const auto &[section, list] : by_section)
        if (list.size() > 1) {
            std::vector<std::string> shown;
            for (std::string_view s : list)
                shown.push_back(display(names, std::string(s)));
            out.problems.push_back(
                fmt::format("section {} gets {}", section, detail::join(shown, " and ")));
        }
    // Only sensors with an address are reported, matching the rule by which they are taken above.
    for (const OvSensor &s : sensors)
        if (s.address && !seen.contains(s.uuid))
            out.undrawn.push_back(s.name);
    return out;
}

} // namespace cv::ov
