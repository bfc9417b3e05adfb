#include "cv/sim/track_colours.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cv/base/text.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::sim {

namespace {

double scale_of(const Layout &l) {
    return std::max(l.settings.limits().scale, 1.0);
}

template <class Look> NodeColourBlend node_means(const Layout &l, Look colour_of) {
    struct Sum {
        Colour c{0, 0, 0};
        double n = 0;
    };
    // Keyed by views of the edges' node ids, which outlive this table; only
    // the table handed back owns copies of them.
    std::unordered_map<std::string_view, Sum> sums;
    sums.reserve(l.nodes.size());
    for (const Edge &e : l.edges) {
        std::optional<Colour> c = colour_of(e);
        if (!c)
            continue;
        for (const std::string *node : {&e.a, &e.b}) {
            Sum &s = sums[*node];
            for (int k = 0; k < 3; ++k)
                s.c[k] += (*c)[k];
            s.n += 1;
        }
    }
    NodeColourBlend out;
    out.blend_mm = blend_length(l);
    out.colours.reserve(sums.size());
    for (auto &entry : sums)
        out.colours[std::string(entry.first)] = {entry.second.c[0] / entry.second.n,
                                                 entry.second.c[1] / entry.second.n,
                                                 entry.second.c[2] / entry.second.n};
    return out;
}

} // namespace

Colour ballast_colour(BallastColour look) {
    switch (look) {
    case BallastColour::granite:
        return {0.56, 0.55, 0.53};
    case BallastColour::basalt:
        return {0.34, 0.34, 0.35};
    case BallastColour::brown_grey:
        return {0.5, 0.46, 0.41};
    case BallastColour::rust:
        return {0.47, 0.34, 0.25};
    case BallastColour::mixed:
        return {0.5, 0.48, 0.45};
    case BallastColour::none:
        break;
    }
    return {0, 0, 0};
}

Colour rail_side_colour(RailLook look) {
    switch (look) {
    case RailLook::new_:
        return {0.52, 0.53, 0.55};
    case RailLook::used:
        return {0.4, 0.3, 0.25};
    case RailLook::rusty:
        return {0.38, 0.24, 0.16};
    }
    return {0.4, 0.3, 0.25};
}

Colour rail_head_colour(RailLook look) {
    switch (look) {
    case RailLook::new_:
        return {0.76, 0.77, 0.8};
    case RailLook::used:
        return {0.82, 0.82, 0.85};
    case RailLook::rusty:
        return {0.44, 0.3, 0.21};
    }
    return {0.82, 0.82, 0.85};
}

BedTable BedTable::build(const Layout &l) {
    const tracklib::Library &lib = tracklib::Library::global();
    BedTable t;
    t.default_look = l.settings.ballast.value_or(BallastColour::granite);
    // Parts looked up already, found or not: most edges share a few parts,
    // and a library lookup walks every system.
    std::unordered_set<std::string> tried;
    for (const Edge &e : l.edges) {
        std::string part(trim_ascii(e.source.part_no));
        if (part.empty() || !tried.insert(part).second)
            continue;
        std::optional<tracklib::ResolvedPart> found;
        for (const std::string &system : l.settings.systems) {
            found = lib.find_part(system, part);
            if (found)
                break;
        }
        if (!found)
            found = lib.find_part(std::nullopt, part);
        if (found && found->system)
            t.parts.emplace(std::move(part), Bed{found->system->bedding, found->system->bed_mm});
    }
    return t;
}

std::optional<BedTable::Ballast> BedTable::edge_ballast(const Layout &l, const Edge &e) const {
    BallastColour look = e.ballast.value_or(default_look);
    auto it = parts.find(std::string(trim_ascii(e.source.part_no)));
    if (it == parts.end())
        return Ballast{look, 30.0 * 87.0 / scale_of(l)};
    if (it->second.own)
        return std::nullopt;
    return Ballast{look, it->second.bed_mm};
}

double blend_length(const Layout &l) {
    double b = l.settings.blend_mm ? *l.settings.blend_mm : 5220.0 / scale_of(l);
    return b > 0 ? b : 0.0; // NaN too
}

NodeColourBlend node_ballast(const Layout &l, const BedTable &beds) {
    return node_means(l, [&](const Edge &e) -> std::optional<Colour> {
        std::optional<BedTable::Ballast> b = beds.edge_ballast(l, e);
        if (!b || b->look == BallastColour::none)
            return std::nullopt;
        return ballast_colour(b->look);
    });
}

NodeColourBlend node_rail_side(const Layout &l, RailLook default_look) {
    return node_means(l, [&](const Edge &e) -> std::optional<Colour> {
        return rail_side_colour(e.rails.value_or(default_look));
    });
}

NodeColourBlend node_rail_head(const Layout &l, RailLook default_look) {
    return node_means(l, [&](const Edge &e) -> std::optional<Colour> {
        return rail_head_colour(e.rails.value_or(default_look));
    });
}

} // namespace cv::sim
