/*
 * Resolves the settings of turnouts, signals and tables that depend on defaults or on the layout's
 * edges. Values set on the object come first, then a fallback. Tables refer to edges by id, so
 * their queries search the Layout on each call and give an empty result, or a time of 0, when an
 * edge cannot be found.
 */
#include "cv/layout/control.hpp"

#include <cmath>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"

namespace cv {

// The turnout's own setting wins, then the layout's default, then the part number.
Trailing Turnout::effective_trailing(std::optional<Trailing> layout_default) const {
    if (trailing)
        return *trailing;
    if (layout_default)
        return *layout_default;
    std::string_view p = part_no;
    auto first = p.find_first_not_of(" \t\n\r\f\v");
    // A blank part number needs its own case, since substr throws when given npos.
    p = first == std::string_view::npos ? std::string_view{} : p.substr(first);
    if (p.starts_with("SL-E"))
        return Trailing::short_;
    return Trailing::switch_over;
}

const TurnoutPosition *Turnout::position_by_name(std::string_view name) const {
    for (const auto &p : positions)
        if (p.name == name)
            return &p;
    return nullptr;
}

// The leg index is checked here because it may exceed the turnout's legs. The pointer refers into
// legs and is invalid once that vector changes.
Result<const Leg *> Turnout::position_leg(const TurnoutPosition &p) const {
    if (p.leg >= legs.size())
        return fail(
            fmt::format("turnout {} position {} routes to leg {}, but the turnout has {} legs", id,
                        p.name, p.leg, legs.size()));
    return &legs[p.leg];
}

std::vector<SignalAspect> default_aspects(SignalKind kind) {
    using enum PortColor;
    switch (kind) {
    case SignalKind::main:
        return {{"Hp0", {red}}, {"Hp1", {green}}};
    case SignalKind::main_two:
        return {{"Hp0", {red, red}}, {"Hp1", {green, red}}, {"Hp2", {green, green}}};
    case SignalKind::distant:
        return {{"Vr0", {red}}, {"Vr1", {green}}};
    case SignalKind::distant_two:
        return {{"Vr0", {red, red}}, {"Vr1", {green, red}}, {"Vr2", {green, green}}};
    case SignalKind::shunt:
        return {{"Sh0", {red}}, {"Sh1", {green}}};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::vector<SignalAspect> Signal::effective_aspects() const {
    return aspects.empty() ? default_aspects(kind) : aspects;
}

// Falls back to 0 when the name matches nothing, even if positions is empty, so check the size
// before indexing with it.
std::size_t Table::default_position_index() const {
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i].name == default_position)
            return i;
    return 0;
}

// Takes the first track whose edge starts at the node; positions naming a missing edge are passed
// over.
std::optional<std::size_t> Table::track_from_node(const Layout &l, std::string_view node) const {
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (const Edge *e = edge_by_id(l, positions[i].edge); e && e->a == node)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> Table::track_to_node(const Layout &l, std::string_view node) const {
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (const Edge *e = edge_by_id(l, positions[i].edge); e && e->b == node)
            return i;
    return std::nullopt;
}

// Follows the edge in its a to b direction: the next track is the first one starting where this
// one ends.
std::optional<std::size_t> Table::track_after(const Layout &l, std::size_t index) const {
    if (index >= positions.size())
        return std::nullopt;
    const Edge *from = edge_by_id(l, positions[index].edge);
    if (!from)
        return std::nullopt;
    return track_from_node(l, from->b);
}

std::optional<TableTrackNodes> Table::track_nodes(const Layout &l, std::size_t index) const {
    if (index >= positions.size())
        return std::nullopt;
    const Edge *e = edge_by_id(l, positions[index].edge);
    if (!e)
        return std::nullopt;
    return TableTrackNodes{e->a, e->b};
}

double Table::travel_time(const Layout &l, std::size_t from, std::size_t to) const {
    // A set speed counts as at least 0.1 (NaN too), so the time stays finite.
    auto rate = [this](double fallback) {
        if (!speed)
            return fallback;
        return *speed >= 0.1 ? *speed : 0.1;
    };
    // Turns the shorter way round: from 350 to 10 degrees, fmod gives -340, adding 360 gives 20,
    // and at the fallback rate of 6 that takes about 3.3. A missing position or angle counts as 0
    // degrees.
    if (kind == TableKind::turn) {
        auto angle = [this](std::size_t i) {
            return i < positions.size() ? positions[i].angle_deg.value_or(0.0) : 0.0;
        };
        double d = std::fmod(angle(to) - angle(from), 360.0);
        if (d < 0)
            d += 360.0;
        // Adding 360 to a tiny negative remainder can round to exactly 360, which is no turn at
        // all.
        if (d >= 360.0)
            d = 0;
        return std::min(d, 360.0 - d) / rate(6.0);
    }
    auto midpoint = [&](std::size_t i) -> std::optional<Vec2> {
        if (i >= positions.size())
            return std::nullopt;
        const Edge *e = edge_by_id(l, positions[i].edge);
        if (!e)
            return std::nullopt;
        return e->pose_at(e->length_mm / 2).pos;
    };
    auto a = midpoint(from), b = midpoint(to);
    if (!a || !b)
        return 0;
    // Other kinds move in a straight line between the midpoints of the two tracks.
    return Vec2::distance(*a, *b) / rate(15.0);
}

} // namespace cv
