#pragma once
// The inspector side panel: what is selected on the plan and its
// properties, or a summary of the plan when nothing is. Each row's
// decision is in app/inspect.hpp; these lay them out and apply what the
// user changed.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::inspector {

// The panel body, once per frame.
void show(App &app);
// "Nothing selected", then the plan's summary; also the view of the
// selection kinds that have no view of their own here.
void nothing_selected(App &app);
void plan_summary(App &app);

// The length row and, for an arc, the radius row of the "piece" grid; in
// developer mode the edge id.
void piece_grid_rows(double length_mm, std::string_view edge_id, const std::optional<Arc> &arc,
                     bool developer);
// The "Height and grade" section's body for the piece's edge.
void height_section(App &app, const Edge &edge, const std::set<std::string> &ids);
void turnout_grade_row(App &app, const Turnout &turnout);
// The fork row of a car-system turnout that merges; nothing for others.
void fork_row(App &app, const Turnout &turnout);

// The "Properties" section's body: the flags shown are `edge`'s, the
// commands go to every id.
void properties_section(App &app, const Edge &edge, const std::set<std::string> &ids);
void track_class_row(App &app, const Edge &edge, const std::set<std::string> &ids);
// Each shows nothing when none of the ids has an edge, and otherwise the
// value of the first that has one.
void support_row(App &app, const std::set<std::string> &ids);
void ballast_row(App &app, const std::set<std::string> &ids);
void sleepers_row(App &app, const std::set<std::string> &ids);
void rails_row(App &app, const std::set<std::string> &ids);

} // namespace cv::gui::inspector
