#include "checks/board_overlap.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"

namespace cv::edit {

namespace {

// Samples per side of the two boxes' common box: enough for the area to
// two decimals of a square metre on boards of a few metres.
constexpr int kSamples = 96;
constexpr double kLeastAreaMm2 = 100; // 1 cm²: two boards sharing a side share nothing
constexpr double kSameHeightMm = 0.5;

std::string board_name(const Board &b, std::size_t index) {
    return b.name.empty() ? std::to_string(index + 1) : b.name;
}

struct Shared {
    double area_mm2 = 0;
    Vec2 middle;
};

// The area both outlines hold, counted on a grid of sample points.
Shared shared_area(const Board &a, const Board &b, const Bounds2 &box) {
    Shared out;
    const double w = box.max.x - box.min.x, h = box.max.y - box.min.y;
    const double dx = w / kSamples, dy = h / kSamples;
    std::size_t n = 0;
    Vec2 sum;
    for (int i = 0; i < kSamples; ++i)
        for (int j = 0; j < kSamples; ++j) {
            const Vec2 p{box.min.x + (i + 0.5) * dx, box.min.y + (j + 0.5) * dy};
            if (outline_contains(a.outline, p) && outline_contains(b.outline, p)) {
                ++n;
                sum = sum + p;
            }
        }
    out.area_mm2 = static_cast<double>(n) * dx * dy;
    if (n > 0)
        out.middle = sum * (1.0 / static_cast<double>(n));
    return out;
}

} // namespace

std::vector<Issue> board_overlap_issues(const Layout &l) {
    std::vector<Issue> out;
    std::vector<std::optional<Bounds2>> boxes;
    for (const Board &b : l.boards)
        boxes.push_back(b.outline.size() >= 3 ? b.bounds() : std::nullopt);
    for (std::size_t i = 0; i < l.boards.size(); ++i) {
        for (std::size_t j = i + 1; j < l.boards.size(); ++j) {
            const Board &a = l.boards[i], &b = l.boards[j];
            if (!boxes[i] || !boxes[j] || !(std::abs(a.z_mm - b.z_mm) < kSameHeightMm))
                continue;
            const Bounds2 box{{std::max(boxes[i]->min.x, boxes[j]->min.x),
                               std::max(boxes[i]->min.y, boxes[j]->min.y)},
                              {std::min(boxes[i]->max.x, boxes[j]->max.x),
                               std::min(boxes[i]->max.y, boxes[j]->max.y)}};
            // Boxes apart on both axes give a negative width and depth whose
            // product passes the area: on a club's rows of boards that is
            // most pairs, each sampled in full for nothing.
            const double w = box.max.x - box.min.x, d = box.max.y - box.min.y;
            if (!(w > 0 && d > 0 && w * d >= kLeastAreaMm2))
                continue;
            const Shared shared = shared_area(a, b, box);
            if (!(shared.area_mm2 >= kLeastAreaMm2))
                continue;
            const std::string first = board_name(a, i), second = board_name(b, j);
            const double m2 = shared.area_mm2 / 1e6;
            Issue issue =
                Issue::make(
                    Severity::warning, fmt::format("board-{}", j + 1),
                    fmt::format(
                        "boards {} and {} overlap by {:.2f} m² at the same height: where both lie, "
                        "{} is the board, and each is still framed and cut whole",
                        first, second, m2, first))
                    .with_check("boards")
                    .with_key("issue-boards-overlap", {{"a", IssueText{first}},
                                                       {"b", IssueText{second}},
                                                       {"area", IssueNum{m2, 2}}});
            issue.at = Vec3{shared.middle.x, shared.middle.y, a.z_mm};
            out.push_back(std::move(issue));
        }
    }
    return out;
}

} // namespace cv::edit
