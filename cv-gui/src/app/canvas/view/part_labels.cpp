/*
 * Groups the layout's edges into pieces by a text key, then builds one label per piece from its
 * longest edge, which supplies the text, position and heading. Flex track shows the summed length
 * of its edges instead of a part number.
 */
#include "app/canvas/view/part_labels.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <map>

#include "cv/base/text.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui {
namespace {

// The total order of doubles, as a sortable integer.
std::int64_t order_key(double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    // Negative doubles have the sign bit set and grow as integers when they should shrink, so
    // their other 63 bits are flipped. -0.0 becomes -1, just below the 0 of +0.0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

} // namespace

std::vector<PartLabel> part_number_labels(const Layout &layout) {
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < layout.edges.size(); ++i) {
        const Edge &e = layout.edges[i];
        std::string key;
        // A flex id takes precedence over a plan piece, and an edge with neither is a piece of its
        // own.
        if (auto f = flex_id(e))
            key = "flex:" + *f;
        else if (auto p = plan_piece(e))
            key = p->fmt();
        else
            key = e.id;
        groups[std::move(key)].push_back(i);
    }
    std::vector<PartLabel> out;
    out.reserve(groups.size());
    for (const auto &[key, members] : groups) {
        std::size_t best = members.front();
        // Lengths 50, 80, 80 pick the third edge.
        for (std::size_t i : members)
            if (order_key(layout.edges[i].length_mm) >= order_key(layout.edges[best].length_mm))
                best = i; // the later of equally long edges
        const Edge &e = layout.edges[best];
        PartLabel label;
        if (e.source.part_no == kFlexPartNo) {
            double total = 0;
            for (std::size_t i : members)
                total += layout.edges[i].length_mm;
            // Edges of 120.4 and 79.8 mm give "200 mm".
            std::string t = fmt::format("{:.0f} mm", total);
            label.text = e.source.leg ? *e.source.leg + " · " + t : t;
        } else {
            // A part number of blanks only counts as none, and the whole piece is then skipped.
            label.text = std::string(trim_ascii(e.source.part_no));
            if (label.text.empty())
                continue;
        }
        Pose mid = e.pose_at(e.length_mm / 2);
        label.position = mid.pos;
        label.heading_deg = mid.heading;
        label.length_mm = e.length_mm;
        for (std::size_t i : members) {
            label.edges.push_back(layout.edges[i].id);
            label.edge_index.push_back(i);
        }
        out.push_back(std::move(label));
    }
    return out;
}

} // namespace cv::gui
