#pragma once
// The plan tools: one row per tool with its button and what it does on the
// canvas. Each tool's row and its byte are made in its feature's folder and
// the row is listed once, in the tool bar's order, in tool.cpp; the canvas,
// the status line and the typed values go through the row of the active
// tool.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/keys.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;
struct CanvasInput;
struct OpenEnd;
enum class TypedKind : std::uint8_t;

// A tool is its byte, stored and compared as one byte; the bytes' order is
// not the tool bar's. The bytes run from 0 without a hole and each names one
// row. These are the names of the first tools; a tool added later declares
// its byte in its own header beside its row (`inline constexpr Tool
// kToolRuler{10};`), the next one after the highest in use.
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
// The number of tools: the rows listed in tool.cpp.
extern const std::size_t kToolCount;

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
    std::optional<Action> action{}; // none: the tool has no shortcut of its own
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
    bool (*reshapes_flex)(const Editor &) = nullptr;
    // The status line's key while nothing is under way.
    std::string_view (*hint)(const Editor &) = nullptr;
    // The status line while the tool's own gesture is under way.
    std::optional<std::string> (*rule_hint)(const Editor &) = nullptr;
    // What a value typed over the plan means now.
    std::optional<TypedKind> (*typed)(const Editor &) = nullptr;
    // The click of the gesture stage; true takes the frame.
    bool (*click)(Editor &, const ToolClick &) = nullptr;
    // In track mode, the click at plan point `at` that no gesture took.
    void (*plan_click)(Editor &, Vec2 at, bool shift) = nullptr;
    // In run mode, a click at plan point `at`; true when it took it.
    bool (*run_click)(Editor &, Vec2 at) = nullptr;
    // Esc while the tool is in use, after every feature's gesture was
    // dropped (the act-cancel action). A tool's state between clicks is not
    // kept here but in `CanvasState::tool_states`, whose type says what Esc
    // and another plan drop of it.
    void (*cancel)(Editor &) = nullptr;
};

// The rows in the tool bar's order.
std::span<const ToolSpec> tool_rows();
// The row of a tool; its byte must be below `kToolCount`.
const ToolSpec &tool_spec(Tool tool);

inline constexpr char32_t kIconModeTrack = 0xE906;
inline constexpr char32_t kIconModeRun = 0xE3D0;

} // namespace cv::gui
