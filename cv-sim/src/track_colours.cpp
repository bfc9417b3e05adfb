/*
 * Works out the colours of ballast and rails and how they fade where edges meet. The node
 * functions pick a colour per edge and let node_means average it at each node; the resulting
 * NodeColours shifts an edge's own colour towards these means near its ends. For ballast, BedTable
 * first tells which edges need any, and node_ballast takes the answers as one entry per edge in
 * layout order. NodeColours keeps a pointer to the LayoutIndex, which must outlive it.
 */
#include "cv/sim/track_colours.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::sim {

namespace {

// A scale below 1 counts as 1, so the lengths divided by it cannot grow or meet a zero.
double scale_of(const Layout &l) {
    return std::max(l.settings.limits().scale, 1.0);
}

// Summed in the order of the edges, as the table by node id summed them.
template <class Look> NodeColours node_means(const Layout &l, const LayoutIndex &index, Look colour_of) {
    struct Sum {
        Colour c{0, 0, 0};
        double n = 0;
    };
    CV_CHECK(index.edge_nodes.size() == l.edges.size(), "node colours of an index of another layout");
    std::vector<Sum> sums(l.nodes.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        // An edge without a colour is left out of the mean altogether; counted as black it would
        // darken its neighbours.
        std::optional<Colour> c = colour_of(i, l.edges[i]);
        if (!c)
            continue;
        // Each edge counts once at both of its nodes. Where a granite and a basalt edge meet, red
        // is (0.56 + 0.34) / 2 = 0.45.
        for (std::size_t node : {index.edge_nodes[i].first, index.edge_nodes[i].second}) {
            Sum &s = sums[node];
            for (int k = 0; k < 3; ++k)
                s.c[k] += (*c)[k];
            s.n += 1;
        }
    }
    // A node that no coloured edge touches stays empty, which is not the same as black.
    std::vector<std::optional<Colour>> by_node(sums.size());
    for (std::size_t n = 0; n < sums.size(); ++n)
        if (sums[n].n > 0)
            by_node[n] = Colour{sums[n].c[0] / sums[n].n, sums[n].c[1] / sums[n].n, sums[n].c[2] / sums[n].n};
    return NodeColours(index, std::move(by_node), blend_length(l));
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
        // The layout's own systems are asked in their order and the first hit wins; only then is
        // the part looked for without naming a system. A part found nowhere gets no entry, and
        // edge_ballast falls back for it.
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
    // An unknown part gets a bed of 30 mm at scale 87, converted to the layout's scale: at 160
    // that is 2610 / 160, about 16.3 mm. A part that brings its own bed needs no ballast, hence
    // the empty result below.
    if (it == parts.end())
        return Ballast{look, 30.0 * 87.0 / scale_of(l)};
    if (it->second.own)
        return std::nullopt;
    return Ballast{look, it->second.bed_mm};
}

double blend_length(const Layout &l) {
    // Without a setting the length is 60 mm at scale 87, as 5220 / 87. Zero or less switches
    // blending off in NodeColours.
    double b = l.settings.blend_mm ? *l.settings.blend_mm : 5220.0 / scale_of(l);
    return b > 0 ? b : 0.0; // NaN too
}

NodeColours::NodeColours(const LayoutIndex &index, std::vector<std::optional<Colour>> by_node,
                         double blend_mm)
    : index_(&index), by_node_(std::move(by_node)), blend_mm_(blend_mm) {
    any_ = std::any_of(by_node_.begin(), by_node_.end(), [](const auto &c) { return c.has_value(); });
}

Colour NodeColours::colour_at(std::size_t edge, const Edge &e, const Colour &own, double s) const {
    if (!(blend_mm_ > 0))
        return own;
    // Each weight falls from 1 at its end of the edge to 0 at the blend length. With 60 mm, own
    // colour 0.34 and a node mean of 0.45, a point 15 mm from the first end gets 0.34 + 0.75 *
    // 0.11 = 0.4225. At the end itself the mean is reached, so neighbouring edges meet in one
    // colour.
    double wa = std::max(0.0, 1 - s / blend_mm_);
    double wb = std::max(0.0, 1 - (e.length_mm - s) / blend_mm_);
    const auto [a, b] = index_->edge_nodes[edge];
    const Colour ca = by_node_[a].value_or(own);
    const Colour cb = by_node_[b].value_or(own);
    Colour out;
    // On an edge shorter than twice the blend length both shifts add up, and the clamp keeps the
    // sum a valid colour.
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = std::clamp(own[k] + wa * (ca[k] - own[k]) + wb * (cb[k] - own[k]), 0.0, 1.0);
    return out;
}

// Tells whether colour_at could give anything but `own` at the ends; a node without a mean never
// differs, since colour_at uses `own` there.
bool NodeColours::differs_at_ends(std::size_t edge, const Colour &own) const {
    if (!(blend_mm_ > 0) || !any_)
        return false;
    auto differs = [&](std::size_t node) {
        const std::optional<Colour> &c = by_node_[node];
        if (!c)
            return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::fabs((*c)[k] - own[k]) > 0.000001)
                return true;
        return false;
    };
    return differs(index_->edge_nodes[edge].first) || differs(index_->edge_nodes[edge].second);
}

NodeColours node_ballast(const Layout &l, const LayoutIndex &index,
                         const std::vector<std::optional<BedTable::Ballast>> &beds) {
    CV_CHECK(beds.size() == l.edges.size(), "beds of another layout");
    return node_means(l, index, [&](std::size_t i, const Edge &) -> std::optional<Colour> {
        const std::optional<BedTable::Ballast> &b = beds[i];
        // The look `none` has to be caught here, as ballast_colour would return black for it.
        if (!b || b->look == BallastColour::none)
            return std::nullopt;
        return ballast_colour(b->look);
    });
}

NodeColours node_rail_side(const Layout &l, const LayoutIndex &index, RailLook default_look) {
    return node_means(l, index, [&](std::size_t, const Edge &e) -> std::optional<Colour> {
        return rail_side_colour(e.rails.value_or(default_look));
    });
}

NodeColours node_rail_head(const Layout &l, const LayoutIndex &index, RailLook default_look) {
    return node_means(l, index, [&](std::size_t, const Edge &e) -> std::optional<Colour> {
        return rail_head_colour(e.rails.value_or(default_look));
    });
}

} // namespace cv::sim
