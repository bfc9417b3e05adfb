/*
 * Replaces curved outlines and stepped waters by plain polylines, working on a copy so that the
 * caller's terrain stays as it is. Terrain with neither curves nor steps is not copied: only its
 * address is kept, so it must live as long as it is read through this object.
 */
#include "cv/layout/terrain/flatten.hpp"

#include <algorithm>

#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/water.hpp"

namespace cv::terrain {

namespace {

template <class R> void flatten_points(R &r, bool closed) {
    // The handles belong to the old points, so they are used first and cleared afterwards.
    r.points = outline_polyline(r.points, r.handles, closed);
    r.handles.clear();
}
template <class R> void flatten_outline(R &r) {
    r.outline = outline_polyline(r.outline, r.handles, true);
    r.handles.clear();
}

} // namespace

bool contour_closed(const Contour &c) {
    // Four points are the least: a triangle with its first point repeated at the end.
    return c.points.size() > 3 && Vec2::distance(c.points.front(), c.points.back()) <= 1e-6;
}

FlatTerrain::FlatTerrain(const Terrain &t) : source_(&t) {
    bool steps = std::any_of(t.waters.begin(), t.waters.end(),
                             [](const Water &w) { return !w.steps.empty(); });
    if (!steps && !has_curves(t))
        return;
    Terrain c = t;
    for (Contour &k : c.contours) {
        if (contour_closed(k)) {
            // The repeated last point is taken off before the outline is closed, or it would count
            // as a corner of its own. It is put back afterwards.
            std::vector<Vec2> pts(k.points.begin(), k.points.end() - 1);
            std::vector<Handles> h = k.handles;
            if (h.size() > pts.size())
                h.resize(pts.size());
            k.points = outline_polyline(pts, h, true);
            k.points.push_back(k.points.front());
            k.handles.clear();
        } else {
            flatten_points(k, false);
        }
    }
    for (Wall &w : c.walls)
        flatten_points(w, false);
    for (Profile &p : c.profiles)
        flatten_points(p, false);
    for (Forest &f : c.forests)
        flatten_outline(f);
    for (Square &s : c.squares)
        flatten_outline(s);
    for (GroundCover &g : c.covers)
        flatten_outline(g);
    std::vector<Water> waters;
    for (const Water &w : c.waters) {
        std::vector<Vec2> outline = outline_polyline(w.outline, w.handles, true);
        for (SplitPiece &p : split_by_lines(outline, w.steps, w.level_mm)) {
            Water r;
            r.outline = std::move(p.outline);
            r.level_mm = p.level_mm;
            r.depth_mm = w.depth_mm;
            std::vector<bool> cut;
            cut.reserve(p.edges.size());
            for (const EdgeTag &e : p.edges)
                cut.push_back(e.cut);
            // Pushed in step with `waters`, so both share one index: a water split in three gives
            // three entries, and cut() counts waters after the split.
            cuts_.push_back(std::move(cut));
            waters.push_back(std::move(r));
        }
    }
    c.waters = std::move(waters);
    owned_ = std::move(c);
}

bool FlatTerrain::cut(std::size_t water, std::size_t edge) const {
    return water < cuts_.size() && edge < cuts_[water].size() && cuts_[water][edge];
}

} // namespace cv::terrain
