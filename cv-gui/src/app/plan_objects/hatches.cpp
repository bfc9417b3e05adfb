#include "app/plan_objects/hatches.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/canvas/tools/gesture.hpp"

namespace cv::gui::hatches {

std::optional<std::string> hatch_at(const App &app, double x, double y) {
    const auto &list = app.layout().hatches;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (tools::inside_outline(it->outline, Vec2{x, y}))
            return it->id;
    return std::nullopt;
}

Hatch moved(const Hatch &h, double dx, double dy) {
    Hatch m = h;
    for (Vec2 &p : m.outline)
        p = Vec2{p.x + dx, p.y + dy};
    return m;
}

Hatch as_drawn(const App &app, const Hatch &h) {
    if (!app.hatch_drag || app.hatch_drag->id != h.id)
        return h;
    const HatchDrag &d = *app.hatch_drag;
    return moved(h, d.current.x - d.start.x, d.current.y - d.start.y);
}

Box bounds(const std::vector<Vec2> &outline) {
    if (outline.empty())
        return {};
    Vec2 lo = outline.front(), hi = outline.front();
    for (const Vec2 &p : outline) {
        lo = Vec2{std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = Vec2{std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi.x - lo.x, hi.y - lo.y};
}

std::vector<Vec2> resized(const std::vector<Vec2> &outline, double width, double height) {
    const Box box = bounds(outline);
    const double kx = width / std::max(box.width, 1e-6);
    const double ky = height / std::max(box.height, 1e-6);
    std::vector<Vec2> out;
    out.reserve(outline.size());
    for (const Vec2 &p : outline)
        out.push_back(Vec2{box.min.x + (p.x - box.min.x) * kx, box.min.y + (p.y - box.min.y) * ky});
    return out;
}

std::vector<std::pair<double, double>> dashes(double length) {
    const auto n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length / 6)));
    std::vector<std::pair<double, double>> out;
    const double count = static_cast<double>(n);
    for (std::size_t j = 0; j < n; j += 2)
        out.emplace_back(static_cast<double>(j) / count,
                         std::min(static_cast<double>(j + 1) / count, 1.0));
    return out;
}

} // namespace cv::gui::hatches
