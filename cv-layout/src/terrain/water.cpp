/*
 * Divides a water outline into pieces along its step lines and gives each piece a level. Lines are
 * applied in order, each cutting the piece that holds its middle, and both new pieces tag the
 * shared edge with the line's index. Those tags then link neighbours: starting from the piece with
 * the outline's first point, a walk across the cuts hands each newly found piece the level of the
 * step it crossed. A separate function joins pieces with levels already assigned.
 */
#include "cv/layout/terrain/water.hpp"

#include <algorithm>

#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv::terrain {

// Pieces and assignments are matched by index, and the longer list's extra entries are dropped. A
// piece without an assignment takes the base level.
std::vector<Reach> reach_levels(const std::vector<WaterPiece> &pieces,
                                const std::vector<std::optional<StepLevel>> &assignments,
                                double base_level_mm) {
    std::size_t n = std::min(pieces.size(), assignments.size());
    std::vector<Reach> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Reach r;
        r.outline = pieces[i].outline;
        r.sides = pieces[i].sides;
        if (const auto &a = assignments[i]) {
            r.step = a->step;
            r.level_mm = a->level_mm;
        } else {
            r.level_mm = base_level_mm;
        }
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

// A place where the step line meets the outline: t runs from 0 to 1 along the lengthened line, and
// edge k goes from corner k to the next.
struct Crossing {
    double t = 0;
    std::size_t edge = 0;
    Vec2 point;
};

// The two pieces of `piece` cut by the lengthened line a → b, or none.
std::optional<std::pair<SplitPiece, SplitPiece>> cut(const SplitPiece &piece, Vec2 a, Vec2 b,
                                                     std::size_t line) {
    const std::vector<Vec2> &v = piece.outline;
    std::size_t n = v.size();
    Vec2 e = b - a;
    std::vector<Crossing> found;
    for (std::size_t k = 0; k < n; ++k)
        if (auto h = geom::segment_hit(a, e, v[k], v[(k + 1) % n] - v[k]))
            found.push_back({h->s, k, a + e * h->s});
    std::stable_sort(found.begin(), found.end(),
                     [](const Crossing &x, const Crossing &y) { return x.t < y.t; });
    std::vector<Crossing> kept;
    // A line through a corner hits both edges that meet there. Keeping both hits would pair the
    // corner with itself.
    for (const Crossing &c : found)
        if (kept.empty() || Vec2::distance(c.point, kept.back().point) > 1e-6)
            kept.push_back(c);
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const Crossing &x = kept[i], &y = kept[i + 1];
        // The middle of the lengthened line, t = 0.5, is also the middle of the drawn step. Only
        // the two crossings around it are used, so a winding outline is cut where the step lies
        // and not at further crossings.
        if (!(x.t <= 0.5 && 0.5 <= y.t))
            continue;
        if (x.edge == y.edge)
            return std::nullopt;
        // Ordered by edge index, so the first piece takes the corners between the crossings and
        // the second wraps past corner 0. On a square cut through edges 0 and 2, the first gets
        // corners 1 and 2, the second 3 and 0.
        const Crossing &lo = x.edge < y.edge ? x : y, &hi = x.edge < y.edge ? y : x;
        SplitPiece first, second;
        first.outline.push_back(lo.point);
        for (std::size_t k = lo.edge + 1; k <= hi.edge; ++k)
            first.outline.push_back(v[k]);
        first.outline.push_back(hi.point);
        // Edge tags stay parallel to the outline: entry k describes the side from point k to the
        // next. Both crossed edges go to both pieces, and the cut comes last as it closes the
        // ring.
        for (std::size_t k = lo.edge; k <= hi.edge; ++k)
            first.edges.push_back(piece.edges[k]);
        first.edges.push_back({true, line});
        second.outline.push_back(hi.point);
        for (std::size_t k = hi.edge + 1; k < n; ++k)
            second.outline.push_back(v[k]);
        for (std::size_t k = 0; k <= lo.edge; ++k)
            second.outline.push_back(v[k]);
        second.outline.push_back(lo.point);
        for (std::size_t k = hi.edge; k < n; ++k)
            second.edges.push_back(piece.edges[k]);
        for (std::size_t k = 0; k <= lo.edge; ++k)
            second.edges.push_back(piece.edges[k]);
        second.edges.push_back({true, line});
        return std::pair{std::move(first), std::move(second)};
    }
    return std::nullopt;
}

} // namespace

std::vector<SplitPiece> split_by_lines(const std::vector<Vec2> &outline,
                                       const std::vector<WaterStep> &lines, double base_level_mm) {
    std::vector<SplitPiece> pieces(1);
    pieces[0].outline = outline;
    pieces[0].edges.assign(outline.size(), EdgeTag{});
    for (std::size_t n = 0; n < lines.size(); ++n) {
        Vec2 p0 = lines[n].line[0], p1 = lines[n].line[1];
        // A step whose ends coincide has no direction to cut along. The index n still counts it,
        // so tags match the caller's list.
        if (!(Vec2::distance(p0, p1) >= 1e-6))
            continue;
        // Lengthened to five times its size, so that a step drawn short of the banks still reaches
        // them. From x = 0 to 10 it becomes -20 to 30, and the middle stays at 5.
        Vec2 a = p0 + (p0 - p1) * 2.0, b = p1 + (p1 - p0) * 2.0;
        Vec2 m = (a + b) * 0.5;
        std::size_t count = pieces.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!outline_contains(pieces[i].outline, m))
                continue;
            if (auto two = cut(pieces[i], a, b, n)) {
                // The first half replaces the old piece and the second goes to the end, so the
                // other pieces keep their indices.
                pieces[i] = std::move(two->first);
                pieces.push_back(std::move(two->second));
                break;
            }
        }
    }
    for (SplitPiece &p : pieces)
        p.level_mm = base_level_mm;
    // The piece holding the outline's first point keeps the base level. Exact comparison works
    // because cutting copies corners unchanged. If no piece has that point, piece 0 is taken.
    std::size_t seed = 0;
    if (!outline.empty())
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (std::find(pieces[i].outline.begin(), pieces[i].outline.end(), outline[0]) !=
                pieces[i].outline.end()) {
                seed = i;
                break;
            }
    std::vector<bool> levelled(pieces.size(), false);
    levelled[seed] = true;
    std::vector<std::size_t> stack{seed};
    while (!stack.empty()) {
        std::size_t cur = stack.back();
        stack.pop_back();
        for (const EdgeTag &tag : pieces[cur].edges) {
            if (!tag.cut)
                continue;
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                if (levelled[j] || std::find(pieces[j].edges.begin(), pieces[j].edges.end(), tag) ==
                                       pieces[j].edges.end())
                    continue;
                // Marked when first found, so a piece gets its level once even if several cuts
                // lead to it. With base 0 and steps of 5 and 8 in a row, the pieces get 0, 5 and
                // 8.
                levelled[j] = true;
                pieces[j].level_mm = lines[tag.index].level_mm;
                pieces[j].step = tag.index;
                stack.push_back(j);
            }
        }
    }
    return pieces;
}

} // namespace cv::terrain
