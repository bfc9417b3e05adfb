#pragma once
// Keyboard input as the editor sees it, apart from any window library: the
// host turns its key and character events into an ordered queue of presses
// and releases (repeats included), and the shortcut table maps them to the
// editor's actions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::gui {

// clang-format off
enum class Key : std::uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Enter, Escape, Backspace, Delete, Tab, Space, Insert,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Minus, Period, Comma,
    // Taken from the typed character, whatever keys the keyboard layout
    // needs for them.
    Plus, Question,
    Count
};
// clang-format on

struct Mods {
    bool ctrl = false, shift = false, alt = false, super = false;
    bool operator==(const Mods &) const = default;
};

struct KeyPress {
    Key key = Key::None;
    Mods mods{};
    bool repeat = false;  // held down: the system's key repeat
    bool release = false; // the key let go (never a repeat)
    bool operator==(const KeyPress &) const = default;
};

// "A", "Enter", "F5", "+" ...: the key's own name.
std::string_view key_name(Key k);

// The editor's actions, each carried out by a shortcut, a menu item or a
// button (actions.cpp). The actions table in keys.cpp names each by its
// message key, in this order.
enum class Action : std::uint8_t {
    ToolSelect,
    ToolFlex,
    ToolGrade,
    ToolConnect,
    ToolDraw,
    ToolTerrain,
    Repeat,
    Turn,
    NextEnd,
    PrevEnd,
    Rotate15,
    Rotate90,
    CurveSide,
    Delete,
    Cancel,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Raise,
    Lower,
    RaiseMore,
    LowerMore,
    Join,
    New,
    NewGuided,
    Open,
    Save,
    SaveAs,
    Print,
    Fit,
    Heights,
    PartNumbers,
    PlateLabels,
    SelectAll,
    SelectNone,
    Shortcuts,
    ModeTrack,
    ModeRun,
    Developer,
    PartsList,
    Problems,
    PrintFullSize,
    View2d,
    ViewBoth,
    View3d,
    MoveLeft,
    MoveRight,
    MoveUp,
    MoveDown,
    MoveLeftFar,
    MoveRightFar,
    MoveUpFar,
    MoveDownFar,
    // Not an action: the count of them. A new action goes before it, and
    // the actions table in keys.cpp does not compile until it has the
    // action's row.
    Count
};
inline constexpr std::size_t kActionCount = static_cast<std::size_t>(Action::Count);

// "act-undo", "menu-save" ...: the message key that names the action.
std::string_view message_key(Action a);
// The label of the action's shortcut ("Ctrl+Shift+Z"); empty for an action
// without one.
std::string shortcut_text(Action a);
// Whether the action edits or picks on the plan: the start page, the
// wizard and run mode leave it undone.
bool works_on_plan(Action a);

// The action named by its message key.
std::optional<Action> action_by_key(std::string_view message_key);

// One key binding. `ctrl` stands for the platform's command modifier.
struct Shortcut {
    std::string_view name; // the action's message key
    Key key = Key::None;
    Action action;
    bool ctrl = false, shift = false, alt = false;
};

// The 55 bindings, in the order the matcher tries them.
std::span<const Shortcut> shortcuts();

// The label of one binding: "Ctrl+", "Alt+", "Shift+" as set, then the key.
std::string key_text(const Shortcut &s);

// A Space press or release as the matcher passes it on.
struct SpaceEvent {
    bool pressed = false;
    bool ctrl = false; // Ctrl held at the time
    bool operator==(const SpaceEvent &) const = default;
};

struct MatchedKeys {
    std::vector<Action> actions; // each at most once, first seen first
    std::vector<SpaceEvent> space;
    bool space_drag = false;
};

// The frame's key events matched against the table. `text_focus`: a text
// field has the keyboard, which keeps unmodified keys and its own editing
// keys (undo, redo, select all, cut, copy, paste). `space_held` and
// `pointer_dragging` describe the frame's state for the space drag.
MatchedKeys shortcut_actions(std::span<const KeyPress> events, bool text_focus, bool space_held,
                             bool pointer_dragging);

// The frame's actions: the matched ones, then a turn for each tap of the
// space bar. `tap` is the tap flag kept between frames.
std::vector<Action> space_taps(MatchedKeys matched, bool &tap, bool text_focus);

} // namespace cv::gui
