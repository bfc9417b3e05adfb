#include "cv/sim/lib.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>

#include "cover_index.hpp"
#include "cv/base/check.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/file/size_checks.hpp"
#include "cv/sim/index_after_delete.hpp"
#include "cv/sim/lookups.hpp"
#include "named.hpp"
#include "same_bits.hpp"

namespace cv::sim {

namespace {

Status check_input(const Layout &layout, const SimConfig &config) {
    if (config.tick_ms == 0)
        return fail("the simulator's tick is 0 ms; it must last at least 1 ms");
    for (const Edge &e : layout.edges) {
        if (!std::isfinite(e.length_mm) || e.length_mm < 0)
            return fail(fmt::format("edge {}: length {} mm is not a length", e.id, e.length_mm));
        CV_TRY(check_edge_shape(e));
    }
    return {};
}

// The sections as the blocks' build and the spans by edge read them: equal,
// their stretches' ends to the bit.
bool same_sections(const Layout &a, const Layout &b) {
    if (a.sections != b.sections)
        return false;
    for (std::size_t i = 0; i < a.sections.size(); ++i)
        for (std::size_t k = 0; k < a.sections[i].intervals.size(); ++k) {
            const Interval &x = a.sections[i].intervals[k], &y = b.sections[i].intervals[k];
            if (!same_bits(x.from_mm, y.from_mm) || !same_bits(x.to_mm, y.to_mm))
                return false;
        }
    return true;
}

bool layout_has_grades(const Layout &layout) {
    for (const Edge &e : layout.edges)
        if (std::abs(e.height_a - e.height_b) > 1e-9 || (e.slope_a && *e.slope_a != 0) ||
            (e.slope_b && *e.slope_b != 0))
            return true;
    return false;
}

// A turnout's piece: the placed piece of its first leg's edge, and the text
// of that leg's name before its first "." (the layout's rule for telling
// the turnouts of one piece).
struct PieceKey {
    std::string_view plan;
    std::size_t index = 0;
    std::optional<std::string_view> prefix;
    auto operator<=>(const PieceKey &) const = default;
};

} // namespace

std::vector<std::vector<std::size_t>> piece_groups(const Layout &layout, const LayoutIndex &index) {
    // First matches by id, as the layout's own lookups take them: the
    // index's own maps while no two records share an id (they hold the
    // later of two), else maps of the first.
    std::unordered_map<std::string_view, std::size_t> first_edge_map, first_turnout_map;
    const bool edge_ids_unique = index.edge_by_id.size() == layout.edges.size();
    const bool turnout_ids_unique = index.turnout_by_id.size() == layout.turnouts.size();
    if (!edge_ids_unique)
        for (std::size_t i = 0; i < layout.edges.size(); ++i)
            first_edge_map.emplace(layout.edges[i].id, i);
    if (!turnout_ids_unique)
        for (std::size_t i = 0; i < layout.turnouts.size(); ++i)
            first_turnout_map.emplace(layout.turnouts[i].id, i);
    auto first_edge = [&](std::string_view id) -> std::optional<std::size_t> {
        if (edge_ids_unique)
            return index.edge(id);
        auto it = first_edge_map.find(id);
        return it == first_edge_map.end() ? std::nullopt : std::optional(it->second);
    };
    auto first_turnout = [&](std::string_view id) {
        if (turnout_ids_unique)
            return *index.turnout(id);
        return first_turnout_map.at(id);
    };
    std::vector<std::optional<PieceKey>> keys(layout.turnouts.size());
    std::map<PieceKey, std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < layout.turnouts.size(); ++i) {
        const Turnout &t = layout.turnouts[i];
        if (t.legs.empty())
            continue;
        const std::optional<std::size_t> e = first_edge(t.legs[0].end.edge);
        if (!e)
            continue;
        const Edge &edge = layout.edges[*e];
        std::string_view name = t.legs[0].name;
        std::optional<std::string_view> prefix;
        if (auto dot = name.find('.'); dot != std::string_view::npos)
            prefix = name.substr(0, dot);
        keys[i] = PieceKey{edge.source.plan, edge.source.index, prefix};
        members[*keys[i]].push_back(i);
    }
    std::vector<std::vector<std::size_t>> out(layout.turnouts.size());
    for (std::size_t i = 0; i < layout.turnouts.size(); ++i) {
        const std::size_t first = first_turnout(layout.turnouts[i].id);
        const std::optional<PieceKey> &key = keys[first];
        std::vector<std::size_t> ids;
        if (key)
            ids = members.at(*key);
        else
            ids = {first};
        for (std::size_t m : ids)
            if (auto k = index.turnout(layout.turnouts[m].id))
                out[i].push_back(*k);
    }
    return out;
}

TrainPair train_pair(std::string_view a, std::string_view b) {
    if (b < a)
        std::swap(a, b);
    return {std::string(a), std::string(b)};
}

Result<Sim> Sim::create(Layout layout, const SimConfig &config) {
    return create(std::move(layout), config, nullptr);
}

Result<Sim> Sim::create(Layout layout, const SimConfig &config, const Sim *previous) {
    return create(std::move(layout), config, previous, nullptr);
}

Result<Sim> Sim::create(Layout layout, const SimConfig &config, const Sim *previous,
                        const TrackParts *parts) {
    CV_TRY(check_input(layout, config));
    // Most edits (a piece moved, a signal set) leave the track's joins and
    // lengths and the sections as they were: the index, the sections' spans
    // by edge and, with the blocks unchanged too, the blocks and their gap
    // walks are then those of the build before (on a club plan most of a
    // build).
    const bool same_index = previous && LayoutIndex::builds_same(layout, previous->layout);
    const TrackParts *earlier =
        !same_index && parts && LayoutIndex::builds_same(layout, parts->of) ? parts : nullptr;
    const Layout *from = same_index ? &previous->layout : earlier ? &earlier->of : nullptr;
    const bool same_spans = from && same_sections(layout, *from);
    const bool same_blocks = same_spans && layout.blocks == from->blocks;
    LayoutIndex index;
    // Where each edge of the build before went, when this track is its
    // track with a few edges taken out: the blocks' walks that read nothing
    // else are then taken over. On the same track, each edge stays.
    std::optional<std::vector<std::size_t>> edge_at;
    std::vector<std::size_t> touched_nodes;
    if (same_index) {
        index = previous->index;
    } else if (earlier) {
        index = earlier->index;
    } else if (auto after_delete = previous ? renumbered_after_delete(layout, previous->layout,
                                                                       previous->index)
                                            : std::nullopt) {
        index = std::move(after_delete->index);
        edge_at = std::move(after_delete->edge_at);
        touched_nodes = std::move(after_delete->touched_nodes);
    } else {
        CV_ASSIGN_OR_RETURN(index, LayoutIndex::build(layout));
    }

    Sim s;
    s.config = config;
    s.rng = Rng(config.seed);
    s.layout = std::move(layout);
    s.index = std::move(index);
    const Layout &l = s.layout;
    const LayoutIndex &x = s.index;

    s.has_grades = layout_has_grades(l);

    s.turnouts.reserve(l.turnouts.size());
    s.turnout_legs.reserve(l.turnouts.size());
    s.turnout_trailing.reserve(l.turnouts.size());
    for (const Turnout &t : l.turnouts) {
        TurnoutState st = TurnoutState::initial(t);
        s.turnout_legs.push_back(st.position < t.positions.size() ? t.positions[st.position].leg
                                                                  : 0);
        s.turnouts.push_back(std::move(st));
        s.turnout_trailing.push_back(t.effective_trailing(l.settings.trailing));
    }
    s.signals.reserve(l.signals.size());
    for (const Signal &sig : l.signals)
        s.signals.push_back(SignalState::initial(sig));
    s.outputs_on.assign(l.outputs.size(), false);

    // Each section's stretches by edge position, looked up once for the
    // spans by edge and the blocks when neither is taken over.
    std::vector<std::vector<EdgeInterval>> section_spans;
    if (same_spans) {
        s.sections_by_edge = same_index ? previous->sections_by_edge : earlier->sections_by_edge;
    } else {
        section_spans.reserve(l.sections.size());
        s.sections_by_edge.resize(l.edges.size());
        for (std::size_t i = 0; i < l.sections.size(); ++i)
            for (const EdgeInterval &e :
                 section_spans.emplace_back(indexed_intervals(l.sections[i].intervals, x)))
                s.sections_by_edge[e.edge].push_back({i, e.from_mm, e.to_mm});
    }
    s.point_sensors_by_edge.resize(l.edges.size());
    for (std::size_t i = 0; i < l.point_sensors.size(); ++i)
        if (auto e = x.edge(l.point_sensors[i].edge))
            s.point_sensors_by_edge[*e].push_back({i, l.point_sensors[i].offset_mm});

    if (same_blocks) {
        s.blocks = same_index ? previous->blocks : earlier->blocks;
        s.block_walks = same_index ? previous->block_walks : earlier->block_walks;
    } else {
        if (same_index) {
            edge_at.emplace(x.edge_lengths.size());
            std::iota(edge_at->begin(), edge_at->end(), std::size_t{0});
        }
        std::optional<BlocksBefore> walked_before;
        if (edge_at && previous->block_walks)
            walked_before.emplace(BlocksBefore{previous->index, previous->blocks,
                                               *previous->block_walks, *edge_at, touched_nodes});
        std::optional<std::vector<std::vector<EdgeInterval>>> spans;
        if (!same_spans)
            spans = std::move(section_spans);
        BuiltBlocks built =
            build_blocks_walked(l, x, std::move(spans), walked_before ? &*walked_before : nullptr);
        s.blocks = std::move(built.blocks);
        s.block_walks = std::move(built.walks);
    }

    s.fouling_areas.reserve(l.turnouts.size());
    // Most edits leave most junctions as they were: those keep their areas.
    std::optional<MeasuredJunctions> measured;
    if (previous)
        measured.emplace(MeasuredJunctions{previous->layout, previous->index,
                                           previous->fouling_areas, previous->config.clearance_mm});
    for (std::size_t t = 0; t < l.turnouts.size(); ++t) {
        std::optional<FoulingArea> kept;
        if (measured)
            kept = kept_junction_area(l, x, t, config.clearance_mm, *measured);
        s.fouling_areas.push_back(kept ? std::move(*kept)
                                       : junction_fouling_area(l, x, t, config.clearance_mm));
    }
    for (FoulingArea &area : crossing_areas(l, config.clearance_mm))
        s.fouling_areas.push_back(std::move(area));

    s.tables.reserve(l.tables.size());
    s.table_feedback.reserve(l.tables.size());
    for (const Table &t : l.tables) {
        TableState st;
        st.current = t.default_position_index();
        s.table_feedback.push_back({table_feedback_entries(l, t, st.current), {}, false});
        s.tables.push_back(st);
    }

    s.turnout_siblings = piece_groups(l, x);

    s.edge_cut = s.edge_cut_flags();

    if (!l.cable_cars.empty()) {
        // The ground is costly: built once for all the ropes, and only here.
        const CableGround ground(l);
        const HeightSampler on_ground = ground.sampler();
        s.cable_cars.reserve(l.cable_cars.size());
        for (const CableCar &car : l.cable_cars)
            s.cable_cars.push_back({cable_rope_line(l, car, on_ground), false, 0.0});
    }
    s.ir_module_states.reserve(l.ir_modules.size());
    for (const IrModule &m : l.ir_modules)
        s.ir_module_states.push_back(IrModuleState::initial(m));
    s.magnet_poles = magnet_pole_points(l);

    for (std::size_t i = 0; i < l.sections.size(); ++i)
        if (l.sections[i].power)
            s.powered_sections.push_back(i);
    s.section_reported.assign(l.sections.size(), false);
    s.section_detected.assign(l.sections.size(), false);
    s.section_overrides.assign(l.sections.size(), {});
    s.point_sensor_active.assign(l.point_sensors.size(), false);

    s.power_by_central.emplace(std::nullopt, true);
    s.index_by_edge();
    if (previous)
        s.view_lookups.carry_from(previous->view_lookups);
    s.track_from = same_index ? TrackFrom::previous : earlier ? TrackFrom::earlier : TrackFrom::built;
    return s;
}

TrackParts take_track_parts(Sim &sim) {
    TrackParts out;
    const Layout &l = sim.layout;
    out.of.nodes = l.nodes;
    out.of.edges.reserve(l.edges.size());
    for (const Edge &e : l.edges) {
        Edge &kept = out.of.edges.emplace_back();
        kept.id = e.id;
        kept.a = e.a;
        kept.b = e.b;
        kept.length_mm = e.length_mm;
    }
    out.of.turnouts = l.turnouts;
    out.of.sections = l.sections;
    out.of.blocks = l.blocks;
    out.index = std::move(sim.index);
    out.sections_by_edge = std::move(sim.sections_by_edge);
    out.blocks = std::move(sim.blocks);
    out.block_walks = std::move(sim.block_walks);
    return out;
}

void Sim::push_event(EventKind kind) {
    events.push_back({config.tick_ms * tick_count, std::move(kind)});
}

void Sim::set_trains(const TrainsFile &trains) {
    trains_file = trains;
    if (!this->trains.empty())
        return;
    bool moved = false;
    for (const TablePlacement &stop : trains.tables)
        for (std::size_t t = 0; t < layout.tables.size() && t < tables.size(); ++t) {
            if (layout.tables[t].id != stop.table)
                continue;
            if (auto i = index_of_name(layout.tables[t].positions, stop.position);
                i && !tables[t].moving && tables[t].current != *i) {
                tables[t].current = *i;
                tables[t].queued.reset();
                update_table_feedback(t);
                moved = true;
            }
            break;
        }
    if (moved)
        edge_cut = edge_cut_flags();
}

void Sim::set_train_speed(std::string_view name, double speed_mm_s) {
    for (SimTrain &t : trains)
        if (t.name == name) {
            t.speed_mm_s = speed_mm_s > 0 ? speed_mm_s : 0.0;
            t.forward = t.wanted_forward;
            return;
        }
}

const SimTrain *Sim::train_by_name(std::string_view name) const {
    for (const SimTrain &t : trains)
        if (t.name == name)
            return &t;
    return nullptr;
}

bool Sim::power_on() const {
    for (const auto &[central, on] : power_by_central)
        if (!on)
            return false;
    return true;
}

RouteContext Sim::route() const {
    return {turnout_legs, turnout_trailing, edge_cut};
}

namespace {

// Edge e's list, or none past the lists' end.
template <class T>
std::span<const T> list_at(const std::vector<std::vector<T>> &lists, std::size_t e) {
    return e < lists.size() ? std::span<const T>(lists[e]) : std::span<const T>();
}

} // namespace

void Sim::index_by_edge() {
    // Counted per edge, then filled in place: no list per edge is made (on
    // a club plan some ten thousand small allocations a build). Each edge's
    // spans keep the order of their owners.
    const std::size_t edges = layout.edges.size();
    EdgeSpans &f = edge_spans;
    f.start.assign(edges + 1, {});
    for (const FoulingArea &area : fouling_areas)
        for (const EdgeInterval &iv : area)
            ++f.start[iv.edge].fouling;
    for (const SimBlock &b : blocks)
        for (const EdgeInterval &iv : b.intervals)
            ++f.start[iv.edge].block;
    for (std::size_t e = 0; e < edges; ++e) {
        f.start[e].section = static_cast<std::uint32_t>(list_at(sections_by_edge, e).size());
        f.start[e].point = static_cast<std::uint32_t>(list_at(point_sensors_by_edge, e).size());
    }
    EdgeSpans::Start run;
    for (std::size_t e = 0; e <= edges; ++e) {
        const EdgeSpans::Start n = f.start[e];
        f.start[e] = run;
        run.fouling += n.fouling;
        run.block += n.block;
        run.section += n.section;
        run.point += n.point;
    }
    f.fouling.resize(run.fouling);
    f.blocks.resize(run.block);
    f.sections.resize(run.section);
    f.points.resize(run.point);
    // Where each edge's next span goes.
    std::vector<EdgeSpans::Start> next(f.start.begin(), f.start.end() - 1);
    for (std::size_t a = 0; a < fouling_areas.size(); ++a)
        for (const EdgeInterval &iv : fouling_areas[a])
            f.fouling[next[iv.edge].fouling++] = {a, iv.from_mm, iv.to_mm};
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const EdgeInterval &iv : blocks[b].intervals)
            f.blocks[next[iv.edge].block++] = {b, iv.from_mm, iv.to_mm};
    for (std::size_t e = 0; e < edges; ++e) {
        std::ranges::copy(list_at(sections_by_edge, e), f.sections.begin() + f.start[e].section);
        std::ranges::copy(list_at(point_sensors_by_edge, e), f.points.begin() + f.start[e].point);
    }
    f.kinds.assign(edges, 0);
    for (std::size_t e = 0; e < edges; ++e) {
        const EdgeSpans::Start &a = f.start[e], &b = f.start[e + 1];
        f.kinds[e] = static_cast<std::uint8_t>((a.fouling != b.fouling ? EdgeSpans::kFouling : 0) |
                                               (a.block != b.block ? EdgeSpans::kBlock : 0) |
                                               (a.section != b.section ? EdgeSpans::kSection : 0) |
                                               (a.point != b.point ? EdgeSpans::kPoint : 0));
    }
    ++edge_spans_generation;
    tick_scratch.forget_keys();
    cover_scratch.built = false;
}

namespace {

// What `c.stretches` touch, into `c`: the fouling areas (ascending, once
// each), the blocks, the sections and the point sensors.
void touched(const EdgeSpans &spans, TrainCover &c) {
    c.areas.clear();
    c.blocks.clear();
    c.sections.clear();
    c.points.clear();
    for (const EdgeInterval &x : c.stretches) {
        const std::uint8_t kinds = spans.kinds[x.edge];
        // Most edges carry nothing: their byte is all that is read of them.
        if (kinds == 0)
            continue;
        const EdgeSpans::Start &from = spans.start[x.edge], &to = spans.start[x.edge + 1];
        if (kinds & EdgeSpans::kFouling)
            for (std::uint32_t k = from.fouling; k < to.fouling; ++k) {
                const OwnedSpan &a = spans.fouling[k];
                if (x.from_mm < a.to_mm - 1e-6 && a.from_mm < x.to_mm - 1e-6)
                    c.areas.push_back(a.owner);
            }
        if (kinds & EdgeSpans::kBlock)
            for (std::uint32_t k = from.block; k < to.block; ++k) {
                const OwnedSpan &b = spans.blocks[k];
                if (x.from_mm < b.to_mm - 1e-6 && b.from_mm < x.to_mm - 1e-6 &&
                    std::find(c.blocks.begin(), c.blocks.end(), b.owner) == c.blocks.end())
                    c.blocks.push_back(b.owner);
            }
        if (kinds & EdgeSpans::kSection)
            for (std::uint32_t k = from.section; k < to.section; ++k) {
                const SectionSpan &s = spans.sections[k];
                if (x.to_mm - 1e-6 > s.from_mm && s.to_mm - 1e-6 > x.from_mm)
                    c.sections.push_back(s.section);
            }
        if (kinds & EdgeSpans::kPoint)
            for (std::uint32_t k = from.point; k < to.point; ++k) {
                const PointSensorSpot &p = spans.points[k];
                if (x.from_mm <= p.offset_mm && p.offset_mm <= x.to_mm)
                    c.points.push_back(p.sensor);
            }
    }
    // A handful at most, each often more than once: an insertion that
    // drops repeats costs less than sorting.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < c.areas.size(); ++k) {
        const std::size_t a = c.areas[k];
        std::size_t at = kept;
        while (at > 0 && c.areas[at - 1] > a)
            --at;
        if (at > 0 && c.areas[at - 1] == a)
            continue;
        for (std::size_t j = kept; j > at; --j)
            c.areas[j] = c.areas[j - 1];
        c.areas[at] = a;
        ++kept;
    }
    c.areas.resize(kept);
}

} // namespace

TrainCover Sim::cover_of(std::vector<EdgeInterval> stretches) const {
    TrainCover c;
    c.stretches = std::move(stretches);
    touched(edge_spans, c);
    return c;
}

TrainCover Sim::cover_of(const SimTrain &train) const {
    TrainCover c;
    cover_of(train, c);
    return c;
}

void Sim::cover_of(const Path &path, double length_mm, TrainCover &c) const {
    path.intervals_between(index, 0, length_mm, c.stretches);
    touched(edge_spans, c);
}

double Sim::cover_spare_mm(const TrainCover &c, bool forward) const {
    // A joint inside the cover comes out of the walk exactly at its edge's
    // end, or a few ulps off from tick to tick; the latter is kept this far
    // from any border, and so are the moving ends.
    constexpr double kMarginMm = 1e-7;
    constexpr double kFar = std::numeric_limits<double>::infinity();
    double spare = kFar;
    const std::size_t n = c.stretches.size();
    for (std::size_t k = 0; k < n; ++k) {
        const EdgeInterval &x = c.stretches[k];
        const std::uint8_t kinds = edge_spans.kinds[x.edge];
        if (kinds == 0 && k != 0 && k + 1 != n)
            continue;
        const double len = index.edge_lengths[x.edge];
        const bool from_joint = x.from_mm == 0 || x.from_mm == len;
        const bool to_joint = x.to_mm == 0 || x.to_mm == len;
        // The front's and the rear's stretch move at one end, the other
        // being a joint that stays where it is; a lone stretch at both.
        bool from_moves = false, to_moves = false;
        // Which way along the edge a moving end goes: up (1), down (-1),
        // or not known from the cover (0: either way counts).
        int way = 0;
        if (n == 1 || (from_joint == to_joint && (k == 0 || k + 1 == n))) {
            from_moves = to_moves = true;
        } else if (k == 0 || k + 1 == n) {
            from_moves = !from_joint;
            to_moves = !to_joint;
            // Going forwards the front leaves its joint and the rear comes
            // to its own; backwards the other way round.
            const bool away = (k == 0) == forward;
            way = from_moves == away ? -1 : 1;
        }
        // How far a moving end goes before it is at `at`: a point behind it,
        // but for a margin, it never comes to.
        auto room = [&](double end, double at) {
            if (way == 0)
                return std::abs(end - at);
            const double d = (at - end) * way;
            return d > -kMarginMm ? std::max(d, 0.0) : kFar;
        };
        // A border where a test of this stretch against a span turns over.
        auto border = [&](double at) {
            auto near = [&](double end, bool moves, bool joint) {
                if (moves)
                    spare = std::min(spare, room(end, at));
                else if (!joint && std::abs(end - at) <= kMarginMm)
                    spare = 0;
            };
            near(x.from_mm, from_moves, from_joint);
            near(x.to_mm, to_moves, to_joint);
        };
        // A moving end kept off the joints keeps every stretch of the walk
        // in it: the walk drops a stretch that has shrunk to nothing.
        for (const auto &[end, moves] : {std::pair{x.from_mm, from_moves}, {x.to_mm, to_moves}})
            if (moves)
                spare = std::min({spare, room(end, 0), room(end, len)});
        if (kinds == 0)
            continue;
        const EdgeSpans::Start &from = edge_spans.start[x.edge], &to = edge_spans.start[x.edge + 1];
        for (std::uint32_t j = from.fouling; j < to.fouling; ++j) {
            border(edge_spans.fouling[j].from_mm + 1e-6);
            border(edge_spans.fouling[j].to_mm - 1e-6);
        }
        for (std::uint32_t j = from.block; j < to.block; ++j) {
            border(edge_spans.blocks[j].from_mm + 1e-6);
            border(edge_spans.blocks[j].to_mm - 1e-6);
        }
        for (std::uint32_t j = from.section; j < to.section; ++j) {
            border(edge_spans.sections[j].from_mm + 1e-6);
            border(edge_spans.sections[j].to_mm - 1e-6);
        }
        for (std::uint32_t j = from.point; j < to.point; ++j)
            border(edge_spans.points[j].offset_mm);
    }
    return spare - kMarginMm;
}

void Sim::walk_cover(std::size_t i) {
    std::vector<std::uint8_t> &unwalked = tick_scratch.unwalked;
    if (i >= unwalked.size() || !unwalked[i])
        return;
    const CoverKey &k = tick_scratch.cover_keys[i];
    intervals_of(k.steps, k.front_mm, k.rear_mm, 0, k.length_mm, tick_scratch.covers[i].stretches);
    unwalked[i] = 0;
}

void Sim::walk_covers() {
    for (std::size_t i = 0; i < tick_scratch.unwalked.size(); ++i)
        walk_cover(i);
}

void Sim::tick() {
    ++tick_count;

    // Most ticks finish no turnout move; then the list is not walked.
    const bool turnout_due = turnout_due_first <= tick_count;
    if (turnout_due)
        turnout_due_first = std::numeric_limits<u64>::max();
    for (std::size_t k = 0; turnout_due && k < turnouts.size(); ++k) {
        TurnoutState &st = turnouts[k];
        if (!st.moving)
            continue;
        if (st.due_tick > tick_count) {
            turnout_due_first = std::min(turnout_due_first, st.due_tick);
            continue;
        }
        const Turnout &t = layout.turnouts[k];
        st.moving = false;
        const std::size_t before = st.position;
        st.position = st.target;
        CV_CHECK(st.position < t.positions.size(), "turnout move to a position it does not have");
        turnout_legs[k] = t.positions[st.position].leg;
        if (st.position != before) {
            push_event(event::TurnoutMoved{t.id, t.positions[st.position].name});
            std::optional<std::size_t> node = index.node(t.node);
            CV_CHECK(node.has_value(), "turnout node missing from the index");
            std::vector<std::string> under;
            for (const SimTrain &train : trains)
                if (train_on_turnout(train, *node, k))
                    under.push_back(train.name);
            if (!under.empty())
                push_event(event::TurnoutMovedUnderTrain{t.id, std::move(under)});
        }
        for (std::size_t p = 0; p < t.ports.size() && p < st.port_colours.size(); ++p)
            push_event(event::AccessoryState{t.ports[p].address, to_position(st.port_colours[p]),
                                             t.ports[p].interface});
    }

    for (std::size_t l = 0; l < tables.size(); ++l) {
        TableState &st = tables[l];
        if (!st.moving || st.end_tick > tick_count)
            continue;
        carry_table_trains(l, st.from, st.to);
        std::optional<std::size_t> queued = st.queued;
        st.moving = false;
        st.queued.reset();
        st.current = st.to;
        edge_cut = edge_cut_flags();
        const Table &table = layout.tables[l];
        push_event(event::TableMoved{
            table.id, st.current < table.positions.size() ? table.positions[st.current].name : ""});
        if (queued)
            move_table(l, *queued);
        else
            update_table_feedback(l);
    }

    const double dt = static_cast<double>(config.tick_ms) / 1000.0;
    for (CableCarState &c : cable_cars)
        if (c.running)
            c.elapsed_s += dt;

    // The covers after the trains' step still hold at the checks below:
    // neither road vehicles nor sensors move trains.
    step_trains_into_scratch();
    TickScratch &scratch = tick_scratch;
    const std::vector<TrainCover> &covers = scratch.covers;
    step_cars();
    step_sensors(covers);

    // Trains fouling each other, once when it begins. The trains' step
    // leaves its index up to date unless it joined trains.
    // The pairs are named as in `clash_pairs` and compared with it before
    // anything is copied: standing trains foul each other tick after tick.
    auto &clashing = scratch.clashing;
    clashing.clear();
    CoverIndex near(cover_scratch, layout.edges.size(), fouling_areas.size());
    if (!near.holds(covers.size()))
        near.rebuild(covers);
    // Only trains that share an edge or an area can clash.
    std::vector<std::pair<std::size_t, std::size_t>> &sharing = scratch.sharing;
    near.sharing(sharing);
    if (sharing.size() > 1) {
        std::sort(sharing.begin(), sharing.end());
        sharing.erase(std::unique(sharing.begin(), sharing.end()), sharing.end());
    }
    for (const auto &[l, m] : sharing) {
        walk_cover(l);
        walk_cover(m);
    }
    for (const auto &[l, m] : sharing)
        if (covers_clash(covers[l], covers[m], fouling_areas))
            clashing.emplace_back(&trains[l].name, &trains[m].name);
    auto named = [](const auto &p) {
        return std::pair<const std::string &, const std::string &>(*p.first, *p.second);
    };
    std::sort(clashing.begin(), clashing.end(),
              [&](const auto &a, const auto &b) { return named(a) < named(b); });
    clashing.erase(std::unique(clashing.begin(), clashing.end(),
                               [&](const auto &a, const auto &b) { return named(a) == named(b); }),
                   clashing.end());
    const bool same = std::equal(clashing.begin(), clashing.end(), clash_pairs.begin(),
                                 clash_pairs.end(), [&](const auto &c, const TrainPair &p) {
                                     return *c.first == p.first && *c.second == p.second;
                                 });
    if (!same) {
        std::set<TrainPair> now;
        for (const auto &c : clashing) {
            TrainPair p(*c.first, *c.second);
            if (!clash_pairs.contains(p))
                push_event(event::Collision{{p.first, p.second}});
            now.insert(std::move(p));
        }
        clash_pairs = std::move(now);
    }

    // Blocks with two trains, or with a train none of their sections detects.
    // (block, train) once each, trains ascending; counted per block rather
    // than sorted, and the blocks then walked in order.
    auto &in_block = scratch.in_block;
    in_block.clear();
    // Only the blocks some train is in are walked; their counts are put
    // back to none afterwards, so that the tables need no clearing.
    constexpr std::size_t kNoTrain = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> &per_block = scratch.block_trains, &last = scratch.block_last;
    std::vector<std::size_t> &occupied = scratch.occupied;
    per_block.resize(blocks.size(), 0);
    last.resize(blocks.size(), kNoTrain);
    occupied.clear();
    for (std::size_t i = 0, n = trains.size(); i < n; ++i)
        for (std::size_t b : covers[i].blocks)
            if (last[b] != i) {
                last[b] = i;
                if (per_block[b]++ == 0)
                    occupied.push_back(b);
                in_block.emplace_back(b, i);
            }
    std::sort(occupied.begin(), occupied.end());
    std::vector<std::size_t> &two = scratch.two, &undetected = scratch.undetected;
    two.clear();
    undetected.clear();
    std::vector<EventKind> noted;
    for (std::size_t b : occupied) {
        auto names = [&] {
            std::vector<std::string> out;
            for (const auto &[block, train] : in_block)
                if (block == b)
                    out.push_back(trains[train].name);
            return out;
        };
        if (per_block[b] >= 2) {
            two.push_back(b);
            if (!two_train_blocks.contains(b))
                noted.push_back(event::TwoTrainsInBlock{blocks[b].name, names()});
        }
        const bool seen = std::any_of(blocks[b].sections.begin(), blocks[b].sections.end(),
                                      [&](std::size_t s) { return section_detected[s]; });
        if (!seen) {
            undetected.push_back(b);
            if (!undetected_blocks.contains(b))
                noted.push_back(event::UndetectedInBlock{blocks[b].name, names()});
        }
    }
    for (std::size_t b : occupied) {
        per_block[b] = 0;
        last[b] = kNoTrain;
    }
    // Most ticks they do not change, and then in a few blocks: those are
    // erased and inserted (`now` is ascending), the rest kept as they are.
    auto keep = [](std::set<std::size_t> &set, const std::vector<std::size_t> &now) {
        if (std::equal(set.begin(), set.end(), now.begin(), now.end()))
            return;
        auto it = set.begin();
        std::size_t j = 0;
        while (it != set.end() || j < now.size()) {
            if (j == now.size() || (it != set.end() && *it < now[j])) {
                it = set.erase(it);
            } else if (it == set.end() || now[j] < *it) {
                set.insert(it, now[j]);
                ++j;
            } else {
                ++it;
                ++j;
            }
        }
    };
    keep(two_train_blocks, two);
    keep(undetected_blocks, undetected);
    for (EventKind &e : noted)
        push_event(std::move(e));
}

} // namespace cv::sim
