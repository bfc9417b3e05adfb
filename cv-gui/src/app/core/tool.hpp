#pragma once
// The plan tools: one row per tool with its button and what it does on the
// canvas. Each tool's row is made in its feature's folder and listed once,
// in the tool bar's order, in tool.cpp; the canvas, the status line and
// the typed values go through the row of the active tool.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/keys.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;
struct CanvasInput;
struct OpenEnd;
enum class TypedKind : std::uint8_t;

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
inline constexpr std::size_t kToolCount = 10;

// A primary click on the plan that no earlier gesture stage took: `at` in
// plan mm, `end` the open end within 1.3 × the pick radius.
struct ToolClick {
    const CanvasInput &in;
    Vec2 at;
    const std::optional<OpenEnd> &end;
};

struct ToolSpec {
    Tool tool;
    std::string_view label_key;
    std::string_view tip_key;
    char32_t icon; // code point in the icon font
    std::optional<Action> action;
    bool developer_only = false;

    // What the tool is for; the features that follow it ask these rather
    // than name the tool.
    bool picks = false;         // selects, moves and deletes what lies on the plan
    bool draws = false;         // draws boards and drawings
    bool shapes_terrain = false; // edits the terrain and its panels show
    bool grades = false;        // shows the heights and the grade profile
    bool places_trains = false; // puts the chosen train down on the plan
    bool lays_flex = false;     // lays flex of the chosen product

    // Every entry may be null: the tool does nothing there.
    // Whether the selected flex's handles take clicks and drags now.
    bool (*reshapes_flex)(const App &) = nullptr;
    // The status line's key while nothing is under way.
    std::string_view (*hint)(const App &) = nullptr;
    // The status line while the tool's own gesture is under way.
    std::optional<std::string> (*rule_hint)(const App &) = nullptr;
    // What a value typed over the plan means now.
    std::optional<TypedKind> (*typed)(const App &) = nullptr;
    // The click of the gesture stage; true takes the frame.
    bool (*click)(App &, const ToolClick &) = nullptr;
    // In track mode, the click at plan point `at` that no gesture took.
    void (*plan_click)(App &, Vec2 at, bool shift) = nullptr;
    // In run mode, a click at plan point `at`; true when it took it.
    bool (*run_click)(App &, Vec2 at) = nullptr;
    // Esc over the canvas.
    void (*cancel)(App &) = nullptr;
};

// The rows in the tool bar's order.
std::span<const ToolSpec, kToolCount> tool_rows();
// The row of a tool.
const ToolSpec &tool_spec(Tool tool);

inline constexpr char32_t kIconModeTrack = 0xE906;
inline constexpr char32_t kIconModeRun = 0xE3D0;

} // namespace cv::gui
