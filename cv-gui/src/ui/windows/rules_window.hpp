#pragma once
// The rows of the design rules window: one collapsible row per rule
// result, its body, the ports table and the shortcut list, each laid out
// inside a container its caller opens.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "cv/edit/drc.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct Module;
struct Turnout;
}

namespace cv::gui {
class Editor;
}

namespace cv::gui::rules {

// The colours of rules without findings, of errors, warnings and notes.
struct RowColours {
    ImVec4 ok, bad, warn, note, weak;
};

// A violation clicked: the object and where it is.
struct LookAt {
    std::string object;
    std::optional<Vec3> at;
};

// What the rows may change: the chosen set when its values may be edited
// (an own set; none otherwise), whether one was edited, and the
// violation clicked.
struct RowsState {
    edit::drc::RuleSet *editable = nullptr;
    bool changed = false;
    std::optional<LookAt> look_at;
};

// The rule set chooser of one module: the layout's rules or one of `sets`;
// a different choice is one undo step (after which `module`, when it lies
// in the layout, is gone).
void module_rule_set_choice(Editor &ed, const Module &module,
                            const std::vector<edit::drc::RuleSet> &sets);

void rule_rows(const edit::drc::GroupResult &result, const RowColours &colours, RowsState &state);
// The source, the value row where one applies, and the first 200 findings.
void rule_detail_rows(const edit::drc::RuleResult &r, std::size_t index, const RowColours &colours,
                      RowsState &state);

} // namespace cv::gui::rules

namespace cv::gui::ui {

// The design rules window, drawn while `rules_open`.
void rules_window(Editor &ed);
// A turnout's positions against its decoder ports, in a two-or-more column
// grid the caller has open: "position", "leg", "port n (addr a)".
void ports_table_rows(const Turnout &turnout);
// The shortcut window's rows: each action's first shortcut, then the two
// pointer gestures, in a two-column table the caller has open.
void shortcut_list_rows();

} // namespace cv::gui::ui
