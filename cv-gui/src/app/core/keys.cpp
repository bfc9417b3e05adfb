/*
 * Turns a frame's key events into editor actions, and gives the names and labels by which those
 * actions and their keys are shown. Two constant tables carry it: one row per action, indexed by
 * the enum's value, and the key bindings, which take their names from those rows.
 * `shortcut_actions` matches the events against the bindings but passes Space presses and releases
 * on unmatched; `space_taps` must then run on its result to turn them into `Action::Turn`. No
 * state is kept here between frames: the tap flag belongs to the caller, who hands the same one in
 * each time.
 */
#include "app/core/keys.hpp"

#include <algorithm>
#include <array>

namespace cv::gui {

namespace {

// Each action's message key and whether it works on the plan, in the
// enum's order.
struct ActionRow {
    Action action;
    std::string_view key;
    bool on_plan; // edits or picks on the plan
};

// Short names for the `on_plan` column below, so that the table stays readable: P for actions on
// the plan, N for the rest.
constexpr bool P = true, N = false;

// `row` indexes this by the enum's value, so the order is part of its meaning. A row left out
// leaves a zeroed one at the end, whose action is ToolSelect, and the assertion below fails on it.
constexpr std::array<ActionRow, kActionCount> kActions{{
    {Action::ToolSelect, "tool-select", P},
    {Action::ToolFlex, "tool-flex", P},
    {Action::ToolGrade, "tool-grade", P},
    {Action::ToolConnect, "tool-connect", P},
    {Action::ToolDraw, "tool-draw", P},
    {Action::ToolTerrain, "tool-terrain", P},
    {Action::Repeat, "act-repeat", P},
    {Action::Turn, "act-turn", P},
    {Action::NextEnd, "act-next-end", P},
    {Action::PrevEnd, "act-prev-end", P},
    {Action::Rotate15, "act-rotate15", P},
    {Action::Rotate90, "act-rotate90", P},
    {Action::CurveSide, "act-curve-side", P},
    {Action::Delete, "act-delete", P},
    {Action::Cancel, "act-cancel", N},
    {Action::Undo, "act-undo", P},
    {Action::Redo, "act-redo", P},
    {Action::Cut, "act-cut", P},
    {Action::Copy, "act-copy", P},
    {Action::Paste, "act-paste", P},
    {Action::Raise, "act-raise", P},
    {Action::Lower, "act-lower", P},
    {Action::RaiseMore, "act-raise-more", P},
    {Action::LowerMore, "act-lower-more", P},
    {Action::Join, "act-join", P},
    {Action::New, "menu-new", N},
    {Action::NewGuided, "menu-new-guided", N},
    {Action::Open, "menu-open", N},
    {Action::Save, "menu-save", N},
    {Action::SaveAs, "menu-save-as", N},
    {Action::Print, "menu-print", N},
    {Action::Fit, "menu-fit", N},
    {Action::Heights, "act-heights", N},
    {Action::PartNumbers, "act-part-numbers", N},
    {Action::PlateLabels, "act-plate-labels", N},
    {Action::SelectAll, "act-select-all", P},
    {Action::SelectNone, "act-select-none", N},
    {Action::Shortcuts, "act-shortcuts", N},
    {Action::ModeTrack, "mode-track", N},
    {Action::ModeRun, "mode-run", N},
    {Action::Developer, "menu-developer", N},
    {Action::PartsList, "menu-parts", N},
    {Action::Problems, "menu-problems", N},
    {Action::PrintFullSize, "menu-print-1to1", N},
    {Action::View2d, "view-2d", N},
    {Action::ViewBoth, "view-both", N},
    {Action::View3d, "view-3d", N},
    {Action::MoveLeft, "act-move-left", P},
    {Action::MoveRight, "act-move-right", P},
    {Action::MoveUp, "act-move-up", P},
    {Action::MoveDown, "act-move-down", P},
    {Action::MoveLeftFar, "act-move-left-far", P},
    {Action::MoveRightFar, "act-move-right-far", P},
    {Action::MoveUpFar, "act-move-up-far", P},
    {Action::MoveDownFar, "act-move-down-far", P},
}};

constexpr bool rows_in_enum_order() {
    for (std::size_t i = 0; i < kActions.size(); ++i)
        if (static_cast<std::size_t>(kActions[i].action) != i)
            return false;
    return true;
}
static_assert(rows_in_enum_order(), "one row per action, in the enum's order");

// A plain index with no search and no bounds check: `a` must be a real action, as `Action::Count`
// lies one past the last row.
constexpr const ActionRow &row(Action a) {
    return kActions[static_cast<std::size_t>(a)];
}

// The name comes from the action's row, so a binding and the actions table cannot disagree on the
// message key.
constexpr Shortcut entry(Action action, Key key, bool ctrl = false, bool shift = false,
                         bool alt = false) {
    return Shortcut{row(action).key, key, action, ctrl, shift, alt};
}

// Positional flags for `entry`, in the order ctrl, shift, alt; `_` fills a place that is skipped.
// `C, _, A` with Num1 thus reads Ctrl+Alt+1.
constexpr bool C = true, S = true, A = true, _ = false;

// Space (act-turn) is matched by the tap rule, never as a table key.
constexpr auto kShortcuts = std::to_array<Shortcut>({
    entry(Action::ToolSelect, Key::V),
    entry(Action::ToolFlex, Key::F),
    entry(Action::ToolGrade, Key::G),
    entry(Action::ToolConnect, Key::C),
    entry(Action::ToolDraw, Key::D),
    entry(Action::ToolTerrain, Key::T),
    entry(Action::Repeat, Key::A),
    entry(Action::Turn, Key::Space),
    entry(Action::NextEnd, Key::Tab),
    entry(Action::PrevEnd, Key::Tab, _, S),
    entry(Action::Rotate15, Key::R),
    entry(Action::Rotate90, Key::R, _, S),
    entry(Action::CurveSide, Key::L),
    entry(Action::Delete, Key::Delete),
    entry(Action::Delete, Key::Backspace),
    entry(Action::Cancel, Key::Escape),
    entry(Action::Undo, Key::Z, C),
    entry(Action::Redo, Key::Z, C, S),
    entry(Action::Cut, Key::X, C),
    entry(Action::Copy, Key::C, C),
    entry(Action::Paste, Key::V, C),
    entry(Action::Raise, Key::PageUp),
    entry(Action::Lower, Key::PageDown),
    entry(Action::RaiseMore, Key::PageUp, _, S),
    entry(Action::LowerMore, Key::PageDown, _, S),
    entry(Action::Join, Key::J),
    entry(Action::MoveLeft, Key::Left),
    entry(Action::MoveRight, Key::Right),
    entry(Action::MoveUp, Key::Up),
    entry(Action::MoveDown, Key::Down),
    entry(Action::MoveLeftFar, Key::Left, _, S),
    entry(Action::MoveRightFar, Key::Right, _, S),
    entry(Action::MoveUpFar, Key::Up, _, S),
    entry(Action::MoveDownFar, Key::Down, _, S),
    entry(Action::New, Key::N, C),
    entry(Action::NewGuided, Key::N, C, S),
    entry(Action::Open, Key::O, C),
    entry(Action::Save, Key::S, C),
    entry(Action::SaveAs, Key::S, C, S),
    entry(Action::Print, Key::P, C),
    entry(Action::PrintFullSize, Key::P, C, S),
    entry(Action::View2d, Key::Num1, C, _, A),
    entry(Action::ViewBoth, Key::Num2, C, _, A),
    entry(Action::View3d, Key::Num3, C, _, A),
    entry(Action::Fit, Key::Num0, C),
    entry(Action::Heights, Key::H),
    entry(Action::PartNumbers, Key::N),
    entry(Action::SelectAll, Key::A, C),
    entry(Action::SelectNone, Key::A, C, S),
    entry(Action::Shortcuts, Key::Question),
    entry(Action::ModeTrack, Key::Num1, C),
    entry(Action::ModeRun, Key::Num2, C),
    entry(Action::Developer, Key::D, C, S),
    entry(Action::PartsList, Key::L, C),
    entry(Action::Problems, Key::E, C, S),
});

// Bindings a focused text field keeps for its own editing: undo, redo,
// cut, copy, paste and select all.
bool text_field_keeps(Action a) {
    // Ctrl+Shift+A (SelectNone) is not among these, so it still acts while a text field has the
    // focus, whereas Ctrl+A stays with the field.
    switch (a) {
    case Action::Undo:
    case Action::Redo:
    case Action::Cut:
    case Action::Copy:
    case Action::Paste:
    case Action::SelectAll:
        return true;
    default:
        return false;
    }
}

// Judged by the key alone, whatever the modifiers: a held Shift+Left goes on moving, while a held
// Ctrl+Z undoes once.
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
    // Ctrl and Shift together match neither branch, so Ctrl+Shift+C is no copy. Ctrl+Insert is the
    // one combination here that the table lacks.
    if (m.ctrl && !m.shift) {
        if (p.key == Key::X)
            return Action::Cut;
        if (p.key == Key::C || p.key == Key::Insert)
            return Action::Copy;
        if (p.key == Key::V)
            return Action::Paste;
    }
    // The table's Delete binding wants Shift up, so Shift+Delete cuts without also deleting.
    if (m.shift && !m.ctrl) {
        if (p.key == Key::Delete)
            return Action::Cut;
        if (p.key == Key::Insert)
            return Action::Paste;
    }
    return std::nullopt;
}

// Ctrl+C is found both by `clipboard_action` and in the table; this makes one Copy of it. The
// lists are a frame's few actions, so a linear search does.
void add_once(std::vector<Action> &list, Action a) {
    if (std::find(list.begin(), list.end(), a) == list.end())
        list.push_back(a);
}

} // namespace

std::string_view key_name(Key k) {
    // Indexed by the key's enum value, with the empty name for `Key::None`. The compiler refuses
    // only too many names: one left out in the middle would shift all that follow, so a new key
    // needs its name at the same place.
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
    // `Key::Count` and values beyond it get an empty name instead of a read past the end.
    return i < names.size() ? names[i] : std::string_view{};
}

std::string_view message_key(Action a) {
    return row(a).key;
}

std::string shortcut_text(Action a) {
    // The first binding in the table is the one shown when an action has several, as Delete has.
    // PlateLabels has none and gets the empty text.
    for (const Shortcut &s : kShortcuts)
        if (s.action == a)
            return key_text(s);
    return {};
}

bool works_on_plan(Action a) {
    return row(a).on_plan;
}

std::optional<Action> action_by_key(std::string_view message_key) {
    for (const ActionRow &r : kActions)
        if (r.key == message_key)
            return r.action;
    return std::nullopt;
}

std::span<const Shortcut> shortcuts() {
    // The span views a constant table that lives as long as the program, so callers may keep it.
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
    // Arrows and the erase keys are shown by signs, the rest by `key_name`: MoveLeftFar reads
    // "Shift+" and a left arrow, Redo "Ctrl+Shift+Z". Delete and Backspace share one sign.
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
        // Space leaves the loop here, even with a text field focused; `space_taps` applies the
        // focus rule. Repeats are dropped, so holding the bar counts as one press.
        if (e.key == Key::Space) {
            if (!e.repeat)
                out.space.push_back(SpaceEvent{!e.release, e.mods.ctrl});
            continue;
        }
        if (e.release || (e.repeat && !repeats_act(e.key)))
            continue;
        // With a text field focused these combinations are the field's own, like the table's
        // clipboard bindings further down.
        if (!text_focus)
            if (auto clip = clipboard_action(e))
                add_once(out.actions, *clip);
        for (const Shortcut &s : kShortcuts) {
            if (s.key != e.key || s.ctrl != e.mods.ctrl || s.alt != e.mods.alt)
                continue;
            // The question mark is taken from the typed character, and many layouts need Shift to
            // type it, so Shift is not compared for it.
            if (s.key != Key::Question && s.shift != e.mods.shift)
                continue;
            // In a text field only Ctrl bindings that the field does not use pass: Ctrl+S saves,
            // while R, Delete and Escape are left to the field.
            if (text_focus && (!s.ctrl || text_field_keeps(s.action)))
                continue;
            add_once(out.actions, s.action);
        }
    }
    out.space_drag = space_held && pointer_dragging;
    return out;
}

std::vector<Action> space_taps(MatchedKeys matched, bool &tap, bool text_focus) {
    // Cleared before the events are gone through, so a drag in an earlier frame, or in the one
    // that brings the release, keeps that release from turning anything.
    if (matched.space_drag)
        tap = false;
    for (const SpaceEvent &e : matched.space) {
        // A press only arms the flag. The release may come frames later, and Ctrl and the text
        // focus are judged then, not at the press.
        if (e.pressed) {
            tap = true;
        } else if (tap && !e.ctrl && !text_focus) {
            tap = false;
            // Appended without `add_once`: two full taps within one frame give two turns, after
            // the matched actions.
            matched.actions.push_back(Action::Turn);
        }
    }
    // A member of a parameter is not moved on return by itself; without `std::move` the list would
    // be copied.
    return std::move(matched.actions);
}

} // namespace cv::gui
