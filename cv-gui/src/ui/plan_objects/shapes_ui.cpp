/*
 * Paints boards and drawings over the plan: backdrops and walls along board sides, the outline
 * being dragged or selected, and the previews of a shape being drawn. The entry is paint(), which
 * builds one Mapping from the canvas's pan, zoom and origin and hands it to the helpers; these
 * turn plan points into screen points just before painting. Label padding, handles and side
 * distances are added after that step, so they keep their size on the screen when the zoom
 * changes. Board sides go first and the pointer ring last, so later strokes cover earlier ones.
 */
#include "ui/plan_objects/shapes_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/canvas/tools/shapes.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/shapes.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::shapes {

void outline_path(ui::Painter &p, const view::Mapping &m, ui::Stroke stroke,
                  std::span<const Vec2> corners, bool closed) {
    // Written as !(width > 0) so that a NaN width is turned away along with zero and negative
    // ones.
    if (corners.size() < 2 || !(stroke.width > 0) || stroke.colour == 0)
        return;
    std::vector<ImVec2> screen;
    screen.reserve(corners.size());
    for (const Vec2 &c : corners) {
        const view::ScreenPoint s = view::to_screen(m, c);
        screen.push_back(ImVec2{s.x, s.y});
    }
    p.path(screen, stroke, closed && corners.size() > 2);
}

void size_label(ui::Painter &p, ImVec2 at, std::span<const Vec2> corners, ImU32 colour) {
    const std::string text = size_text(corners);
    if (text.empty())
        return;
    const ui::TextStyle style{.size = 12,
                              .colour = colour,
                              .anchor = {},
                              .angle_deg = 0,
                              .italic = false,
                              .font = style::fonts().body};
    const ImVec2 size = p.text_size(text, style);
    // Without this, a text of no measured width would still leave an empty box 12 px wide, made of
    // the padding alone.
    if (!(size.x > 0))
        return;
    // A text of 40 x 12 px at (100, 50) gets a box from (74, 42) to (126, 58), and the text itself
    // starts at (80, 44).
    p.box(ImVec2{at.x - size.x / 2 - 6, at.y - size.y / 2 - 2},
          ImVec2{at.x + size.x / 2 + 6, at.y + size.y / 2 + 2}, 4, ui::rgba(225, 225, 225, 225));
    p.text(ImVec2{at.x - size.x / 2, at.y - size.y / 2}, text, style);
}

namespace {

// Callers paint the handles after the outline, so the white fill of each 8 px square covers the
// line beneath it.
void handles(ui::Painter &p, const view::Mapping &m, std::span<const Vec2> corners, ImU32 accent) {
    for (const Vec2 &c : corners) {
        const view::ScreenPoint s = view::to_screen(m, c);
        p.box(ImVec2{s.x - 4, s.y - 4}, ImVec2{s.x + 4, s.y + 4}, 1, IM_COL32_WHITE,
              ui::Stroke{1.5f, accent});
    }
}

// Takes the middle of the bounding box, not the mean of the corners, so extra corners on one side
// do not pull the label over. An L with corners (0,0), (100,0), (100,20), (20,20), (20,100),
// (0,100) gives (50, 50), where the mean would be (40, 40).
ImVec2 box_middle(const view::Mapping &m, std::span<const Vec2> corners) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Vec2 &c : corners)
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    const view::ScreenPoint s = view::to_screen(m, Vec2{(x0 + x1) / 2, (y0 + y1) / 2});
    return ImVec2{s.x, s.y};
}

void label_near(ui::Painter &p, ImVec2 at, std::string text, ImU32 accent) {
    p.text(at, text,
           ui::TextStyle{.size = 12,
                         .colour = accent,
                         .anchor = {0, 1},
                         .angle_deg = 0,
                         .italic = false,
                         .font = style::fonts().body});
}

} // namespace

void board_sides(const Layout &l, ui::Painter &p, const view::Mapping &m) {
    const ImU32 backdrop = ui::rgba(0x78, 0xaa, 0xdc), wall = ui::rgba(0x5a, 0x5a, 0x5a);
    for (const Board &b : l.boards) {
        const std::size_t n = b.outline.size();
        // Fewer than three corners enclose nothing, so there would be no outside to shift the
        // lines towards.
        if (n < 3 || (b.backdrop_sides.empty() && b.wall_sides.empty()))
            continue;
        Vec2 centre{0, 0};
        for (const Vec2 &c : b.outline)
            centre = centre + c;
        // The mean of the corners serves only to tell which of a side's two normals points
        // outwards.
        centre = centre * (1.0 / static_cast<double>(n));
        const auto listed = [](const std::vector<std::size_t> &v, std::size_t i) {
            return std::find(v.begin(), v.end(), i) != v.end();
        };
        for (std::size_t i = 0; i < n; ++i) {
            // Sides are matched by index, so a listed number of n or more meets no side and paints
            // nothing.
            const bool has_backdrop = listed(b.backdrop_sides, i), has_wall = listed(b.wall_sides, i);
            if (!has_backdrop && !has_wall)
                continue;
            const view::ScreenPoint sa = view::to_screen(m, b.outline[i]);
            // Side i runs from corner i to the next one and wraps: with four corners, side 3 joins
            // corners 3 and 0.
            const view::ScreenPoint sb = view::to_screen(m, b.outline[(i + 1) % n]);
            const ImVec2 a{sa.x, sa.y}, e{sb.x - sa.x, sb.y - sa.y};
            const float len = std::hypot(e.x, e.y);
            // Two corners on the same screen point give no direction, and the division below would
            // be by zero.
            if (!(len > 0))
                continue;
            const ImVec2 along{e.x / len, e.y / len};
            // The normal away from the centre, found on the screen (the
            // mapping keeps the plan's orientation).
            ImVec2 out{-along.y, along.x};
            const view::ScreenPoint sc = view::to_screen(m, centre);
            const ImVec2 mid{a.x + e.x / 2 - sc.x, a.y + e.y / 2 - sc.y};
            // For a screen square from (0, 0) to (100, 100), the side along the top starts with
            // out = (0, 1). Its middle lies at (0, -50) from the centre, the product is -50, and
            // out flips to (0, -1), away from the board.
            if (out.x * mid.x + out.y * mid.y < 0)
                out = ImVec2{-out.x, -out.y};
            // A point `at` pixels along the side from its first corner and `by` pixels outwards.
            const auto shifted = [&](float by, float at) {
                return ImVec2{a.x + along.x * at + out.x * by, a.y + along.y * at + out.y * by};
            };
            if (has_backdrop)
                p.line(shifted(5, 0), shifted(5, len), ui::Stroke{4, backdrop});
            if (!has_wall)
                continue;
            // A backdrop 4 px wide at 5 covers 3 to 7 px, so a wall 2 px wide at 10 covers 9 to 11
            // and leaves a gap between them.
            const float off = has_backdrop ? 10.0f : 3.0f;
            p.line(shifted(off, 0), shifted(off, len), ui::Stroke{2, wall});
            if (len <= 6)
                continue;
            // Hatch strokes start 6 px in and repeat every 12 px: a side of 30 px gets two, at 6
            // and 18. Each leans 4 px along the side while going 6 px outwards.
            for (float t = 6; t < len; t += 12)
                p.line(shifted(off, t), shifted(off + 6, t + 4), ui::Stroke{1, wall});
        }
    }
}

void paint(Editor &ed, ui::Painter &painter, ImVec2 origin) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    if (ed.run_state().run_mode)
        return;
    const bool dark = ui::context().dark;
    const ImU32 accent = dark ? ui::rgba(0x60, 0x96, 0xfa) : ui::rgba(0x25, 0x63, 0xeb);
    const ImU32 board_fill = dark ? ui::rgba(0x40, 0x3a, 0x30) : ui::rgba(0xe8, 0xde, 0xca);
    const view::Mapping m{
        .pan = canvas.view.pan, .zoom = canvas.view.zoom, .origin = {origin.x, origin.y}};
    const ui::Stroke line{2, accent};
    const Layout &l = ed.layout();
    board_sides(l, painter, m);
    // A drag takes the place of the selection branch below, so the shape does not appear at its
    // old and new position at once. The sides painted above still follow the outlines stored in
    // the layout.
    if (const std::optional<ShapeDrag> &d = objects.shape_drag) {
        const bool board = d->shape.first == Selection::Kind::Board;
        if (board) {
            std::vector<ImVec2> screen;
            for (const Vec2 &c : d->current) {
                const view::ScreenPoint s = view::to_screen(m, c);
                screen.push_back(ImVec2{s.x, s.y});
            }
            fill_polygon(painter, screen, board_fill);
        }
        // A drawing index past the end counts as open instead of being read.
        const bool closed = board || (d->shape.second < l.drawings.size() && l.drawings[d->shape.second].closed);
        // The other boards of the dragged modules follow the same move.
        for (std::size_t i = 0; i < l.boards.size(); ++i) {
            if (i == d->shape.second ||
                std::find(d->modules.begin(), d->modules.end(), l.boards[i].module) == d->modules.end())
                continue;
            // The move is applied to a copy of the outline; the layout's board keeps its corners.
            std::vector<Vec2> moved;
            for (const Vec2 &c : l.boards[i].outline)
                moved.push_back(moved_point(d->module_move, c));
            outline_path(painter, m, line, moved, true);
        }
        outline_path(painter, m, line, d->current, closed);
        handles(painter, m, d->current, accent);
        size_label(painter, box_middle(m, d->current), d->current, accent);
    } else if (canvas.selection.kind == Selection::Kind::Board ||
               canvas.selection.kind == Selection::Kind::Drawing) {
        const ShapeRef s{canvas.selection.kind, canvas.selection.index};
        if (const std::vector<Vec2> *o = outline_of(l, s)) {
            // The drawing is indexed without a range check, which relies on outline_of having
            // found the shape.
            const bool closed = s.first == Selection::Kind::Board || l.drawings[s.second].closed;
            outline_path(painter, m, line, *o, closed);
            handles(painter, m, *o, accent);
            if (closed && o->size() >= 3)
                size_label(painter, box_middle(m, *o), *o, accent);
        }
    }
    if (!tool_spec(canvas.tool).draws)
        return;
    const std::optional<Vec2> hover = objects.draw_tool.preview;
    if (objects.draw_start && hover) {
        const Vec2 a = *objects.draw_start;
        if (objects.draw_shape == DrawShape::Circle) {
            const double r = Vec2::distance(a, *hover);
            std::vector<Vec2> circle;
            // 48 steps of 7.5 degrees make the full 360. The last point is at 352.5, and the
            // closed path joins it to the first.
            for (int i = 0; i < 48; ++i)
                circle.push_back(a + dir(7.5 * i) * r);
            outline_path(painter, m, line, circle, true);
            const view::ScreenPoint c = view::to_screen(m, a), h = view::to_screen(m, *hover);
            painter.line(ImVec2{c.x, c.y}, ImVec2{h.x, h.y}, ui::Stroke{1, accent});
            label_near(painter, ImVec2{h.x + 10, h.y - 10},
                       "\u00d8 " + i18n::fmt_decimal(2 * r, 0) + " mm", accent);
        } else {
            const std::vector<Vec2> rect = rect_outline(a, *hover);
            outline_path(painter, m, line, rect, true);
            size_label(painter, box_middle(m, rect), rect, accent);
        }
    }
    const std::vector<Vec2> &corners = objects.draw_tool.points;
    // Corners already set stay visible when there is no pointer position; only the stretch to the
    // pointer and its length need one.
    if (!corners.empty()) {
        std::vector<Vec2> path = corners;
        if (hover)
            path.push_back(*hover);
        outline_path(painter, m, line, path, false);
        handles(painter, m, corners, accent);
        if (hover) {
            const view::ScreenPoint h = view::to_screen(m, *hover);
            label_near(painter, ImVec2{h.x + 12, h.y - 12},
                       i18n::fmt_decimal(Vec2::distance(corners.back(), *hover), 0) + " mm", accent);
        }
    }
    if (hover) {
        const view::ScreenPoint h = view::to_screen(m, *hover);
        painter.ring(ImVec2{h.x, h.y}, 4, ui::Stroke{1.5f, accent});
    }
}

} // namespace cv::gui::shapes
