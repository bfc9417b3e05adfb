#pragma once
// The corner label naming the piece under the pointer.

#include <cstdint>
#include <optional>
#include <string>

#include "app/canvas/view/drawn_plan.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::canvas {
struct Frame;

// The label of the last frame with what it was searched for: the search
// walks every path near the pointer, so a frame whose pointer, plan, view
// filters, pick radius and wording are the same as the last one's shows the
// kept text instead.
struct HoverLabelKept {
    struct Key {
        Vec2 pointer;
        double pick_mm = 0;
        const void *layout = nullptr;
        std::uint64_t layout_revision = 0, drawn_serial = 0;
        ViewFilters filters;
        bool developer = false;
        std::size_t language = 0;
        bool operator==(const Key &) const = default;
    };
    std::optional<Key> key;
    std::optional<std::string> text;
    std::uint64_t searches = 0; // how many frames searched anew
};

// Every frame while the pointer is over the plan: 12-point grey text, its
// bottom-left corner 8 points in from the canvas's bottom-left corner.
void hover_label(Frame &f);
} // namespace cv::gui::canvas
