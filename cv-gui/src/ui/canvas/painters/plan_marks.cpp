/*
 * Paints the plan's boards, joint marks, problem dots and part numbers through the shared painter,
 * each function naming its layer before it paints so that its shapes are counted there. Positions
 * come from the editor in plan millimetres and go through the painter's mapping, while most
 * widths, margins and text sizes are screen points and so look the same at every zoom. The
 * functions hold no state between calls, except that the part numbers fill a label cache in the
 * drawn plan the first time they are shown.
 */
#include "ui/canvas/painters/plan_marks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "cv/edit/findings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/plan_colours.hpp"

namespace cv::gui {
namespace {

using ui::Duo;
using ui::rgba;

constexpr Duo kBoardFill{rgba(0xe8, 0xde, 0xca), rgba(0x40, 0x3a, 0x30)};
constexpr Duo kBoardEdge{rgba(0xbe, 0xac, 0x8c), rgba(0x6e, 0x62, 0x4e)};
constexpr Duo kJointBar{rgba(0xfc, 0xfc, 0xfd), rgba(0x1c, 0x1e, 0x22)};
constexpr Duo kJointLine{rgba(0x28, 0x2c, 0x34), rgba(0xe1, 0xe4, 0xea)};
constexpr Duo kWarning{rgba(0xd7, 0x8c, 0x00), rgba(0xf0, 0xaa, 0x28)};
constexpr Duo kError{rgba(0xd2, 0x32, 0x2d), rgba(0xf0, 0x5a, 0x50)};
constexpr Duo kHoverText{rgba(0x1e, 0x20, 0x24), rgba(0xe6, 0xe8, 0xec)};
constexpr Duo kPartNumber{rgba(0x6e, 0x73, 0x7d), rgba(0x96, 0x9b, 0xa5)};

// `grow` widens the rectangle on all sides in points, so a mark whose centre lies just off the
// canvas still paints the part that reaches in. A NaN coordinate fails the comparisons and counts
// as outside.
bool inside(const ScreenRect &r, ImVec2 p, float grow) {
    return p.x >= r.x - grow && p.x <= r.x + r.w + grow && p.y >= r.y - grow &&
           p.y <= r.y + r.h + grow;
}

// An issue's text in the current language.
std::string issue_text(const Issue &issue) {
    if (issue.key.empty() || !i18n::has_message(issue.key))
        return english_text(issue);
    std::vector<i18n::MessageArg> args;
    for (auto &[name, value] : issue_arguments(issue.args))
        args.push_back({name, value});
    return i18n::tr(issue.key, args);
}

} // namespace

ImU32 board_fill(bool dark) {
    return kBoardFill.pick(dark);
}

// Boards are painted in layout order, so a later one covers an earlier one where they overlap. The
// canvas rectangle is not used: boards out of view go to the painter too.
void paint_boards(const Editor &ed, ui::Painter &p, const ScreenRect &) {
    p.set_layer(ui::layer::boards);
    const Layout &l = ed.layout();
    const bool dark = ed.dark_mode();
    const auto &edited_shape = ed.plan_objects_state().edited_shape;
    std::vector<ImVec2> screen;
    for (std::size_t b = 0; b < l.boards.size(); ++b) {
        const Board &board = l.boards[b];
        // With two corners the fill would paint nothing, but the closed path below would still
        // leave a stray line.
        if (board.outline.size() < 3)
            continue;
        if (edited_shape && edited_shape->first == Selection::Kind::Board &&
            edited_shape->second == b)
            continue;
        if (layer_hidden(l, board_level(l, b)))
            continue;
        // A corner that is no number leaves no outline to fill or stroke.
        if (!std::all_of(board.outline.begin(), board.outline.end(),
                         [](Vec2 q) { return std::isfinite(q.x) && std::isfinite(q.y); }))
            continue;
        p.to_screen(board.outline, screen);
        // The fill goes first so that the edge's inner half is not covered by it.
        shapes::fill_polygon(p, screen, kBoardFill.pick(dark));
        p.path(screen, {1.5f, kBoardEdge.pick(dark)}, true);
    }
}

void paint_joints(const Editor &ed, ui::Painter &p, const ScreenRect &canvas) {
    const CanvasState &state = ed.canvas_state();
    const DrawnPlan &drawn = ed.drawn_plan();
    const float z = p.zoom();
    if (z < 0.15f || !state.show_joints)
        return;
    p.set_layer(ui::layer::joints);
    const Layout &l = ed.layout();
    const bool dark = ed.dark_mode();
    // The set holds views of the node names, not copies, so the layout's edges must stay unchanged
    // while it is in use.
    std::set<std::string_view> guide_nodes;
    for (const Edge &e : l.edges)
        if (e.guide) {
            guide_nodes.insert(e.a);
            guide_nodes.insert(e.b);
        }
    const ImU32 ink = kJointLine.pick(dark);
    for (const JointMark &j : drawn.joints) {
        if (state.hidden_nodes.contains(j.node) ||
            (!drawn.hidden_nodes.empty() && drawn.hidden_nodes.contains(j.node)))
            continue;
        ImVec2 at = p.to_screen(j.pos);
        if (!inside(canvas, at, 30))
            continue;
        // The joint's direction turned by 90°, so marks run across the track. Offsets along it are
        // true millimetres only while `dir` has length 1.
        Vec2 n{-j.dir.y, j.dir.x};
        auto across = [&](double from_mm, double to_mm, ui::Stroke s) {
            p.line(p.to_screen(j.pos + from_mm * n), p.to_screen(j.pos + to_mm * n), s);
        };
        if (z >= 0.5f) {
            double h = guide_nodes.contains(j.node) ? 4.0 : 20.0;
            // The bar is 2 mm wide on the plan, held between 1.5 and 3 points: zoom 1 gives 2
            // points, zoom 2 would give 4 and is cut to 3.
            across(h, -h, {std::clamp(2 * z, 1.5f, 3.0f), kJointBar.pick(dark)});
            double px = 1.0 / z; // one screen point in mm
            // Each tick starts 2 mm inside the bar's end and runs 6 points past it. At zoom 2 with
            // h = 20 that is 18 to 23 mm, 10 points on screen.
            across(h - 2, h + 6 * px, {1.5f, ink});
            across(-(h - 2), -(h + 6 * px), {1.5f, ink});
        } else {
            // Half the line's length in mm: at least 6 points, or 10 mm plus 2 points once that is
            // longer, from zoom 0.4 up. Zoom 0.2 gives max(30, 20) = 30 mm, which is 6 points.
            double reach = std::max(6.0 / z, 10.0 + 2.0 / z);
            across(reach, -reach, {1.3f, ink});
        }
    }
}

void paint_problem_markers(const Editor &ed, ui::Painter &p, const ScreenRect &canvas) {
    if (ed.run_state().run_mode || (p.zoom() <= 0.25f && !ed.windows_state().problems_open))
        return;
    p.set_layer(ui::layer::problems);
    const bool dark = ed.dark_mode();
    const CoreState &core = ed.core_state();
    std::optional<ImVec2> pointer;
    if (const std::optional<Vec2> &at = ed.canvas_state().pointer)
        pointer = p.to_screen(*at);
    // Points into `core.issues`. Where dots overlap the last match wins, which is the one painted
    // on top, and its text waits until after the loop so that no dot covers it.
    const Issue *hovered = nullptr;
    for (const Issue &issue : core.issues) {
        if (!edit::is_problem(issue))
            continue;
        if (!issue.at || issue.severity == Severity::hint)
            continue;
        ImU32 colour =
            issue.severity == Severity::warning ? kWarning.pick(dark) : kError.pick(dark);
        ImVec2 at = p.to_screen(issue.at->xy());
        // Up and to the right of the spot, as screen y grows downwards, which leaves the spot
        // itself in view.
        ImVec2 c{at.x + 9, at.y - 9};
        if (!inside(canvas, c, 10))
            continue;
        p.disc(c, 4.5f, colour);
        p.ring(c, 4.5f, {1, IM_COL32_WHITE});
        // The reach of 7 points is wider than the dot's 4.5, so the pointer need not hit it
        // exactly.
        if (pointer && std::hypot(pointer->x - c.x, pointer->y - c.y) < 7)
            hovered = &issue;
    }
    if (hovered && pointer)
        p.text({pointer->x + 12, pointer->y + 12}, issue_text(*hovered),
               {.size = 12, .colour = kHoverText.pick(dark)});
}

void paint_part_numbers(Editor &ed, ui::Painter &p, const ScreenRect &canvas) {
    if (!ed.canvas_state().show_part_numbers)
        return;
    p.set_layer(ui::layer::part_numbers);
    DrawnPlan &d = ed.drawn_plan_cache();
    // Made once and then reused: after a change to the layout the labels stay as they were until
    // `part_labels` is emptied.
    if (!d.part_labels)
        d.part_labels = part_number_labels(ed.layout());
    const float z = std::max(p.zoom(), 1e-6f);
    ui::TextStyle st{
        .size = 10.5f, .colour = kPartNumber.pick(ed.dark_mode()), .anchor = ui::kCentre};
    struct Box {
        ImVec2 min, max;
        bool overlaps(const Box &o) const {
            return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
        }
    };
    std::vector<Box> drawn;
    constexpr double kUnlimited = std::numeric_limits<double>::infinity();
    for (const PartLabel &label : *d.part_labels) {
        // One visible edge is enough to keep a label; a label with no edges is skipped.
        if (std::none_of(label.edge_index.begin(), label.edge_index.end(),
                         [&](std::size_t i) { return d.edge_visible(i); }))
            continue;
        ImVec2 mid = p.to_screen(label.position);
        if (!inside(canvas, mid, 40))
            continue;
        ImVec2 size = p.text_size(label.text, st);
        // The text may be about a ninth longer than its piece on screen. A text 45 points wide
        // needs 40.5 points, so 81 mm at zoom 0.5.
        if (0.9 * size.x > label.length_mm * z)
            continue;
        // Brings the heading into [-90, 90] so that no text stands upside down: 200 becomes -160,
        // then 20.
        double a = std::remainder(label.heading_deg, 360.0); // [-180, 180]
        if (a <= -180)
            a += 360;
        if (a > 90)
            a -= 180;
        else if (a < -90)
            a += 180;
        double rad = deg_to_rad(a);
        Vec2 along{std::cos(rad), std::sin(rad)};
        Vec2 normal{-along.y, along.x}; // the text's direction turned by +90°
        double off = size.y / 2 + 7;    // points
        auto candidate = [&](double sign) {
            return ImVec2{mid.x + static_cast<float>(sign * off * normal.x),
                          mid.y + static_cast<float>(sign * off * normal.y)};
        };
        // Distance in the plan from a candidate centre to the nearest visible piece, infinite when
        // none is found.
        auto clearance = [&](ImVec2 s) {
            Vec2 plan = view::to_plan(p.mapping(), {s.x, s.y});
            auto hit = view::nearest_piece(d.paths, d.visible, plan, kUnlimited);
            return hit ? hit->distance : kUnlimited;
        };
        double plus = clearance(candidate(1)), minus = clearance(candidate(-1));
        double first = minus > plus ? -1.0 : 1.0;
        // The box of the turned text, upright.
        float hw = static_cast<float>(std::abs(along.x) * size.x + std::abs(normal.x) * size.y) / 2;
        float hh = static_cast<float>(std::abs(along.y) * size.x + std::abs(normal.y) * size.y) / 2;
        // The side with more room is tried first, the plus side on a tie, then the other; if both
        // overlap painted labels, this one is left out. Earlier labels therefore keep their place.
        // The upright box is larger than a slanted text: 40 × 10 points at 45° takes about 35 ×
        // 35.
        for (double side : {first, -first}) {
            ImVec2 c = candidate(side);
            Box box{{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}};
            if (std::any_of(drawn.begin(), drawn.end(),
                            [&](const Box &o) { return o.overlaps(box); }))
                continue;
            st.angle_deg = static_cast<float>(a);
            p.text(c, label.text, st);
            drawn.push_back(box);
            break;
        }
    }
}

} // namespace cv::gui
