/*
 * Draws a shape's outline and its size label through the painter: corners are mapped from plan to
 * screen first, while the label's position is already in screen points.
 */
#include "ui/shapes_ui.hpp"

#include <string>
#include <vector>

#include "app/tools/shapes.hpp"
#include "ui/style.hpp"

namespace cv::gui::shapes {

void outline_path(ui::Painter &p, const view::Mapping &m, ui::Stroke stroke,
                  std::span<const Vec2> corners, bool closed) {
    // Written as !(width > 0), the test also turns away a width that is not a number.
    if (corners.size() < 2 || !(stroke.width > 0) || stroke.colour == 0)
        return;
    std::vector<ImVec2> screen;
    screen.reserve(corners.size());
    for (const Vec2 &c : corners) {
        const view::ScreenPoint s = view::to_screen(m, c);
        screen.push_back(ImVec2{s.x, s.y});
    }
    // Two corners stay an open line, since closing them would only draw it twice.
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
    if (!(size.x > 0))
        return;
    // The box goes under the text, 6 wider and 2 higher on each side: text of 40 by 12 at (100,
    // 50) gets (74, 42) to (126, 58).
    p.box(ImVec2{at.x - size.x / 2 - 6, at.y - size.y / 2 - 2},
          ImVec2{at.x + size.x / 2 + 6, at.y + size.y / 2 + 2}, 4, ui::rgba(225, 225, 225, 225));
    p.text(ImVec2{at.x - size.x / 2, at.y - size.y / 2}, text, style);
}

} // namespace cv::gui::shapes
