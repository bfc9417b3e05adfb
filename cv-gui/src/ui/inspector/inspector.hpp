#pragma once
// The inspector side panel: what is selected on the plan and its
// properties, or a summary of the plan when nothing is. Each row's
// decision is in app/inspector/inspect.hpp; these lay them out and apply what the
// user changed.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::gui {
class App;
struct CanvasState;
}
namespace cv::edit {
class TemplateGenerator;
struct TemplateParam;
} // namespace cv::edit
namespace cv::json {
class Value;
}

namespace cv::gui::inspector {

// The panel body, once per frame.
void show(App &ed);
// "Nothing selected", then the plan's summary; also the view of the
// selection kinds that have no view of their own here.
void nothing_selected(App &ed);
void plan_summary(App &ed);

// The length row and, for an arc, the radius row of the "piece" grid; in
// developer mode the edge id.
void piece_grid_rows(double length_mm, std::string_view edge_id, const std::optional<Arc> &arc,
                     bool developer);
// The flex rows of the geometry section: the measured shape, the exact
// shape of a flex with a free end, the fixed radius of one between two
// ends, best curve, straighten, split and its bending points.
void flex_rows(App &ed, std::string_view flex_id);
// The "Height and grade" section's body for the piece's edge.
void height_section(App &ed, const Edge &edge, const std::set<std::string> &ids);
void turnout_grade_row(App &ed, const Turnout &turnout);
// The fork row of a car-system turnout that merges; nothing for others.
void fork_row(App &ed, const Turnout &turnout);

// The "Properties" section's body: the flags shown are `edge`'s, the
// commands go to every id.
void properties_section(App &ed, const Edge &edge, const std::set<std::string> &ids);
void track_class_row(App &ed, const Edge &edge, const std::set<std::string> &ids);
// Each shows nothing when none of the ids has an edge, and otherwise the
// value of the first that has one.
void support_row(App &ed, const std::set<std::string> &ids);
// The same with the ids' `span_kit_labels` already found.
void support_row(App &ed, const std::set<std::string> &ids, const std::vector<std::string> &spans);
void ballast_row(App &ed, const std::set<std::string> &ids);
void sleepers_row(App &ed, const std::set<std::string> &ids);
void rails_row(App &ed, const std::set<std::string> &ids);

// The body of a placed template's section: its parameter rows over the
// pending values (kept until Apply succeeds), Apply and Cancel.
void template_section(App &ed, const PlacedTemplate &placed,
                      const edit::TemplateGenerator &generator);
// One row per parameter; a change only edits `pending`.
void template_param_rows(const std::string &generator,
                         const std::vector<edit::TemplateParam> &params, json::Value &pending);

// One row per parameter of a placed piece; a change applies
// `set_piece_values` for `edge_id`, the changes of one drag as one undo step
// (remembered under `step_key`).
void piece_value_rows(App &ed, const std::vector<tracklib::ParamDef> &params,
                      const std::map<std::string, double> &values, const std::string &edge_id,
                      std::string_view step_key);

// One selectable label per block; a click selects that block.
void block_picker(CanvasState &canvas, const std::vector<std::string> &blocks);

} // namespace cv::gui::inspector
