#pragma once
// The problems panel's decisions: which findings it lists, what an ignore
// and a show-again do to the settings, and where a click on a finding
// takes the plan. The panel itself is drawn in ui/windows/problems_ui.cpp.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/selection.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/settings.hpp"
#include "cv/layout/vec.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::gui {
class Editor;
struct CanvasState;
struct WindowsState;
} // namespace cv::gui

namespace cv::gui::problems {

// The panel's close button.
void close_panel(WindowsState &windows);

// The finding hidden from later checks, as one undo step; none for an error.
void ignore_issue(Editor &ed, const Issue &issue);
// Every ignored finding shown again, as one undo step.
void unignore_issues(Editor &ed);
// The longest train over every grade of at least 0.5 %; the status line
// says so when there is none.
void run_longest_train(Editor &ed);

// The findings the panel lists, in their order: the plan's problems as
// cv-mcp's `check` and `cv-sim check` list them (`edit::problems_of`), so
// never the open ends (the status bar counts them).
std::vector<const Issue *> listed(const std::vector<Issue> &issues);

// Only errors stay until they are mended.
inline bool can_ignore(const Issue &issue) { return issue.severity != Severity::contradiction; }

// The settings with one more ignored finding {object, message, ""}.
LayoutSettings with_ignored(const LayoutSettings &settings, const Issue &issue);

// The row's text; in developer mode "<object>: <text>".
std::string row_text(const Issue &issue, bool developer);

// A grade result as the panel lists it, in the user's language; `scale`
// turns the model's speeds into the prototype's km/h.
std::string grade_result_text(const sim::GradeRun &g, double scale);

// Where a click on a finding or a grade result takes the plan: the point to
// centre on, the whole pieces to select (for a node, such as a point of a
// height profile, the runs of track that meet there), the turnout to
// select; each only when the layout still has what it names.
struct GoTo {
    std::optional<Vec2> centre;
    std::optional<std::set<std::string>> pieces;
    std::optional<Selection> selection;
};
GoTo go_to(const Layout &layout, const std::string &object, const std::optional<Vec3> &at);
// A grade result's edge: the view on its middle, its run of track selected.
GoTo go_to_run(const Layout &layout, const std::string &edge);
// The view and the selection moved where a click on a finding points.
void go_to(CanvasState &canvas, const GoTo &target);

} // namespace cv::gui::problems
