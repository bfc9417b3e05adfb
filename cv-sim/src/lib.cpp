#include "cv/sim/lib.hpp"

#include <cmath>
#include <compare>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/layout/file/size_checks.hpp"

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

bool layout_has_grades(const Layout &layout) {
    for (const Edge &e : layout.edges)
        if (std::abs(e.height_a - e.height_b) > 1e-9 || (e.slope_a && *e.slope_a != 0) ||
            (e.slope_b && *e.slope_b != 0))
            return true;
    return false;
}

// Rope heights over the ground come with the terrain's height field; until
// the simulator has one, ropes are laid over level ground.
std::optional<double> no_ground(double, double) {
    return std::nullopt;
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
    // First matches by id, as the layout's own lookups take them.
    std::unordered_map<std::string_view, std::size_t> first_edge, first_turnout;
    for (std::size_t i = 0; i < layout.edges.size(); ++i)
        first_edge.emplace(layout.edges[i].id, i);
    for (std::size_t i = 0; i < layout.turnouts.size(); ++i)
        first_turnout.emplace(layout.turnouts[i].id, i);
    std::vector<std::optional<PieceKey>> keys(layout.turnouts.size());
    std::map<PieceKey, std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < layout.turnouts.size(); ++i) {
        const Turnout &t = layout.turnouts[i];
        if (t.legs.empty())
            continue;
        auto e = first_edge.find(t.legs[0].end.edge);
        if (e == first_edge.end())
            continue;
        const Edge &edge = layout.edges[e->second];
        std::string_view name = t.legs[0].name;
        std::optional<std::string_view> prefix;
        if (auto dot = name.find('.'); dot != std::string_view::npos)
            prefix = name.substr(0, dot);
        keys[i] = PieceKey{edge.source.plan, edge.source.index, prefix};
        members[*keys[i]].push_back(i);
    }
    std::vector<std::vector<std::size_t>> out(layout.turnouts.size());
    for (std::size_t i = 0; i < layout.turnouts.size(); ++i) {
        const std::optional<PieceKey> &key = keys[first_turnout.at(layout.turnouts[i].id)];
        std::vector<std::size_t> ids;
        if (key)
            ids = members.at(*key);
        else
            ids = {first_turnout.at(layout.turnouts[i].id)};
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
    CV_TRY(check_input(layout, config));
    CV_ASSIGN_OR_RETURN(LayoutIndex index, LayoutIndex::build(layout));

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

    s.sections_by_edge.resize(l.edges.size());
    for (std::size_t i = 0; i < l.sections.size(); ++i)
        for (const Interval &iv : l.sections[i].intervals)
            if (auto e = to_edge_interval(iv, x))
                s.sections_by_edge[e->edge].push_back({i, e->from_mm, e->to_mm});
    s.point_sensors_by_edge.resize(l.edges.size());
    for (std::size_t i = 0; i < l.point_sensors.size(); ++i)
        if (auto e = x.edge(l.point_sensors[i].edge))
            s.point_sensors_by_edge[*e].push_back({i, l.point_sensors[i].offset_mm});

    s.blocks = build_blocks(l, x);

    s.fouling_areas.reserve(l.turnouts.size());
    for (std::size_t t = 0; t < l.turnouts.size(); ++t)
        s.fouling_areas.push_back(junction_fouling_area(l, x, t, config.clearance_mm));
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
        s.cable_cars.reserve(l.cable_cars.size());
        for (const CableCar &car : l.cable_cars)
            s.cable_cars.push_back({cable_rope_line(l, car, no_ground), false, 0.0});
    }
    s.ir_module_states.reserve(l.ir_modules.size());
    for (const IrModule &m : l.ir_modules)
        s.ir_module_states.push_back(IrModuleState::initial(m));
    s.magnet_poles = magnet_pole_points(l);

    s.section_reported.assign(l.sections.size(), false);
    s.section_detected.assign(l.sections.size(), false);
    s.section_overrides.assign(l.sections.size(), {});
    s.point_sensor_active.assign(l.point_sensors.size(), false);

    s.power_by_central.emplace(std::nullopt, true);
    return s;
}

void Sim::push_event(EventKind kind) {
    events.push_back({config.tick_ms * tick, std::move(kind)});
}

void Sim::set_trains(const TrainsFile &trains) {
    trains_file = trains;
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

} // namespace cv::sim
