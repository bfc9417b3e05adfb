/*
 * Measures how well track pieces meet at the nodes and reports joints that use up much of their
 * play. `joints` groups edge ends by node, reduces them to pieces, and measures offset and kink
 * wherever exactly two pieces meet, with the play the library allows them. `joint_play_check`
 * turns each measurement into a share of that play and makes an issue of those above one half.
 */
#include "cv/edit/play.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/edit/systems.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::play {

namespace {

// Brings an angle into the range above -180 up to and including 180: 190 becomes -170, and -540
// becomes 180.
double normalise(double d) {
    d = std::fmod(d, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

// The edge's own end point, heading out of the edge.
Pose end_out(const Edge &e, End end) {
    const Geometry &g = e.geometry;
    if (end == End::B)
        return pose_at(g, length(g));
    // The pose at the start heads into the edge, so it is turned round to head outwards like the
    // one at end B.
    Pose p = pose_at(g, 0);
    p.heading += 180.0;
    return p;
}

// Infinite for a misfit where there is no play at all.
double share(double used, double play, double floor) {
    // Dividing by a play near zero would be meaningless. A misfit above `floor` then counts as
    // infinitely far beyond, while rounding noise counts as nothing.
    if (play > 1e-9)
        return used / play;
    return used > floor ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

// Flex track gets a default `JointPlay`, without a library lookup. Other pieces are looked up by
// their system and trimmed part number.
tracklib::JointPlay edge_play(const Layout &l, const tracklib::Library &lib, const Edge &e,
                              const std::vector<std::string> &systems) {
    if (e.is_flex())
        return {};
    return lib.joint_play(system_of_piece(lib, l, e, systems), trim_ascii(e.source.part_no));
}

std::vector<Joint> joints(const Layout &l, const tracklib::Library &lib) {
    // Found once for the whole layout and handed to each `edge_play` call.
    std::vector<std::string> systems = systems_used(l, lib);
    // Node id -> the edge ends there, in edge order with end A before end B.
    std::map<std::string_view, std::vector<std::pair<std::size_t, End>>> at;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        at[l.edges[i].a].emplace_back(i, End::A);
        at[l.edges[i].b].emplace_back(i, End::B);
    }
    std::vector<Joint> out;
    // The map is ordered, so the joints come out sorted by node id.
    for (const auto &[node, ends] : at) {
        // The first end of each piece, pieces in order of first appearance.
        std::vector<std::pair<std::optional<PlanPiece>, std::pair<std::size_t, End>>> pieces;
        for (const auto &end : ends) {
            const Edge &e = l.edges[end.first];
            std::optional<PlanPiece> key = plan_piece(e);
            bool seen = key && std::any_of(pieces.begin(), pieces.end(),
                                           [&](const auto &p) { return p.first == key; });
            // Each flex edge is a piece of its own, but one edge is one piece.
            if (!key)
                seen = std::any_of(pieces.begin(), pieces.end(), [&](const auto &p) {
                    return !p.first && p.second.first == end.first;
                });
            if (!seen)
                pieces.emplace_back(key, end);
        }
        // One piece is an open end, and with three or more there is no single pair to measure.
        if (pieces.size() != 2)
            continue;
        const Edge &e1 = l.edges[pieces[0].second.first];
        const Edge &e2 = l.edges[pieces[1].second.first];
        Pose p1 = end_out(e1, pieces[0].second.second);
        Pose p2 = end_out(e2, pieces[1].second.second);
        Joint j;
        j.node = std::string(node);
        j.first = {e1.id, pieces[0].second.second};
        j.second = {e2.id, pieces[1].second.second};
        j.offset_mm = Vec2::distance(p1.pos, p2.pos);
        // Two ends that meet without a kink head in opposite directions, hence the 180: headings 0
        // and 180 give -360, which normalises to 0.
        j.angle_deg = std::abs(normalise(p1.heading - p2.heading - 180.0));
        tracklib::JointPlay a = edge_play(l, lib, e1, systems);
        tracklib::JointPlay b = edge_play(l, lib, e2, systems);
        // Where flex meets another piece, that piece's play counts in full. Otherwise the two are
        // averaged: 1.0 mm and 0.6 mm allow 0.8 mm.
        if (e1.is_flex() != e2.is_flex()) {
            tracklib::JointPlay p = e1.is_flex() ? b : a;
            j.play_mm = p.mm;
            j.play_deg = p.deg;
        } else {
            j.play_mm = (a.mm + b.mm) / 2.0;
            j.play_deg = (a.deg + b.deg) / 2.0;
        }
        out.push_back(std::move(j));
    }
    return out;
}

std::vector<Issue> joint_play_check(const Layout &l, const tracklib::Library &lib) {
    std::vector<Issue> out;
    for (const Joint &j : joints(l, lib)) {
        // Skips joints without any play. If just one of the two values is zero, the joint is still
        // judged, and `share` handles the zero.
        if (j.play_mm <= 1e-9 && j.play_deg <= 1e-9)
            continue;
        // Misfits this small are ignored even if the play is smaller still.
        if (j.offset_mm <= 0.05 && j.angle_deg <= 0.02)
            continue;
        double s = 0;
        // The worse of the two shares decides. A NaN share is left out and does not affect the
        // maximum.
        for (double x : {share(j.offset_mm, j.play_mm, 1e-6), share(j.angle_deg, j.play_deg, 1e-6)})
            if (!std::isnan(x))
                s = std::max(s, x);
        // An offset of 0.6 mm with 1.0 mm of play gives 0.6, a warning; 1.2 mm gives 1.2, a
        // contradiction. Exactly 0.5 is not reported, and exactly 1.0 is still a warning.
        if (s <= 0.5)
            continue;
        bool beyond = s > 1.0;
        std::string text = fmt::format("joint {}: {:.1f} of {:.1f} mm, {:.2f} of {:.2f}°",
                                       beyond ? "beyond its play" : "uses most of its play",
                                       j.offset_mm, j.play_mm, j.angle_deg, j.play_deg);
        Issue i = Issue::make(beyond ? Severity::contradiction : Severity::warning, j.node,
                              std::move(text))
                      .with_check("joints")
                      .with_key(beyond ? "issue-joint-beyond" : "issue-joint-play",
                                {{"mm", IssueNum{j.offset_mm, 1}},
                                 {"play", IssueNum{j.play_mm, 1}},
                                 {"deg", IssueNum{j.angle_deg, 2}},
                                 {"playdeg", IssueNum{j.play_deg, 2}}});
        if (const Node *n = node_by_id(l, j.node))
            i.at = n->pos;
        out.push_back(std::move(i));
    }
    return out;
}

} // namespace cv::edit::play
