/*
 * Holds the fixed table of key bindings and answers questions about it: the name of a key, the
 * text of an action's binding, and the actions that a run of key presses triggers. The table is
 * constant, so the functions share no changing state.
 */
#include "app/keys.hpp"

#include <array>

namespace cv::gui {

namespace {

constexpr std::array<Shortcut, 6> kShortcuts{{
    {0, Key::V, {}},
    {1, Key::F, {}},
    {2, Key::G, {}},
    {3, Key::C, {}},
    {4, Key::D, {}},
    {5, Key::T, {}},
}};

} // namespace

std::string_view key_name(Key k) {
    // The position in this list is the key's enumerator value, so both must keep the same order. A
    // key added to the enum without a name here shifts the names after it or leaves an empty one
    // at the end.
    static constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> names{
        "",          "A",      "B",    "C",     "D",     "E",    "F",         "G",      "H",
        "I",         "J",      "K",    "L",     "M",     "N",    "O",         "P",      "Q",
        "R",         "S",      "T",    "U",     "V",     "W",    "X",         "Y",      "Z",
        "0",         "1",      "2",    "3",     "4",     "5",    "6",         "7",      "8",
        "9",         "F1",     "F2",   "F3",    "F4",    "F5",   "F6",        "F7",     "F8",
        "F9",        "F10",    "F11",  "F12",   "Enter", "Esc",  "Backspace", "Delete", "Tab",
        "Space",     "Insert", "Left", "Right", "Up",    "Down", "Home",      "End",    "Page Up",
        "Page Down", "-",      ".",    ",",     "+",     "?",
    };
    const auto i = static_cast<std::size_t>(k);
    return i < names.size() ? names[i] : std::string_view{};
}

std::span<const Shortcut> shortcuts() {
    return kShortcuts;
}

std::string shortcut_text(ActionId action) {
    for (const Shortcut &s : kShortcuts) {
        if (s.action != action)
            continue;
        std::string out;
        if (s.mods.ctrl)
            out += "Ctrl+";
        if (s.mods.alt)
            out += "Alt+";
        if (s.mods.shift)
            out += "Shift+";
        out += key_name(s.key);
        return out;
    }
    return {};
}

std::vector<ActionId> pressed_actions(std::span<const KeyPress> presses) {
    std::vector<ActionId> out;
    // Modifiers must match exactly, so Ctrl+V does not trigger the binding of plain V. The repeat
    // flag is not compared: a held key yields its action once per repeated press.
    for (const KeyPress &p : presses)
        for (const Shortcut &s : kShortcuts)
            if (s.key == p.key && s.mods == p.mods)
                out.push_back(s.action);
    return out;
}

} // namespace cv::gui
