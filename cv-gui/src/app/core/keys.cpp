#include "app/core/keys.hpp"

#include <algorithm>
#include <array>

namespace cv::gui {

namespace {

// The action numbers' message keys; the number is the index.
constexpr std::array<std::string_view, Action::count> kActionKeys{
    "tool-select",
    "tool-flex",
    "tool-grade",
    "tool-connect",
    "tool-draw",
    "tool-terrain",
    "act-repeat",
    "act-turn",
    "act-next-end",
    "act-prev-end",
    "act-rotate15",
    "act-rotate90",
    "act-curve-side",
    "act-delete",
    "act-cancel",
    "act-undo",
    "act-redo",
    "act-cut",
    "act-copy",
    "act-paste",
    "act-raise",
    "act-lower",
    "act-raise-more",
    "act-lower-more",
    "act-join",
    "menu-new",
    "menu-new-guided",
    "menu-open",
    "menu-save",
    "menu-save-as",
    "menu-print",
    "menu-fit",
    "act-heights",
    "act-part-numbers",
    "act-plate-labels",
    "act-select-all",
    "act-select-none",
    "act-shortcuts",
    "mode-track",
    "mode-run",
    "menu-developer",
    "menu-parts",
    "menu-problems",
    "menu-print-1to1",
    "view-2d",
    "view-both",
    "view-3d",
    "act-move-left",
    "act-move-right",
    "act-move-up",
    "act-move-down",
    "act-move-left-far",
    "act-move-right-far",
    "act-move-up-far",
    "act-move-down-far",
};

constexpr Shortcut entry(std::uint8_t action, Key key, bool ctrl = false, bool shift = false,
                         bool alt = false) {
    return Shortcut{kActionKeys[action], key, Action{action}, ctrl, shift, alt};
}

constexpr bool C = true, S = true, A = true, _ = false;

// Space (act-turn) is matched by the tap rule, never as a table key.
constexpr std::array<Shortcut, 55> kShortcuts{{
    entry(0, Key::V),
    entry(1, Key::F),
    entry(2, Key::G),
    entry(3, Key::C),
    entry(4, Key::D),
    entry(5, Key::T),
    entry(6, Key::A),
    entry(7, Key::Space),
    entry(8, Key::Tab),
    entry(9, Key::Tab, _, S),
    entry(10, Key::R),
    entry(11, Key::R, _, S),
    entry(12, Key::L),
    entry(13, Key::Delete),
    entry(13, Key::Backspace),
    entry(14, Key::Escape),
    entry(15, Key::Z, C),
    entry(16, Key::Z, C, S),
    entry(17, Key::X, C),
    entry(18, Key::C, C),
    entry(19, Key::V, C),
    entry(20, Key::PageUp),
    entry(21, Key::PageDown),
    entry(22, Key::PageUp, _, S),
    entry(23, Key::PageDown, _, S),
    entry(24, Key::J),
    entry(47, Key::Left),
    entry(48, Key::Right),
    entry(49, Key::Up),
    entry(50, Key::Down),
    entry(51, Key::Left, _, S),
    entry(52, Key::Right, _, S),
    entry(53, Key::Up, _, S),
    entry(54, Key::Down, _, S),
    entry(25, Key::N, C),
    entry(26, Key::N, C, S),
    entry(27, Key::O, C),
    entry(28, Key::S, C),
    entry(29, Key::S, C, S),
    entry(30, Key::P, C),
    entry(43, Key::P, C, S),
    entry(44, Key::Num1, C, _, A),
    entry(45, Key::Num2, C, _, A),
    entry(46, Key::Num3, C, _, A),
    entry(31, Key::Num0, C),
    entry(32, Key::H),
    entry(33, Key::N),
    entry(35, Key::A, C),
    entry(36, Key::A, C, S),
    entry(37, Key::Question),
    entry(38, Key::Num1, C),
    entry(39, Key::Num2, C),
    entry(40, Key::D, C, S),
    entry(41, Key::L, C),
    entry(42, Key::E, C, S),
}};

constexpr Action kTurn{7}, kCut{17}, kCopy{18}, kPaste{19};

// Bindings a focused text field keeps for its own editing: undo, redo,
// cut, copy, paste and select all.
bool text_field_keeps(Action a) {
    switch (a.id) {
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 35:
        return true;
    default:
        return false;
    }
}

bool repeats_act(Key k) {
    switch (k) {
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
        return true;
    default:
        return false;
    }
}

// The desktop's clipboard combinations besides Ctrl+X, Ctrl+C and Ctrl+V.
std::optional<Action> clipboard_action(const KeyPress &p) {
    const Mods &m = p.mods;
    if (m.alt)
        return std::nullopt;
    if (m.ctrl && !m.shift) {
        if (p.key == Key::X)
            return kCut;
        if (p.key == Key::C || p.key == Key::Insert)
            return kCopy;
        if (p.key == Key::V)
            return kPaste;
    }
    if (m.shift && !m.ctrl) {
        if (p.key == Key::Delete)
            return kCut;
        if (p.key == Key::Insert)
            return kPaste;
    }
    return std::nullopt;
}

void add_once(std::vector<Action> &list, Action a) {
    if (std::find(list.begin(), list.end(), a) == list.end())
        list.push_back(a);
}

} // namespace

std::string_view key_name(Key k) {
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

std::string_view Action::message_key() const {
    return id < kActionKeys.size() ? kActionKeys[id] : std::string_view{};
}

std::string Action::shortcut_text() const {
    for (const Shortcut &s : kShortcuts)
        if (s.action == *this)
            return key_text(s);
    return {};
}

std::optional<Action> action_by_key(std::string_view message_key) {
    for (std::size_t i = 0; i < kActionKeys.size(); ++i)
        if (kActionKeys[i] == message_key)
            return Action{static_cast<std::uint8_t>(i)};
    return std::nullopt;
}

std::span<const Shortcut> shortcuts() {
    return kShortcuts;
}

std::string key_text(const Shortcut &s) {
    std::string out;
    if (s.ctrl)
        out += "Ctrl+";
    if (s.alt)
        out += "Alt+";
    if (s.shift)
        out += "Shift+";
    switch (s.key) {
    case Key::Down:
        return out + "\u2193";
    case Key::Left:
        return out + "\u2190";
    case Key::Right:
        return out + "\u2192";
    case Key::Up:
        return out + "\u2191";
    case Key::Backspace:
    case Key::Delete:
        return out + "\u232B";
    case Key::PageUp:
        return out + "Page \u2191";
    case Key::PageDown:
        return out + "Page \u2193";
    default:
        return out + std::string(key_name(s.key));
    }
}

MatchedKeys shortcut_actions(std::span<const KeyPress> events, bool text_focus, bool space_held,
                             bool pointer_dragging) {
    MatchedKeys out;
    for (const KeyPress &e : events) {
        if (e.key == Key::Space) {
            if (!e.repeat)
                out.space.push_back(SpaceEvent{!e.release, e.mods.ctrl});
            continue;
        }
        if (e.release || (e.repeat && !repeats_act(e.key)))
            continue;
        if (!text_focus)
            if (auto clip = clipboard_action(e))
                add_once(out.actions, *clip);
        for (const Shortcut &s : kShortcuts) {
            if (s.key != e.key || s.ctrl != e.mods.ctrl || s.alt != e.mods.alt)
                continue;
            if (s.key != Key::Question && s.shift != e.mods.shift)
                continue;
            if (text_focus && (!s.ctrl || text_field_keeps(s.action)))
                continue;
            add_once(out.actions, s.action);
        }
    }
    out.space_drag = space_held && pointer_dragging;
    return out;
}

std::vector<Action> space_taps(MatchedKeys matched, bool &tap, bool text_focus) {
    if (matched.space_drag)
        tap = false;
    for (const SpaceEvent &e : matched.space) {
        if (e.pressed) {
            tap = true;
        } else if (tap && !e.ctrl && !text_focus) {
            tap = false;
            matched.actions.push_back(kTurn);
        }
    }
    return std::move(matched.actions);
}

} // namespace cv::gui
