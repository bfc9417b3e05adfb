/*
 * Keeps a cache of plain plan shapes for the benchwork and paints them on the canvas. refresh
 * fills the cache when the layout revision has moved on; draw_overlay takes a const Editor and
 * paints what the last refresh left, so refresh has to run first for the shapes to match the
 * layout. Both meet in the SubstructureCache of the windows state. Painting maps plan millimetres
 * to screen points with the view's pan and zoom and skips shapes outside the clip rectangle.
 */
#include "ui/windows/substructure_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "app/core/editor.hpp"
#include "app/windows/substructure_edit.hpp"
#include "cv/edit/frames.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui::substructure {

namespace {

constexpr ImU32 kFill = ui::rgba(150, 90, 30, 60);
constexpr ImU32 kRoadbed = ui::rgba(170, 100, 40);
constexpr ImU32 kFrame = ui::rgba(160, 98, 40);
constexpr ImU32 kRiserFill = ui::rgba(97, 33, 6, 128);
constexpr ImU32 kRiser = ui::rgba(194, 65, 12);
// Labels need room: roadbed names above this zoom, riser labels above the next.
constexpr float kRoadbedNamesZoom = 0.25f, kRiserLabelsZoom = 0.4f;

// Plan bounds [a, b] wholly outside the screen rectangle [lo, hi] once
// mapped, with `pad` points around for labels and strokes.
struct Cull {
    Vec2 pan;
    float zoom;
    ImVec2 corner, lo, hi;
    // Needs a as the smallest and b as the largest corner. The pad is in screen points and does
    // not grow with the zoom: with corner.x 0, pan.x 100 and zoom 0.5, b.x = 300 maps to 100,
    // which is out when lo.x is 200 and pad 80, since 100 < 120.
    bool out(Vec2 a, Vec2 b, float pad) const {
        const auto sx = [&](double x) { return corner.x + static_cast<float>(x - pan.x) * zoom; };
        const auto sy = [&](double y) { return corner.y + static_cast<float>(y - pan.y) * zoom; };
        return sx(b.x) < lo.x - pad || sx(a.x) > hi.x + pad || sy(b.y) < lo.y - pad ||
               sy(a.y) > hi.y + pad;
    }
    bool out(const std::vector<Vec2> &plan, float pad) const {
        // Nothing to draw counts as outside; this also keeps front() below from running on an
        // empty vector.
        if (plan.empty())
            return true;
        Vec2 a = plan.front(), b = plan.front();
        for (Vec2 p : plan) {
            a = {std::min(a.x, p.x), std::min(a.y, p.y)};
            b = {std::max(b.x, p.x), std::max(b.y, p.y)};
        }
        return out(a, b, pad);
    }
};

// Unit vector for an angle in degrees: 0 gives (1, 0), 90 gives (0, 1). Times a length in mm it is
// a plan offset.
Vec2 dir(double deg) {
    const double r = deg * std::numbers::pi / 180;
    return {std::cos(r), std::sin(r)};
}

} // namespace

void refresh(Editor &ed) {
    // The next line dereferences the cache pointer untested, so it has to be set by the time this
    // call returns.
    const edit::Substructure &s = cached_substructure(ed);
    SubstructureCache &c = *ed.windows_state().substructure;
    if (c.drawn_revision == ed.core_state().layout_revision)
        return;
    c.roadbed.clear();
    c.risers.clear();
    c.frames.clear();
    for (const edit::RoadbedPiece &p : s.roadbed)
        c.roadbed.push_back({p.name, p.outline, p.centre});
    for (const edit::Riser &r : s.risers)
        c.risers.push_back({r.name, r.pos, r.heading_deg, r.length_mm});
    // Frame lines come from the layout itself, not from s; name and line are moved into the cache.
    for (edit::TerrainFrame &f : edit::frames::terrain_frames(ed.layout()))
        c.frames.push_back({std::move(f.name), std::move(f.plan_line)});
    // Stamped last: if filling the lists throws, the old revision stays and the next call builds
    // them again.
    c.drawn_revision = ed.core_state().layout_revision;
}

void draw_overlay(const Editor &ed, ui::Painter &painter, ImVec2 corner) {
    if (!ed.windows_state().substructure || !ed.canvas_state().show_substructure)
        return;
    const SubstructureCache &s = *ed.windows_state().substructure;
    const float zoom = ed.canvas_state().view.zoom;
    const Vec2 pan = ed.canvas_state().view.pan;
    auto screen = [&](Vec2 p) {
        return ImVec2(corner.x + static_cast<float>(p.x - pan.x) * zoom,
                      corner.y + static_cast<float>(p.y - pan.y) * zoom);
    };
    // One buffer serves all shapes. map_all overwrites it, so a shape has to be painted before the
    // next one is mapped.
    std::vector<ImVec2> pts;
    std::vector<std::uint32_t> tris;
    auto map_all = [&](const std::vector<Vec2> &in) {
        pts.clear();
        for (Vec2 p : in)
            pts.push_back(screen(p));
    };

    // Only what lies in the painter's clip rectangle is drawn: at a close
    // zoom most of a large benchwork is off the canvas.
    const Cull cull{pan, zoom, corner, painter.list().GetClipRectMin(),
                    painter.list().GetClipRectMax()};
    constexpr float kLabelRoom = 80; // points a name may reach beyond its shape

    for (const SubstructureCache::Piece &piece : s.roadbed) {
        if (cull.out(piece.outline, kLabelRoom))
            continue;
        map_all(piece.outline);
        const auto n = static_cast<std::uint32_t>(pts.size());
        tris.clear();
        // The strip between the two sides: point i faces point n - 1 - i.
        for (std::uint32_t i = 0; n >= 4 && i + 2 <= n / 2; ++i) {
            // Two triangles per quad of the strip. Six points give (0,1,4), (0,4,5), then (1,2,3),
            // (1,3,4); fewer than four give none, and the piece gets its outline alone.
            tris.insert(tris.end(), {i, i + 1, n - 2 - i});
            tris.insert(tris.end(), {i, n - 2 - i, n - 1 - i});
        }
        if (!tris.empty())
            painter.mesh(pts, tris, kFill);
        painter.path(pts, ui::Stroke{1, kRoadbed}, true);
        // A piece without a centre line has no place for its name.
        if (zoom > kRoadbedNamesZoom && !piece.centre.empty())
            painter.text(screen(piece.centre[piece.centre.size() / 2]), piece.name,
                         {.size = 11, .colour = kRoadbed, .anchor = {0.5f, 1}});
    }
    for (const SubstructureCache::Frame &f : s.frames) {
        if (cull.out(f.line, kLabelRoom))
            continue;
        map_all(f.line);
        painter.path(pts, ui::Stroke{3, kFrame});
        if (!pts.empty())
            painter.text(ImVec2(pts.front().x + 4, pts.front().y - 4), f.name,
                         {.size = 11, .colour = kFrame, .anchor = {0, 1}});
    }
    // Read from the current settings at each draw, not from the cache. It stays in plan mm, so the
    // squares grow with the zoom.
    const double half = ed.layout().settings.effective_construction().riser_section_mm / 2;
    for (const SubstructureCache::Riser &r : s.risers) {
        // The bounds are just the centre, so the pad must cover the square and its label, whose
        // anchor lies 2.5 halves away. A 40 mm section at zoom 0.5 adds 3 * 20 * 0.5 = 30 points
        // to the 80.
        if (cull.out(r.pos, r.pos, kLabelRoom + static_cast<float>(3 * half) * zoom))
            continue;
        // v runs along the heading, u across it. The corners below go round in order, so the
        // outline does not cross itself: heading 0 and half 20 give offsets (20,20), (20,-20),
        // (-20,-20), (-20,20).
        const Vec2 u = dir(r.heading_deg + 90) * half, v = dir(r.heading_deg) * half;
        const ImVec2 quad[4] = {screen(r.pos + v + u), screen(r.pos + v - u),
                                screen(r.pos - v - u), screen(r.pos - v + u)};
        painter.convex(quad, kRiserFill);
        painter.path(quad, ui::Stroke{1, kRiser}, true);
        if (zoom > kRiserLabelsZoom)
            painter.text(screen(r.pos + u * 2.5),
                         r.name + " · " + i18n::fmt_decimal(r.height_mm, 0),
                         {.size = 10, .colour = kRiser, .anchor = ui::kCentre});
    }
}

} // namespace cv::gui::substructure
