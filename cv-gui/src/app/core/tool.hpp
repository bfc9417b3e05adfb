#pragma once
// The plan tools and the rows the tool bar offers them in.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/keys.hpp"

namespace cv::gui {

// The values are stored and compared as one byte; their order is not the
// tool bar's.
enum class Tool : std::uint8_t {
    Select = 0,
    Flex = 1,
    Draw = 2,
    Terrain = 3,
    Grade = 4,
    Connect = 5,
    Gap = 6,
    Section = 7,
    Point = 8,
    PlaceTrain = 9,
};

struct ToolRow {
    Tool tool;
    std::string_view label_key;
    std::string_view tip_key;
    char32_t icon; // code point in the icon font
    std::optional<Action> action;
    bool developer_only;
};

// In the tool bar's order.
inline constexpr std::array<ToolRow, 10> kToolRows{{
    {Tool::Select, "tool-select", "tool-select-tip", 0xE1DC, Action{0}, false},
    {Tool::Flex, "tool-flex", "tool-flex-tip", 0xEB00, Action{1}, false},
    {Tool::Connect, "tool-connect", "tool-connect-tip", 0xE2E2, Action{3}, false},
    {Tool::Grade, "tool-grade", "tool-grade-tip", 0xE4AE, Action{2}, false},
    {Tool::Draw, "tool-draw", "tool-draw-tip", 0xE3B4, Action{4}, false},
    {Tool::Terrain, "tool-terrain", "tool-terrain-tip", 0xE7AE, Action{5}, false},
    {Tool::Gap, "tool-gap", "tool-gap-tip", 0xEAE0, std::nullopt, true},
    {Tool::Section, "tool-section", "tool-section-tip", 0xE69A, std::nullopt, true},
    {Tool::Point, "tool-point", "tool-point-tip", 0xE316, std::nullopt, true},
    {Tool::PlaceTrain, "tool-place-train", "tool-place-train-tip", 0xE496, std::nullopt, true},
}};

inline constexpr char32_t kIconModeTrack = 0xE906;
inline constexpr char32_t kIconModeRun = 0xE3D0;

} // namespace cv::gui
