// Finding a module's end plates from its boards and track, and joining its
// track again to the track it meets at them.
#include "cv/edit/modules.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "ops/join.hpp"
#include "polygon.hpp"

namespace cv::edit::modules {

namespace {

// One side of a board outline, running from corner j to the following corner l; the last corner
// connects back to the first.
struct BoardEdge {
    Vec2 j;
    Vec2 l;
};

} // namespace

// Sorts every board edge of the module into two kinds: edges that lie along another of its edges
// become joints, and the rest are outer edges which may carry a plate. Outer plates come first in
// the result, then the joints. The layout itself is not changed.
std::vector<EndPlate> find_plates(const Layout &l, std::string_view id) {
    const std::vector<std::size_t> boards = boards_of_module(l, id);
    const std::set<std::string> pieces = module_pieces(l, id);

    std::vector<EndPlate> old;
    bool keep_own = false, free = false;
    if (auto m = std::find_if(l.modules.begin(), l.modules.end(), [&](const Module &x) { return x.id == id; });
        m != l.modules.end()) {
        old = m->plates;
        keep_own = m->own_plates;
        // True when the module names no standard and none of its outer plates names a profile;
        // each outer edge then becomes a plate. For an unknown id it stays false, as does
        // keep_own.
        free = m->standard.empty() &&
               std::none_of(old.begin(), old.end(), [](const EndPlate &p) { return !p.joint && !p.profile.empty(); });
    }

    // Positions of the open track ends that belong to this module's own pieces; they later decide
    // whether an outer edge without an old plate gets one.
    std::vector<Vec2> ends;
    for (const std::string &node : open_end_nodes(l))
        if (auto end = open_end_at(l, node); end && pieces.contains(end->edge))
            if (auto pose = end_pose(l, *end))
                ends.push_back(Vec2{pose->x, pose->y});

    std::vector<BoardEdge> edges;
    for (std::size_t b : boards) {
        const auto &o = l.boards[b].outline;
        for (std::size_t k = 0; k < o.size(); ++k)
            edges.push_back({o[k], o[(k + 1) % o.size()]});
    }

    std::vector<EndPlate> outer, joints;
    for (const BoardEdge &e : edges) {
        const double len = Vec2::distance(e.j, e.l);
        // The lower bound on the length avoids dividing by zero when two corners coincide.
        const Vec2 d = (e.l - e.j) * (1 / std::max(len, 1e-9));
        // Stretches the edge far both ways, so that the distance test below measures against its
        // whole line and not just the edge itself.
        const Vec2 far_j = e.j - d * 1000000.0, far_l = e.l + d * 1000000.0;
        std::optional<std::pair<double, double>> span;
        for (const BoardEdge &f : edges) {
            // Skips the edge itself, recognised by its corner positions. A neighbour's coinciding
            // edge that runs the other way has its corners swapped and is still compared.
            if (Vec2::distance(f.j, e.j) < 1e-9 && Vec2::distance(f.l, e.l) < 1e-9)
                continue;
            if (geom2::segment_distance(f.j, far_j, far_l) > 2 || geom2::segment_distance(f.l, far_j, far_l) > 2)
                continue;
            const double g = (f.j - e.j).dot(d), h = (f.l - e.j).dot(d);
            // The overlap measured along e and clipped to it. With both edges 500 long and f
            // covering 200 to 700, lo is 200 and hi 500; the overlap of 300 exceeds half the
            // shorter edge, 250, so a joint spans 200 to 500.
            const double hi = std::min(std::max(g, h), len), lo = std::max(std::min(g, h), 0.0);
            if (hi - lo > 0.5 * std::min(Vec2::distance(f.j, f.l), len)) {
                span = {lo, hi};
                break;
            }
        }
        if (span) {
            const Vec2 a = e.j + d * span->first, b = e.j + d * span->second;
            const Vec2 mid = (a + b) * 0.5;
            // A joint is met once from each of the two edges. Midpoints closer than 2 mm count as
            // the same joint, both here and when looking for its old profile.
            auto near_mid = [&](const EndPlate &p) { return Vec2::distance((p.a + p.b) * 0.5, mid) < 2; };
            if (std::any_of(joints.begin(), joints.end(), near_mid))
                continue;
            EndPlate j{"", a, b, "", true, std::nullopt};
            for (const EndPlate &p : old)
                if (p.joint && near_mid(p)) {
                    j.profile = p.profile;
                    break;
                }
            joints.push_back(std::move(j));
            continue;
        }
        auto on_edge = [&](const EndPlate &p) { return !p.joint && plate_lies_on_edge(p, e.j, e.l); };
        // A module that keeps its own plates gets no new ones: old plates on an outer edge are
        // carried over unchanged, and those on none are dropped.
        if (keep_own) {
            for (const EndPlate &p : old)
                if (on_edge(p))
                    outer.push_back(p);
            continue;
        }
        if (free) {
            EndPlate p{"", e.j, e.l, "", false, std::nullopt};
            // The plate takes the full edge, and only the name and side of the first old plate
            // found there survive.
            if (auto first = std::find_if(old.begin(), old.end(), on_edge); first != old.end()) {
                p.name = first->name;
                p.side = first->side;
            }
            outer.push_back(std::move(p));
            continue;
        }
        // Old plates on the edge win over a new one, and there may be several. Only an edge
        // without any is checked for track.
        bool kept = false;
        for (const EndPlate &p : old)
            if (on_edge(p)) {
                outer.push_back(p);
                kept = true;
            }
        if (kept)
            continue;
        // An edge earns a new plate when an open end lies within 15 mm of it or track crosses it.
        const bool end_near = std::any_of(ends.begin(), ends.end(),
                                          [&](Vec2 p) { return geom2::segment_distance(p, e.j, e.l) <= 15; });
        if (end_near || !track_crossings(l, e.j, e.l).empty())
            outer.push_back(EndPlate{"", e.j, e.l, "", false, std::nullopt});
    }

    // Names already in use are collected before any is handed out, so that a new plate cannot take
    // the name of a kept plate further down the list.
    std::set<std::string> names;
    for (const EndPlate &p : outer)
        names.insert(p.name);
    for (EndPlate &p : outer) {
        if (!p.name.empty())
            continue;
        for (std::size_t i = 0;; ++i)
            if (!names.contains(plate_letter(i))) {
                p.name = plate_letter(i);
                names.insert(p.name);
                break;
            }
    }
    // Joints are numbered afresh on each call, so a joint's name may change when boards are added
    // or removed.
    for (std::size_t i = 0; i < joints.size(); ++i)
        joints[i].name = "J" + std::to_string(i + 1);
    outer.insert(outer.end(), joints.begin(), joints.end());
    return outer;
}

// Joins one pair at a time and returns how many joins succeeded. The pairs are searched again
// after each join, because joining changes the layout and the earlier list may no longer match it.
std::size_t join_plates(Layout &l, const tracklib::Library &lib, std::string_view id) {
    const std::set<std::string> pieces = module_pieces(l, id);
    std::size_t count = 0;
    if (pieces.empty())
        return 0;
    for (;;) {
        const auto pairs = join::close_end_pairs(l, pieces, 1.0);
        // Takes the first pair at most 1 mm and 1 degree apart; wider pairs are left open.
        auto pick = std::find_if(pairs.begin(), pairs.end(), [](const command::EndPair &p) {
            return p.distance_mm <= 1 && p.angle_deg <= 1;
        });
        if (pick == pairs.end())
            break;
        // A refused join ends the whole loop. Trying again would find the same pair and never
        // finish.
        if (!join::join_ends(l, lib, pick->piece_end, pick->other).ok())
            break;
        ++count;
    }
    return count;
}

std::vector<UnprofiledPlate> free_plates(const Layout &l) { return unprofiled_open_plates(l); }

} // namespace cv::edit::modules
