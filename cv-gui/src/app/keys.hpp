#pragma once
// Keyboard input as the editor sees it, apart from any window library: the
// host turns its key and character events into an ordered queue of presses
// (repeats included), and the shortcut table maps presses to actions.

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
    bool repeat = false; // held down: the system's key repeat
    bool operator==(const KeyPress &) const = default;
};

// "A", "Enter", "F5", "+" ...: the key's name as menus show it.
std::string_view key_name(Key k);

// An editor action by its index in the action table.
using ActionId = std::uint8_t;

// A key binding of an action.
struct Shortcut {
    ActionId action = 0;
    Key key = Key::None;
    Mods mods{};
};

// The bound actions. For now the tool bar's six tools (actions 0 to 5);
// the remaining actions and their bindings join this table with the
// action list.
std::span<const Shortcut> shortcuts();

// The text of an action's first binding ("V", "Ctrl+S"), empty without one.
std::string shortcut_text(ActionId action);

// The actions whose bindings the presses match, in the presses' order.
std::vector<ActionId> pressed_actions(std::span<const KeyPress> presses);

} // namespace cv::gui
