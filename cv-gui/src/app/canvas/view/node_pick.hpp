#pragma once
// The node under the pointer, among candidates.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;

struct NodeHit {
    std::string node;
    double distance = 0; // mm
    bool operator==(const NodeHit &) const = default;
};

// Of the candidates that exist and touch a pickable edge, the one nearest
// to `p` within `tolerance` mm; of equally near ones the first.
std::optional<NodeHit> nearest_node(const Editor &ed, Vec2 p, double tolerance,
                                    std::span<const std::string> candidates);
std::optional<NodeHit> nearest_node(const Editor &ed, Vec2 p, double tolerance,
                                    std::vector<std::string> &&candidates);

} // namespace cv::gui
