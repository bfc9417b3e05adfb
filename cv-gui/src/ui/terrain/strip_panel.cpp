/*
 * Shows the section along a chosen profile, wall, road or board edge as a plot of heights, and
 * turns pointer use on it into new lists of held points. In a frame strip_panel fetches the
 * section and the points, fixes the Plot that maps them to the screen, draws from back to front,
 * and then lets pointer() pick from the handles just drawn; a changed list is committed last.
 * StripState carries the drag, the selection, the picked stretch, the height range and the hovered
 * distance from frame to frame. On the plan, draw_strip_line reads that state to mark the same
 * line and points.
 */
#include "ui/terrain/strip_panel.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/plan_marks.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/height_axis.hpp"
#include "ui/core/probe.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// `weak` and `accent_text` read at 4.5 : 1 or more on `ground`, the
// panel's colour the strip is drawn on, and `accent_text` on the plan's
// boards too.
struct StripColours {
    ImU32 board, grid, band, warning, strong, weak, ground, accent_text;
};

StripColours strip_colours(bool dark) {
    using ui::rgba;
    // The eight values are positional and follow the order in which StripColours declares its
    // members, so moving a member there means moving its value in both lists.
    if (dark)
        return {rgba(110, 98, 78),  rgba(72, 76, 84),    rgba(60, 90, 150),  rgba(240, 90, 80),
                rgba(230, 232, 236), rgba(150, 155, 165), rgba(36, 38, 43),  rgba(196, 181, 253)};
    return {rgba(190, 172, 140), rgba(200, 204, 210), rgba(147, 180, 245), rgba(210, 50, 45),
            rgba(30, 32, 36),    rgba(100, 105, 115), rgba(242, 243, 246), rgba(91, 33, 182)};
}

constexpr ImU32 kAccent = ui::rgba(124, 58, 237);
constexpr double kNear = 0.5;      // mm: a point on a mark or a crossing
constexpr float kPickRadius = 8;   // screen points

// Maps distances and heights in mm to screen points and back. Screen y grows downwards, so heights
// are counted up from bottom: with heights 0 to 100 between bottom 210 and top 10, a height of 25
// lies at y 160, and height(160) gives 25 again. The functions divide by width, hi - lo and the
// two screen extents, so none of these may be zero; plot_area sees to that.
struct Plot {
    double x0 = 0, width = 1, lo = 0, hi = 100;
    float left = 0, right = 1, top = 0, bottom = 1;
    float x(double d) const { return left + static_cast<float>((d - x0) / width) * (right - left); }
    float y(double h) const {
        return bottom - static_cast<float>((h - lo) / (hi - lo)) * (bottom - top);
    }
    double at(float px) const { return x0 + (px - left) / (right - left) * width; }
    double height(float py) const { return lo + (bottom - py) / (bottom - top) * (hi - lo); }
};

// The limit itself counts as near, and an empty list is near nothing.
bool near_any(const std::vector<double> &list, double d) {
    return std::any_of(list.begin(), list.end(), [d](double m) { return std::abs(m - d) <= kNear; });
}

// The range of distances the strip shows: a board's side, else the line.
std::pair<double, double> visible_range(const StripTarget &t, const SectionView &v) {
    // The last side has no mark after it and runs to the full length. With marks at 0, 400, 1000
    // and 1400 and a length of 2000, side 1 shows 400 to 1000 and side 3 shows 1400 to 2000. A
    // side past the marks falls through to the whole line.
    if (const BoardEdge *e = std::get_if<BoardEdge>(&t); e && e->side < v.marks.size()) {
        const double from = v.marks[e->side];
        const double to = e->side + 1 < v.marks.size() ? v.marks[e->side + 1] : v.length;
        return {from, to};
    }
    return {0, v.length};
}

// Widens lo and hi and never narrows them. The caller starts with lo at plus and hi at minus
// infinity, so lo still above hi afterwards means that no height was found. Heights that are not
// finite are passed over, as one of them would spoil the scale.
void height_extent(const SectionView &v, const std::vector<ProfilePoint> &points, double &lo,
                   double &hi) {
    auto take = [&](double h) {
        if (std::isfinite(h)) {
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    };
    for (const SectionSample &s : v.base.ground)
        if (s.height_mm)
            take(*s.height_mm);
    for (const SectionSample &s : v.base.boards)
        if (s.height_mm)
            take(*s.height_mm);
    for (const ProfilePoint &p : points)
        take(p.height_mm);
    for (const SectionTrack &t : v.base.tracks) {
        take(t.height_mm);
        // A tunnel is drawn as a box up to its portal's height, so the top of the box has to fit
        // into the range too.
        if (t.kind == TrackSampleKind::tunnel)
            take(t.height_mm + v.portal_height);
    }
    for (const auto *list : {&v.wall_top, &v.wall_foot, &v.road_profile, &v.edge_line})
        for (const ProfilePoint &p : *list)
            take(p.height_mm);
    for (const GroundInside &g : v.ground_inside)
        if (g.height_mm)
            take(*g.height_mm);
    for (const edit::TerrainFrame &f : v.frames)
        for (const Vec2 &q : f.outline)
            take(q.y);
}

// The present samples of an optional height as runs of a line.
template <typename T, typename Height>
void optional_line(ui::Painter &painter, const Plot &p, const std::vector<T> &samples, Height height,
                   ui::Stroke s) {
    std::vector<ImVec2> run;
    // A missing height ends the run, which leaves a gap in the line instead of a bridge across it.
    // A run of one sample has nothing to join and draws nothing.
    auto flush = [&] {
        if (run.size() >= 2)
            painter.path(run, s);
        run.clear();
    };
    for (const T &x : samples) {
        if (const std::optional<double> h = height(x))
            run.push_back(ImVec2(p.x(x.at_mm), p.y(*h)));
        else
            flush();
    }
    // The last run has no missing sample behind it to end it.
    flush();
}

// The frame's outline, which runs along its top and back along its foot,
// as the band between the two read at 121 distances.
void frame_shape(ui::Painter &painter, const Plot &p, const edit::TerrainFrame &f) {
    constexpr ImU32 kFrame = ui::rgba(160, 98, 40);
    if (f.outline.size() < 3)
        return;
    std::vector<ImVec2> band;
    std::vector<std::uint32_t> tris;
    for (int i = 0; i <= 120; ++i) {
        const double s = f.s_start + (f.s_end - f.s_start) * i / 120;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t k = 0; k < f.outline.size(); ++k) {
            const Vec2 a = f.outline[k], b = f.outline[(k + 1) % f.outline.size()];
            // A positive product means that both ends lie on the same side of s, so the segment
            // does not reach it; an end exactly on s counts. A vertical segment is left out
            // because the next step divides by its width, and its ends are shared with the
            // segments next to it.
            if ((a.x - s) * (b.x - s) > 0 || a.x == b.x)
                continue;
            // Linear along the segment: from (0, 10) to (100, 30), s = 25 gives 15.
            const double z = a.y + (s - a.x) / (b.x - a.x) * (b.y - a.y);
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
        // No segment reached s. A band of no thickness at z_min still adds its two vertices, which
        // the index arithmetic below counts on.
        if (!(lo <= hi))
            lo = hi = f.z_min;
        band.push_back(ImVec2(p.x(s), p.y(hi)));
        band.push_back(ImVec2(p.x(s), p.y(lo)));
        if (i > 0) {
            // Two triangles join the previous column to this one. After the second column n is 4
            // and they are 0, 1, 2 and 1, 3, 2, where 0 and 1 are the previous top and foot and 2
            // and 3 the new ones.
            const auto n = static_cast<std::uint32_t>(band.size());
            tris.insert(tris.end(), {n - 4, n - 3, n - 2, n - 3, n - 1, n - 2});
        }
    }
    painter.mesh(band, tris, ui::faded(kFrame, 0.22f));
    std::vector<ImVec2> outline;
    double top = -std::numeric_limits<double>::infinity(), top_s = f.s_start;
    for (const Vec2 &q : f.outline) {
        outline.push_back(ImVec2(p.x(q.x), p.y(q.y)));
        // The name stands over the highest point; the strict comparison keeps the first one where
        // several are equally high.
        if (q.y > top) {
            top = q.y;
            top_s = q.x;
        }
    }
    painter.path(outline, ui::Stroke{1.5f, kFrame}, true);
    painter.text(ImVec2(p.x(top_s), p.y(top) - 4), f.name,
                 {.size = 11, .colour = kFrame, .anchor = {0.5f, 1}});
}

// Breaks the line at samples without a height, as optional_line does, so that bare stretches stay
// empty.
void samples_line(ui::Painter &painter, const Plot &p, const std::vector<SectionSample> &samples,
                  ui::Stroke s) {
    std::vector<ImVec2> run;
    auto flush = [&] {
        if (run.size() >= 2)
            painter.path(run, s);
        run.clear();
    };
    for (const SectionSample &x : samples) {
        if (x.height_mm)
            run.push_back(ImVec2(p.x(x.at_mm), p.y(*x.height_mm)));
        else
            flush();
    }
    flush();
}

// Joins the points in the order they are given, without sorting them.
void points_line(ui::Painter &painter, const Plot &p, const std::vector<ProfilePoint> &pts,
                 ui::Stroke s) {
    std::vector<ImVec2> run;
    for (const ProfilePoint &x : pts)
        run.push_back(ImVec2(p.x(x.at_mm), p.y(x.height_mm)));
    if (run.size() >= 2)
        painter.path(run, s);
}


// Where the plot lies on the screen and which heights it shows: while a
// point is dragged the range of the drag's first frame, widened while the
// pointer is held above or below the plot; else the heights shown with a
// margin.
Plot plot_area(StripState &st, const SectionView &v, const StripTarget &target,
               const std::vector<ProfilePoint> &points, ImVec2 at, ImVec2 size) {
    Plot p;
    const auto [x0, x1] = visible_range(target, v);
    p.x0 = x0;
    // At least 1 here and in both screen extents below: a line without length, or a panel smaller
    // than its margins, would otherwise have Plot divide by zero.
    p.width = std::max(x1 - x0, 1.0);
    p.left = at.x + 44;
    p.right = std::max(at.x + size.x - 44, p.left + 1);
    p.top = at.y + 14;
    p.bottom = std::max(at.y + size.y - 14, p.top + 1);
    const ImGuiIO &io = ImGui::GetIO();
    if (st.dragging && st.range_frozen) {
        p.lo = st.range_low;
        p.hi = st.range_high;
        // How far the pointer is outside the plot sets the speed: at 50 points the range grows by
        // its own span per second, at 100 or more by twice that. The time step is capped at 0.1 s,
        // so one slow frame widens it by a fifth at most. The result is stored below, and the next
        // frame goes on from it.
        const float above = std::clamp(p.top - io.MousePos.y, 0.0f, 100.0f);
        const float below = std::clamp(io.MousePos.y - p.bottom, 0.0f, 100.0f);
        const double dt = std::min<double>(io.DeltaTime, 0.1);
        const double span = p.hi - p.lo;
        p.hi += span * above / 50 * dt;
        p.lo -= span * below / 50 * dt;
    } else {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        height_extent(v, points, lo, hi);
        if (!(lo <= hi)) {
            lo = 0;
            hi = 100;
        }
        // 12 % of the range on either side but no less than 15 mm: heights from 0 to 500 get 60,
        // while 0 to 100 would get 12 and are given 15. Equal heights thus still leave a range to
        // divide by.
        const double margin = std::max((hi - lo) * 0.12, 15.0);
        p.lo = lo - margin;
        p.hi = hi + margin;
    }
    // Stored in every frame, not just during a drag, so that the frame in which a drag begins has
    // already left the range the next one continues from.
    st.range_frozen = true;
    st.range_low = p.lo;
    st.range_high = p.hi;
    return p;
}

// The height axis: its grid, and its numbers at the left outside the
// plot's clip.
terrain_axis::Axis height_axis(const Plot &p, const StripColours &c, float left_x) {
    return {.low_mm = p.lo,
            .high_mm = p.hi,
            .top = p.top,
            .bottom = p.bottom,
            .grid_left = p.left,
            .grid_right = p.right,
            .label_x = left_x,
            .grid = c.grid,
            .label = c.weak,
            .probe_key = "strip-axis"};
}

// The height grid, and the marks (board corners, road points) numbered
// from 1.
void grid_and_marks(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c,
                    float left_x) {
    terrain_axis::grid(painter, height_axis(p, c, left_x));
    for (std::size_t k = 0; k < v.marks.size(); ++k) {
        const float x = p.x(v.marks[k]);
        const ImVec2 line[2] = {ImVec2(x, p.top), ImVec2(x, p.bottom)};
        painter.dashed(line, ui::Stroke{0.8f, c.weak}, 4, 4);
        painter.text(ImVec2(x + 3, p.top), std::to_string(k + 1),
                     {.size = 10, .colour = c.weak, .anchor = {0, 0}});
    }
}

// What the line crosses whatever it is: boards, water and the other roads.
void crossed_lines(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c,
                   const StripTarget &target) {
    samples_line(painter, p, v.base.boards, ui::Stroke{1, c.board});
    for (const SectionWater &w : v.base.waters)
        painter.line(ImVec2(p.x(w.from_mm), p.y(w.level_mm)), ImVec2(p.x(w.to_mm), p.y(w.level_mm)),
                     ui::Stroke{2, ui::rgba(50, 105, 170)});
    // The chosen road is left to road_lines. Its index is compared only when the target is a road,
    // since for other kinds the index counts something else.
    const bool road = strip_kind(target) == StripKind::Road;
    for (const SectionRoad &r : v.base.roads)
        if (!(road && r.road == strip_index(target)))
            painter.line(ImVec2(p.x(r.from_mm), p.y(r.height_mm)), ImVec2(p.x(r.to_mm), p.y(r.height_mm)),
                         ui::Stroke{3, ui::rgba(120, 120, 120)});
}

// A profile: the frames built from it, then the ground along it.
void profile_lines(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c) {
    for (const edit::TerrainFrame &f : v.frames)
        frame_shape(painter, p, f);
    samples_line(painter, p, v.base.ground, ui::Stroke{1.5f, c.board});
}

// A wall: the ground on either side, the track beside it dashed, and the
// line not being edited under the one that is.
void wall_lines(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c,
                bool foot) {
    optional_line(painter, p, v.wall_sides, [](const WallSides &w) { return w.a; }, ui::Stroke{1, c.weak});
    optional_line(painter, p, v.wall_sides, [](const WallSides &w) { return w.b; },
                  ui::Stroke{1, ui::faded(c.weak, 0.6f)});
    if (v.track_beside.size() >= 2) {
        std::vector<ImVec2> beside;
        for (const ProfilePoint &q : v.track_beside)
            beside.push_back(ImVec2(p.x(q.at_mm), p.y(q.height_mm)));
        painter.dashed(beside, ui::Stroke{1.2f, c.strong}, 5, 3);
    }
    points_line(painter, p, foot ? v.wall_top : v.wall_foot, ui::Stroke{2, c.weak});
    // Kept faint because held_points later lays the curve through the held points over it at full
    // strength.
    points_line(painter, p, foot ? v.wall_foot : v.wall_top, ui::Stroke{2, ui::faded(kAccent, 0.5f)});
}

// A road: the ground under it and the road's own height along its centre.
void road_lines(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c) {
    samples_line(painter, p, v.base.ground, ui::Stroke{1, c.board});
    // held_points draws handles but no curve for a road, so this is the line that shows the road's
    // height.
    points_line(painter, p, v.road_profile, ui::Stroke{3, ui::rgba(110, 110, 110)});
}

// A board edge: its free stretches and the stretch being picked, the
// ground just inside the edge, and the edge's own height.
void edge_lines(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c,
                const Board *board, const StripState &st) {
    // board is null when the target's index is past the layout's boards; the rest of the edge is
    // drawn all the same. Stretches that reach beyond the shown side are cut off by the clip
    // rectangle strip_panel has pushed.
    if (board)
        for (const std::array<double, 2> &f : free_stretches(*board, std::max(v.length, 1.0))) {
            painter.box(ImVec2(p.x(f[0]), p.top), ImVec2(p.x(f[1]), p.bottom), 0, IM_COL32(9, 19, 9, 30));
            painter.text(ImVec2((p.x(f[0]) + p.x(f[1])) / 2, p.top + 12), i18n::tr("shape-edge-free"),
                         {.size = 10, .colour = c.weak, .anchor = {0.5f, 0}});
        }
    if (st.stretch_picked)
        painter.box(ImVec2(p.x(std::min(st.stretch_from, st.stretch_to)), p.top),
                    ImVec2(p.x(std::max(st.stretch_from, st.stretch_to)), p.bottom), 0,
                    ui::faded(c.band, 0.35f));
    optional_line(painter, p, v.ground_inside, [](const GroundInside &g) { return g.height_mm; },
                  ui::Stroke{1, c.weak});
    points_line(painter, p, v.edge_line, ui::Stroke{2, ui::faded(kAccent, 0.5f)});
}

// The track the line crosses, a tunnel up to its portal's height (in the
// warning colour with the shortfall where a profile's ground does not
// cover it), and the walls crossed.
void track_and_walls(ui::Painter &painter, const Plot &p, const SectionView &v, const StripColours &c,
                     bool profile, double shell) {
    for (const SectionTrack &t : v.base.tracks) {
        const ImVec2 a(p.x(t.at_mm - t.half_width_mm), p.y(t.height_mm));
        if (t.kind == TrackSampleKind::tunnel) {
            const ImVec2 b(p.x(t.at_mm + t.half_width_mm), p.y(t.height_mm + v.portal_height));
            std::optional<double> lack;
            // The ground has to reach the portal's top plus the shell, which strip_panel passes as
            // 0 for a profile without a frame. A track at 100 with a portal height of 60 and a
            // shell of 5 is checked against 165. No value means no lack, and the box keeps its
            // plain colour.
            if (profile)
                lack = tunnel_shortfall(v.base.ground, t.at_mm, t.height_mm + v.portal_height + shell);
            const ImU32 col = lack ? c.warning : c.weak;
            painter.box(ImVec2(a.x, b.y), ImVec2(b.x, a.y), 1, ui::faded(col, 0.15f));
            if (lack) {
                const std::string text = i18n::tr("strip-too-low", {{"mm", i18n::fmt_decimal(*lack, 0)}});
                painter.text(ImVec2((a.x + b.x) / 2, b.y - 2), text,
                             {.size = 10, .colour = c.warning, .anchor = {0.5f, 1}});
                ui::probe_item("strip-too-low", text);
            }
        } else {
            const ImVec2 b(p.x(t.at_mm + t.half_width_mm), p.y(t.height_mm + 11));
            painter.box(ImVec2(a.x, b.y), ImVec2(b.x, a.y), 1, ui::faded(c.strong, 0.6f));
        }
        // On a patch of the strip's ground: the lines drawn before it would
        // run through the digits.
        const std::string height = i18n::fmt_decimal(t.height_mm, 0);
        const ui::TextStyle style{.size = 9.5f, .colour = c.weak, .anchor = {0.5f, 0}};
        const ImVec2 at(p.x(t.at_mm), a.y + 2), size = painter.text_size(height, style);
        painter.box(ImVec2(at.x - size.x / 2 - 2, at.y), ImVec2(at.x + size.x / 2 + 2, at.y + size.y), 2,
                    c.ground);
        painter.text(at, height, style);
    }
    for (const SectionWall &w : v.base.walls)
        painter.line(ImVec2(p.x(w.at_mm), p.y(w.low_mm)), ImVec2(p.x(w.at_mm), p.y(w.high_mm)),
                     ui::Stroke{4, c.weak});
}

// The held points' curve (the dragged point where it is now) and their
// handles, whose screen places the pointer picks from.
void held_points(ui::Painter &painter, const Plot &p, StripState &st, StripKind kind,
                 const std::vector<ProfilePoint> &points, bool from_corners, double x1, double period) {
    const bool edge = kind == StripKind::Edge;
    const double x0 = p.x0;
    // Until the button is released a drag lives in StripState alone, so the moved point is put
    // into a copy here. The index is checked because the list may have become shorter since the
    // drag began.
    std::vector<ProfilePoint> shown = points;
    if (st.dragging && st.drag_index < shown.size())
        shown[st.drag_index] = ProfilePoint{st.drag_at, st.drag_height};
    if (kind != StripKind::Road && !shown.empty()) {
        // The curve needs the points in order of distance, and a point dragged past another breaks
        // that order. Only this copy is sorted: the handles below are numbered by their place in
        // points, which pointer() uses as an index.
        std::vector<ProfilePoint> sorted = shown;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ProfilePoint &a, const ProfilePoint &b) { return a.at_mm < b.at_mm; });
        std::vector<ImVec2> curve;
        for (int i = 0; i <= 300; ++i) {
            // Sampled at 301 even distances over the shown range. An edge is read with its period,
            // as it closes round the board and points on other sides can shape the curve on this
            // one.
            const double d = x0 + (x1 - x0) * i / 300;
            const std::optional<double> h = edge ? terrain::interpolate_periodic(sorted, period, d)
                                                 : terrain::interpolate_points(sorted, d, kind == StripKind::Wall);
            if (h)
                curve.push_back(ImVec2(p.x(d), p.y(*h)));
        }
        if (curve.size() >= 2)
            painter.path(curve, ui::Stroke{2.5f, kAccent});
    }
    // Rebuilt in every frame from what is drawn, so pointer(), which runs later in the same frame,
    // picks handles where the user sees them.
    st.point_hits.clear();
    ui::Probe *probe = ui::context().probe;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // On a closed edge, distance 0 and the full length are the same corner. When the shown
        // side ends at that length, a point at 0 moves to its right end: with a length of 2000 and
        // the side 1400 to 2000, it is drawn at 2000 and not dropped as out of range.
        double d = shown[k].at_mm;
        if (edge && d < kNear && std::abs(period - x1) <= kNear)
            d = period;
        // A point outside the shown range gets no hit box either, so it cannot be picked.
        if (d < x0 - kNear || d > x1 + kNear)
            continue;
        const bool selected = st.point_selected && st.selected_point == k;
        const ImVec2 centre(p.x(d), p.y(shown[k].height_mm));
        const float r = selected ? 5.5f : 4.5f;
        // With from_corners set the handles stay bare rings, and a selected one is told by its
        // larger radius alone.
        if (!from_corners)
            painter.disc(centre, r, selected ? kAccent : IM_COL32_WHITE);
        painter.ring(centre, r, ui::Stroke{1.5f, kAccent});
        st.point_hits.push_back(StripState::Hit{k, centre.x - r, centre.y - r, 2 * r, 2 * r});
        if (probe)
            probe->log(ui::ProbeEntry{fmt::format("strip-point-{}", k), centre.x - r, centre.y - r, 2 * r,
                                      2 * r, selected ? "selected" : "", i18n::fmt_decimal(shown[k].height_mm, 1),
                                      {}});
    }
}

// The shown length, the line's ends, and under the pointer its distance
// and height.
void captions(ui::Painter &painter, const Plot &p, const StripColours &c, StripState &st,
              const SectionView &v, bool edge, bool hovered, double x1) {
    // Where the right end has a label of its own the length moves 40 points to the left to make
    // room for it. A width of 2450 mm is given as 2.45 m.
    painter.text(ImVec2(edge ? p.right : p.right - 40, p.bottom + 2),
                 fmt::format("{} m", i18n::fmt_decimal(p.width / 1000, 2)),
                 {.size = 10, .colour = c.weak, .anchor = {1, 0}});
    if (!edge) {
        painter.text(ImVec2(p.left, p.bottom + 2), i18n::tr("strip-left"),
                     {.size = 10, .colour = c.accent_text, .anchor = {0, 0}});
        painter.text(ImVec2(p.right, p.bottom + 2), i18n::tr("strip-right"),
                     {.size = 10, .colour = c.accent_text, .anchor = {1, 0}});
    }
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (hovered && ImGui::IsMousePosValid() && mouse.x >= p.left - 10 && mouse.x <= p.right + 10 &&
        mouse.y >= p.top - 10 && mouse.y <= p.bottom + 10) {
        const double d = std::clamp(p.at(mouse.x), p.x0, x1);
        const double len = std::max(v.length, 1e-9);
        // draw_strip_line marks this distance on the plan. strip_panel clears the flag before
        // drawing, so it holds only while the pointer is at the plot.
        st.hover_valid = true;
        st.hover_at = std::fmod(std::fmod(d, len) + len, len);
        // The distance shown is counted from the left end of the visible range, so on a board's
        // side it starts at that side's corner, while hover_at runs along the whole line.
        const std::string text = fmt::format("{} mm \xC2\xB7 {} mm", i18n::fmt_decimal(d - p.x0, 0),
                                             i18n::fmt_decimal(p.height(mouse.y), 0));
        painter.text(ImVec2(p.left, p.top), text, {.size = 10, .colour = c.weak, .anchor = {0, 0}});
        ui::probe_item("strip-hover", text);
    }
}

// What the plot's own button was used for this frame: a point dragged, a
// stretch of a board edge picked with Shift, a point added by a double
// click, removed with Alt-click, or picked. The new held points, if any.
struct PlotButton {
    bool hovered = false, active = false, deactivated = false;
};
// Relies on the hit boxes held_points has recorded in this frame. Selection, drag and stretch are
// written to StripState at once, while a changed list goes back to the caller with the text for
// the edit. Releasing a road's point is the exception: it acts on the editor directly and returns
// nothing.
StripEdit pointer(Editor &ed, const StripTarget &target, const SectionView &v, const Plot &p,
                  double x1, const std::vector<ProfilePoint> &points, bool from_corners,
                  PlotButton button) {
    StripState &st = ed.terrain_state().strip;
    const StripKind kind = strip_kind(target);
    const std::size_t index = strip_index(target);
    const bool edge = kind == StripKind::Edge;
    const double x0 = p.x0;
    const ImGuiIO &io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    const bool pointer_valid = ImGui::IsMousePosValid();
    StripEdit pending;
    // Has to come before the drag is handled: points.size() - 1 below would wrap round on an empty
    // list.
    if (points.empty()) // the held points went away under the drag (an undo, a client's edit)
        st.dragging = false;
    // Finds the handle whose centre is nearest to q within kPickRadius, the limit included. Of two
    // at the same distance the earlier one stays.
    auto handle_under = [&](ImVec2 q) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        float best_d = kPickRadius;
        for (const StripState::Hit &h : st.point_hits) {
            const float dx = h.x + h.w / 2 - q.x, dy = h.y + h.h / 2 - q.y;
            const float dist = std::sqrt(dx * dx + dy * dy);
            if (dist <= best_d && (!best || dist < best_d)) {
                best = h.point;
                best_d = dist;
            }
        }
        return best;
    };
    // The list an edit is made on: the board's corner_profile while the points come from its
    // corners, else the points themselves. An index into one need not fit the other, so the edits
    // below look their point up by distance first and use the index as a fallback.
    auto corner_list = [&]() {
        return from_corners && index < ed.layout().boards.size() ? corner_profile(ed.layout().boards[index]).points
                                                                   : points;
    };
    const Layout &layout = ed.layout();
    const bool framed = kind == StripKind::Profile && layout.terrain && index < layout.terrain->profiles.size() &&
                        layout.terrain->profiles[index].frame;
    // Heights snap to what the line crosses: within 8 points along and 6 up or down.
    const std::vector<StripSnap> snaps = strip_snaps(v, target, framed);
    // The reach is set in screen points and converted by the current scale, so snapping feels the
    // same at any size. With 2000 mm across 800 points, 8 points are 20 mm; with 300 mm over a
    // height of 150 points, 6 points are 12 mm.
    auto snapped = [&](double d, float y) {
        return snap_strip_height(snaps, d, p.height(y), 8 * p.width / (p.right - p.left),
                                 6 * (p.hi - p.lo) / (p.bottom - p.top));
    };
    const float threshold = io.MouseDragThreshold;
    const bool drag_now = button.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, threshold);
    if (drag_now && !st.dragging && !st.stretch_picking) {
        // The place of the press decides what is dragged. By the time the threshold is passed, the
        // pointer may already have left the handle.
        const ImVec2 press = io.MouseClickedPos[0];
        if (io.KeyShift && edge) {
            st.stretch_picking = true;
            st.stretch_start = std::clamp(p.at(press.x), x0, x1);
        } else if (const std::optional<std::size_t> k = handle_under(press); k && !io.KeyShift) {
            st.dragging = true;
            st.drag_index = *k;
            // Starts from the point's stored place, which a pinned point keeps as its distance for
            // the whole drag.
            st.drag_at = points[*k].at_mm;
            st.drag_height = points[*k].height_mm;
            st.point_selected = true;
            st.selected_point = *k;
        }
    }
    if (st.dragging && button.active && pointer_valid) {
        const ProfilePoint &old = points[std::min(st.drag_index, points.size() - 1)];
        // A point within 0.5 mm of a crossing or a mark can be raised and lowered but not moved
        // along the line, so it stays on what it belongs to.
        const bool pinned = near_any(v.crossings, old.at_mm) || near_any(v.marks, old.at_mm);
        if (!pinned)
            st.drag_at = drag_distance(points, st.drag_index, p.at(mouse.x), x0, x1, v.length, edge);
        // Held inside the plot, so the height never leaves the shown range. With the pointer
        // further out plot_area widens that range, and the height follows it from frame to frame.
        const float y = std::clamp(mouse.y, p.top, p.bottom);
        st.drag_height = snapped(st.drag_at, y);
    }
    if (st.stretch_picking && button.active && pointer_valid) {
        const double d = std::clamp(p.at(mouse.x), x0, x1);
        st.stretch_picked = true;
        // Stored in rising order, whichever way the pointer was pulled.
        st.stretch_from = std::min(st.stretch_start, d);
        st.stretch_to = std::max(st.stretch_start, d);
    }
    // The button is no longer held, so whatever was going on ends here. The stretch keeps the
    // values of its last frame; a dragged point becomes an edit.
    if (!button.active && (st.dragging || st.stretch_picking)) {
        st.stretch_picking = false;
        if (st.dragging) {
            st.dragging = false;
            const std::size_t k = std::min(st.drag_index, points.size() - 1);
            const ProfilePoint old = points[k];
            // A point put back where it was makes no edit.
            if (std::abs(st.drag_at - old.at_mm) + std::abs(st.drag_height - old.height_mm) > 1e-6) {
                std::vector<ProfilePoint> list = corner_list();
                std::size_t j = std::min(k, list.size() - 1);
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (std::abs(list[i].at_mm - old.at_mm) <= 1e-6) {
                        j = i;
                        break;
                    }
                list[j] = ProfilePoint{st.drag_at, st.drag_height};
                pending = std::pair{std::move(list), i18n::tr("strip-set")};
            }
        }
    } else if (button.hovered && pointer_valid && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
               !handle_under(mouse) && kind != StripKind::Road) {
        // Rounded to half a millimetre, so 123.3 becomes 123.5. A double click on a handle or on a
        // road does not get here.
        const double d = std::round(2 * std::clamp(p.at(mouse.x), x0, x1)) / 2;
        std::vector<ProfilePoint> list = corner_list();
        list.push_back(ProfilePoint{d, snapped(d, mouse.y)});
        terrain::normalize_profile_points(list);
        st.point_selected = false;
        // The new point is looked up by distance, since its place in the list after
        // normalize_profile_points is not known beforehand.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (std::abs(list[i].at_mm - d) <= 1e-6) {
                st.point_selected = true;
                st.selected_point = i;
            }
        pending = std::pair{std::move(list), i18n::tr("strip-add")};
    } else if (button.deactivated && io.MouseDragMaxDistanceSqr[0] < threshold * threshold && pointer_valid) {
        // A press that never travelled as far as the drag threshold is a click; without that test
        // the end of a drag would also select or remove a point.
        const std::optional<std::size_t> k = handle_under(mouse);
        if (io.KeyAlt && k && kind == StripKind::Road) {
            (void)release_road_point(ed, index, *k);
        } else if (io.KeyAlt && k) {
            // A point on a mark is not removed; the Alt-click selects it instead.
            if (near_any(v.marks, points[*k].at_mm)) {
                st.point_selected = true;
                st.selected_point = *k;
            } else {
                std::vector<ProfilePoint> list = corner_list();
                const double d = points[*k].at_mm;
                auto it = std::find_if(list.begin(), list.end(),
                                       [d](const ProfilePoint &q) { return std::abs(q.at_mm - d) <= 1e-6; });
                // No point of the list lies at that distance, so the one with the same index is
                // taken, provided there is one.
                if (it == list.end() && *k < list.size())
                    it = list.begin() + static_cast<std::ptrdiff_t>(*k);
                if (it != list.end())
                    list.erase(it);
                st.point_selected = false;
                pending = std::pair{std::move(list), i18n::tr("strip-remove")};
            }
        } else if (k) {
            st.point_selected = true;
            st.selected_point = *k;
        } else {
            // A click on empty ground drops both the selected point and the picked stretch.
            st.point_selected = false;
            st.stretch_picked = false;
        }
    }
    return pending;
}

} // namespace

void strip_panel(Editor &ed) {
    StripState &st = ed.terrain_state().strip;
    if (!st.target)
        return;
    // Taken by value, so the whole frame works on one target even if a call below changes the
    // stored one.
    const StripTarget target = *st.target;
    const std::optional<SectionView> section =
        ground::section_view(ed.terrain_state(), ed, target);
    // Without a section there is nothing left to show, and dropping the target keeps the panel
    // empty from the next frame on.
    if (!section) {
        st.set_target(std::nullopt);
        return;
    }
    const SectionView &v = *section;
    const StripKind kind = strip_kind(target);
    const std::size_t index = strip_index(target);
    const auto [points, from_corners] =
        ground::strip_points(ed.terrain_state(), ed.layout(), kind, index, st.wall_foot);
    const StripColours c = strip_colours(ui::context().dark);
    StripEdit pending;

    // Runs before the plot and takes its height from the panel, so the room left is measured after
    // it. It may already fill pending.
    strip_controls(ed, target, v, pending, c.warning, points, from_corners);

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui asserts on an invisible button with a side of zero, which a collapsed panel would ask
    // for.
    const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
    ImGui::InvisibleButton("###strip-plot", size);
    // These queries refer to the last item submitted, so they are read right after the button and
    // passed on from there.
    const PlotButton button{ImGui::IsItemHovered(), ImGui::IsItemActive(), ImGui::IsItemDeactivated()};
    ui::probe_item("strip-plot", "");

    const Plot p = plot_area(st, v, target, points, at, size);
    const double x1 = visible_range(target, v).second;
    const double period = std::max(v.length, 1.0);
    st.hover_valid = false;

    ImDrawList &list = *ImGui::GetWindowDrawList();
    ui::PaintCounts counts;
    ui::Painter painter(list, view::Mapping{}, &counts);
    painter.set_layer("section");
    // Wider than the plot by 9 points at the sides and 14 above and below, so that handles at the
    // ends and the captions under the plot are not cut.
    list.PushClipRect(ImVec2(p.left - 9, p.top - 14), ImVec2(p.right + 9, p.bottom + 14), true);
    grid_and_marks(painter, p, v, c, at.x + 2);
    crossed_lines(painter, p, v, c, target);
    const Layout &l = ed.layout();
    switch (kind) {
    case StripKind::Profile:
        profile_lines(painter, p, v, c);
        break;
    case StripKind::Wall:
        wall_lines(painter, p, v, c, st.wall_foot);
        break;
    case StripKind::Road:
        road_lines(painter, p, v, c);
        break;
    case StripKind::Edge:
        edge_lines(painter, p, v, c, index < l.boards.size() ? &l.boards[index] : nullptr, st);
        break;
    }
    const bool framed = kind == StripKind::Profile && l.terrain && index < l.terrain->profiles.size() &&
                        l.terrain->profiles[index].frame;
    track_and_walls(painter, p, v, c, kind == StripKind::Profile, framed ? v.shell_mm : 0);
    held_points(painter, p, st, kind, points, from_corners, x1, period);
    captions(painter, p, c, st, v, kind == StripKind::Edge, button.hovered, x1);
    list.PopClipRect();
    // Drawn once the clip is gone: the numbers begin 2 points from the panel's left side, while
    // the clip begins at 35.
    terrain_axis::labels(painter, height_axis(p, c, at.x + 2));
    if (ui::Probe *probe = ui::context().probe)
        for (const auto &[layer, colours] : counts.layers)
            for (const auto &[colour, n] : colours)
                probe->painter[{layer, colour}] += n.shapes;

    // Comes after the drawing because it needs the new hit boxes, so an edit made here shows from
    // the next frame. If the controls changed the points in the same frame, the pointer's list
    // replaces theirs.
    if (StripEdit moved = pointer(ed, target, v, p, x1, points, from_corners, button))
        pending = std::move(moved);
    if (pending)
        ground::commit_strip_points(ed.terrain_state(), ed, kind, index, st.wall_foot,
                                    std::move(pending->first), pending->second);
}

namespace {

// A filled triangle at 30 % of the line pointing along it.
void direction_arrow(ui::Painter &painter, const std::vector<ImVec2> &screen) {
    std::vector<Vec2> pts;
    for (const ImVec2 &q : screen)
        pts.push_back(Vec2{q.x, q.y});
    const std::vector<double> lengths = geom::cumulative_lengths(pts);
    const auto [at, dir] = geom::point_at_distance(pts, lengths, lengths.back() * 0.3);
    const ImVec2 c(static_cast<float>(at.x), static_cast<float>(at.y));
    const ImVec2 u(static_cast<float>(dir.x), static_cast<float>(dir.y));
    // At right angles to the line's direction u. With c at (100, 50) and u = (1, 0) the tip is at
    // (109, 50) and the back corners are at (95, 56) and (95, 44).
    const ImVec2 across(-u.y, u.x);
    const ImVec2 tri[3] = {ImVec2(c.x + 9 * u.x, c.y + 9 * u.y),
                           ImVec2(c.x - 5 * u.x + 6 * across.x, c.y - 5 * u.y + 6 * across.y),
                           ImVec2(c.x - 5 * u.x - 6 * across.x, c.y - 5 * u.y - 6 * across.y)};
    painter.convex(tri, kAccent);
}

void point_handle(ui::Painter &painter, ImVec2 c, bool selected) {
    const float r = selected ? 5.0f : 4.0f;
    painter.disc(c, r, selected ? kAccent : IM_COL32_WHITE);
    painter.ring(c, r, ui::Stroke{1.5f, kAccent});
}

} // namespace

// Draws nothing in run mode, without a target, or while the tool is not one that shapes terrain. A
// board edge is finished in its own branch, which returns; the other kinds first resolve to a
// polyline and share the rest.
void draw_strip_line(Editor &ed, ui::Painter &painter) {
    const StripState &strip = ed.terrain_state().strip;
    if (ed.run_state().run_mode || !tool_spec(ed.canvas_state().tool).shapes_terrain ||
        !strip.target)
        return;
    const Layout &l = ed.layout();
    const StripTarget target = *strip.target;
    const StripKind kind = strip_kind(target);
    const std::size_t index = strip_index(target);
    const double zoom = ed.canvas_state().view.zoom;
    const ImU32 accent_text = strip_colours(ed.dark_mode()).accent_text;
    painter.set_layer("section-line");
    const std::vector<ProfilePoint> points =
        ground::strip_points(ed.terrain_state(), l, kind, index, strip.wall_foot).first;
    // The selected index may be past the end of a list that has since changed, in which case
    // nothing counts as selected.
    const std::optional<double> selected_at =
        strip.point_selected && strip.selected_point < points.size()
            ? std::optional<double>(points[strip.selected_point].at_mm)
            : std::nullopt;
    auto is_selected = [&](double d) { return selected_at && std::abs(*selected_at - d) <= kNear; };

    if (const BoardEdge *e = std::get_if<BoardEdge>(&target)) {
        if (e->board >= l.boards.size() || l.boards[e->board].outline.size() < 3)
            return;
        const Board &b = l.boards[e->board];
        // The side is wrapped into the outline, and its end wraps too: with four corners, side 3
        // joins corner 3 to corner 0.
        const std::size_t n = b.outline.size(), s = e->side % n, next = (s + 1) % n;
        const geom::Ring ring = geom::closed_ring_lengths(b.outline);
        const std::vector<ImVec2> side{painter.to_screen(b.outline[s]), painter.to_screen(b.outline[next])};
        painter.path(side, ui::Stroke{5, ui::faded(kAccent, 0.5f)});
        const float dx = side[1].x - side[0].x, dy = side[1].y - side[0].y;
        if (std::sqrt(dx * dx + dy * dy) > 40)
            direction_arrow(painter, side);
        Vec2 centroid{};
        for (const Vec2 &c : b.outline)
            centroid = centroid + c;
        centroid = centroid * (1.0 / static_cast<double>(n));
        const ImVec2 mid = painter.to_screen(centroid);
        for (std::size_t k = 0; k < n; ++k) {
            const ImVec2 c = painter.to_screen(b.outline[k]);
            // The number is moved 12 points away from the mean of the corners, so it tends to fall
            // beside the board. The floor on the length covers a corner that lies on that mean.
            ImVec2 out(c.x - mid.x, c.y - mid.y);
            const float len = std::max(std::sqrt(out.x * out.x + out.y * out.y), 1e-6f);
            const bool on_side = k == s || k == next;
            painter.text(ImVec2(c.x + 12 * out.x / len, c.y + 12 * out.y / len), std::to_string(k + 1),
                         {.size = on_side ? 13.0f : 10.5f,
                          .colour = on_side ? accent_text : ui::rgba(160, 160, 160),
                          .anchor = {0.5f, 0.5f}});
        }
        // The closed ring has one length more than the outline has corners, so the last side finds
        // its end here as well.
        const double from = ring.lengths[s], to = ring.lengths[s + 1];
        const bool last = s + 1 == n;
        for (const ProfilePoint &p : points) {
            // The last side ends at the corner where the outline starts, so a point at distance 0
            // belongs to it too.
            const bool here = (p.at_mm >= from - kNear && p.at_mm <= to + kNear) || (last && p.at_mm < kNear);
            if (!here)
                continue;
            // A point at the full perimeter comes back to 0, the same corner.
            const double d = std::fmod(p.at_mm, std::max(ring.perimeter, 1e-9));
            point_handle(painter, painter.to_screen(geom::point_at_distance(ring.points, ring.lengths, d).first),
                         is_selected(p.at_mm));
        }
        if (strip.hover_valid)
            view::mark_along(painter, ring.points, strip.hover_at);
        return;
    }
    std::vector<Vec2> line;
    if (kind == StripKind::Road) {
        // The cache may still hold another target's section; then line stays empty and nothing is
        // drawn.
        if (strip.cache && strip.cache->target == target)
            line = strip.cache->view.line;
    } else if (l.terrain) {
        if (kind == StripKind::Profile && index < l.terrain->profiles.size())
            line = terrain::outline_polyline(l.terrain->profiles[index].points,
                                             l.terrain->profiles[index].handles, false);
        else if (kind == StripKind::Wall && index < l.terrain->walls.size())
            line = terrain::outline_polyline(l.terrain->walls[index].points,
                                             l.terrain->walls[index].handles, false);
    }
    if (line.size() < 2)
        return;
    std::vector<ImVec2> screen;
    for (const Vec2 &q : line)
        screen.push_back(painter.to_screen(q));
    painter.path(screen, ui::Stroke{6, IM_COL32(43, 20, 83, 89)});
    const std::vector<double> lengths = geom::cumulative_lengths(line);
    const double length = lengths.back();
    if (length * zoom > 60)
        direction_arrow(painter, screen);
    // Sets the text 14 points beyond the end, in the direction leading out of the line. The anchor
    // follows the larger component: at an end pointing right the text starts there, at one
    // pointing left it stops there. Two coinciding points give no direction, and left is used.
    auto end_label = [&](const ImVec2 &end, const ImVec2 &neighbour, const std::string &text) {
        ImVec2 dir(end.x - neighbour.x, end.y - neighbour.y);
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        dir = len > 1e-6f ? ImVec2(dir.x / len, dir.y / len) : ImVec2(-1, 0);
        const ui::Anchor anchor = std::abs(dir.x) >= std::abs(dir.y)
                                      ? ui::Anchor{dir.x < 0 ? 1.0f : 0.0f, 0.5f}
                                      : ui::Anchor{0.5f, dir.y < 0 ? 1.0f : 0.0f};
        painter.text(ImVec2(end.x + 14 * dir.x, end.y + 14 * dir.y), text,
                     {.size = 12, .colour = accent_text, .anchor = anchor});
    };
    end_label(screen.front(), screen[1], i18n::tr("strip-left"));
    end_label(screen.back(), screen[screen.size() - 2], i18n::tr("strip-right"));
    for (const ProfilePoint &p : points) {
        // A point held beyond the present length of the line is drawn at its end.
        const double d = std::clamp(p.at_mm, 0.0, length);
        point_handle(painter, painter.to_screen(geom::point_at_distance(line, lengths, d).first),
                     is_selected(p.at_mm));
    }
    if (strip.hover_valid)
        view::mark_along(painter, line, strip.hover_at);
}

} // namespace cv::gui
