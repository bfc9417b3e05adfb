#include "ui/canvas/near_gap_marks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/editor.hpp"
#include "app/core/plan_facts.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/patch_log.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::tools {

namespace {

// Whether a near gap's marks, its ends at `a` and `b` and its ring at `m`
// with the label beside it (screen points), lie wholly outside `lo`–`hi`.
// The label is allowed the room of its longest text at one font size per
// byte.
bool gap_marks_outside(ImVec2 a, ImVec2 b, ImVec2 m, ImVec2 lo, ImVec2 hi) {
    constexpr float ring = 9 + 2, label_offset = 10, label_size = 11, label_room = label_size * 32;
    const float x0 = std::min({a.x, b.x, m.x - ring}), x1 = std::max({a.x, b.x, m.x + label_offset + label_room});
    const float y0 = std::min({a.y, b.y, m.y - label_offset - label_size - 2}), y1 = std::max({a.y, b.y, m.y + ring});
    return !(x1 >= lo.x && x0 <= hi.x && y1 >= lo.y && y0 <= hi.y);
}

std::uint64_t end_word(const EdgeEnd &e) {
    return std::hash<std::string_view>{}(e.edge) ^ (e.end == End::B ? 0x9e3779b97f4a7c15ull : 0);
}

bool paint_gaps(const Editor &ed, ui::Painter &p, const OverlayColours &c, const ScreenRect &within,
                ui::PatchLog *log, std::vector<ui::PatchShape> *patch) {
    p.set_layer("overlay-gaps");
    // Gaps open, close and change colour as pieces move: a patch may
    // reshape the painting, as the marks come in their owners' order.
    if (log && !log->begin(p, within, ed.dark_mode(), patch, true))
        return false;
    const Limits lim = ed.layout().settings.limits();
    const std::vector<PlanFacts::GapMark> &marks = ui::context().canvas->plan_facts.gap_marks(ed);
    // The order the marks are painted in, and each gap's owner in the log:
    // the gaps' list comes by distance, so a move of a few millimetres
    // would shift every mark after a gap it changed, and a patch has to
    // find each mark where it stood.
    struct Placed {
        std::uint64_t owner;
        std::uint32_t index;
        ImU32 colour;
    };
    std::vector<Placed> order;
    order.reserve(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const NearGap &g = marks[i].gap;
        const ImU32 colour = gap_colour(c, lim, g.distance_mm, g.angle_deg);
        const std::uint64_t ends = ui::Signature().add(end_word(g.first)).add(end_word(g.second)).value();
        order.push_back({(ends >> 1) | (colour == c.good ? 0 : 1ull << 63), static_cast<std::uint32_t>(i), colour});
    }
    std::sort(order.begin(), order.end(), [](const Placed &x, const Placed &y) {
        return x.owner != y.owner ? x.owner < y.owner : x.index < y.index;
    });
    const ImVec2 lo{within.x, within.y}, hi{within.x + within.w, within.y + within.h};
    // Loose pieces laid alike leave many gaps of the same size: their label
    // is written once for the run.
    std::optional<std::pair<double, double>> labelled;
    std::string text;
    for (const Placed &at : order) {
        if (log && log->failed())
            break;
        const PlanFacts::GapMark &m = marks[at.index];
        const NearGap &g = m.gap;
        const ImVec2 sa = p.to_screen(m.first), sb = p.to_screen(m.second), m_at = p.to_screen(g.middle);
        if (gap_marks_outside(sa, sb, m_at, lo, hi))
            continue;
        if (log && !log->paints(at.owner, ui::Signature()
                                              .add(m.first.x)
                                              .add(m.first.y)
                                              .add(m.second.x)
                                              .add(m.second.y)
                                              .add(g.middle.x)
                                              .add(g.middle.y)
                                              .add(g.distance_mm)
                                              .add(g.angle_deg)
                                              .add(std::uint64_t{at.colour})
                                              .value()))
            continue;
        if (std::hypot(sa.x - sb.x, sa.y - sb.y) > 3) {
            const ImVec2 pts[2] = {sa, sb};
            p.dashed(pts, ui::Stroke{2, at.colour}, 4, 3);
        }
        p.ring(m_at, 9, ui::Stroke{2, at.colour});
        if (!labelled || labelled->first != g.distance_mm || labelled->second != g.angle_deg) {
            text = mm_deg_label(g.distance_mm, g.angle_deg);
            labelled.emplace(g.distance_mm, g.angle_deg);
        }
        p.text(ImVec2{m_at.x + 10, m_at.y - 10}, text,
               ui::TextStyle{.size = 11, .colour = at.colour, .anchor = {0, 1}, .angle_deg = 0, .italic = false,
                             .font = nullptr});
    }
    return log ? log->end() : true;
}

} // namespace

void paint_near_gaps(const Editor &ed, ui::Painter &p, const OverlayColours &c, const ScreenRect &within,
                     ui::PatchLog *log) {
    (void)paint_gaps(ed, p, c, within, log, nullptr);
}

bool patch_near_gaps(const Editor &ed, ui::Painter &p, const OverlayColours &c, const ScreenRect &within,
                     ui::PatchLog &log, std::vector<ui::PatchShape> &patch) {
    return paint_gaps(ed, p, c, within, &log, &patch);
}

} // namespace cv::gui::tools
