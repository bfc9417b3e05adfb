#pragma once
// The inspector's decisions: what a selection of edges counts as, which
// edge, turnout and values its rows show, and the commands its rows build.
// The panel itself (ui/inspector/inspector.cpp) only lays these out.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/settings.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv {
struct TrainsFile;
}

namespace cv::gui {

class Editor;

namespace inspect {

// Per id of the set, in its order, the first edge with that id (null for
// none), found in one pass over the plan's edges: a lookup per id would be
// a pass each.
std::vector<const Edge *> edges_of(const Layout &l, const std::set<std::string> &ids);
// The distinct piece keys among the found edges.
std::size_t piece_count(const std::vector<const Edge *> &edges);

// Per edge id that exists, in the given order, the key of its piece: the
// plan piece ("<plan>:<index>", or "<index>"), else the flex id, else the
// edge id.
std::vector<std::string> edge_piece_keys(const Layout &l, const std::set<std::string> &ids);
// The number of distinct piece keys among the ids.
std::size_t piece_count(const Layout &l, const std::set<std::string> &ids);
// The plan's pieces as every count of them reads: each flex is one piece.
std::size_t plan_piece_count(const Layout &l);

// The library's name of the part in the first of the layout's systems that
// has one; empty without.
std::string part_name(const Editor &ed, std::string_view part_no);
// The same with the layout's systems already found (`PlanFacts::systems`):
// the panels ask it every frame, and finding them reads every edge.
std::string part_name(const Editor &ed, std::span<const std::string> systems,
                      std::string_view part_no);

// "Track: …", the size of the box around all boards ("Board 2,40 × 1,20 m",
// none without a board that has an outline) and "n pieces", in the current language.
struct PlanSummary {
    std::string systems;
    std::optional<std::string> board;
    std::string pieces;
};
PlanSummary plan_summary(const Editor &ed);
// The same from the layout's systems and piece count already found.
PlanSummary plan_summary(const Editor &ed, std::span<const std::string> systems, std::size_t pieces);

// A flag over the selection: ticked when every selected id has it set,
// mixed when some do.
enum class Flag : std::uint8_t { Tunnel, Catenary, Closure };
struct FlagState {
    bool ticked = false;
    bool mixed = false;
    bool operator==(const FlagState &) const = default;
};
FlagState flag_state(const Layout &l, const std::set<std::string> &ids, Flag flag);
// The same over `edges_of`'s result.
FlagState flag_state(const std::vector<const Edge *> &edges, Flag flag);
// The catenary box of `edges` of `l`: a table's bridges take no wire (the
// catenary command leaves them out), so the box tells of the others; of
// bridges alone, of the bridges.
FlagState catenary_state(const Layout &l, const std::vector<const Edge *> &edges);
bool flag_of(const Edge &e, Flag flag);
// The value a click gives: true out of the mixed state, else the box's own.
bool clicked_value(const FlagState &state, bool box_value);
edit::EditCommand flag_command(Flag flag, const std::set<std::string> &ids, bool value);

// The edge whose length the geometry rows show: the first selected edge
// that is not a diverging leg, else `piece`.
const Edge &geometry_edge(const Layout &l, const std::set<std::string> &ids, const Edge &piece);
// The first turnout with a leg on one of the ids.
const Turnout *turnout_on(const Layout &l, const std::set<std::string> &ids);

// The steepest grade of the edge in percent and how it stands against the
// layout's limits; none for a level edge (0.01 % or less).
enum class GradeLevel : std::uint8_t { Good, Warning, Error };
struct EdgeGrade {
    double pct = 0;
    GradeLevel level = GradeLevel::Good;
};
std::optional<EdgeGrade> edge_grade(const Edge &e, const Limits &limits);

// Whether the turnout shows the fork row: it merges from either branch on
// the car system's guide strip.
bool fork_row_shown(const Layout &l, const Turnout &t);
// The message key of a fork position's label.
std::string_view fork_label_key(std::string_view position);

// One frame of a value that may be dragged: the first change applies as a
// new undo step, later changes while the widget stays active fold into it
// (`step` holds the edit count it opened); a release forgets it.
void apply_drag_frame(Editor &ed, edit::EditCommand command, std::optional<std::uint64_t> &step,
                      bool active);

// The texts of the look rows: a value's own text, or "As the plan (…)" with
// the plan's value (the settings', else the default: granite, wood, used).
enum class Look : std::uint8_t { Ballast, Sleepers, Rails };
struct LookChoices {
    std::vector<std::string> texts; // [as the plan, value 0, value 1, …]
    std::size_t current = 0;        // 0: the edge sets none
};
LookChoices look_choices(const Layout &l, const Edge &e, Look look);
// The command for entry `index` of `look_choices` (0: none, as the plan).
edit::EditCommand look_command(Look look, const std::set<std::string> &ids, std::size_t index);

// "Lies on": the kit labels ("maker part") of the bridge spans whose middle
// lies on the selection, without repeats, in span order.
std::vector<std::string> span_kit_labels(const Layout &l, const std::set<std::string> &ids);
// The support combo's text for the selection whose first edge is `e`.
std::string support_text(const Edge &e, const std::vector<std::string> &span_labels);
std::string kit_label(const KitRef &kit);

// The track class rows: the class shown (main when unset), and the command
// for a chosen class over `edges`.
TrackClass shown_class(const Edge &e);
edit::EditCommand class_command(std::vector<std::string> edges, TrackClass c);
// The edges of the stretch between turnouts that holds the edge; empty
// without one.
std::vector<std::string> stretch_of(const Layout &l, std::string_view edge);

std::vector<std::string> ids_of(const std::set<std::string> &ids);

} // namespace inspect
} // namespace cv::gui

namespace cv::edit {
class TemplateGenerator;
struct TemplateParam;
} // namespace cv::edit

namespace cv::gui::inspect {

// The text that names a piece in menus: its part number, then the part's
// name; in developer mode the edge id in brackets. Empty for an edge that
// is gone (outside developer mode).
std::string piece_label(const Editor &ed, std::string_view edge_id);

// The placed template one of the ids' pieces belongs to, with its
// generator; none when there is none or its generator is unknown.
struct TemplateOf {
    const PlacedTemplate *placed = nullptr;
    const edit::TemplateGenerator *generator = nullptr;
};
std::optional<TemplateOf> template_of(const Editor &ed, const std::set<std::string> &ids);
// Whether one of the ids' pieces belongs to the template.
bool template_has_piece(const PlacedTemplate &t, const std::set<std::string> &ids);
// The plan's template at `index` with its generator; none when the
// generator is unknown.
std::optional<TemplateOf> template_at(const Editor &ed, std::size_t index);
// "tpl-<generator>" in the current language when there is such a message,
// else the generator's title.
std::string template_name(const edit::TemplateGenerator &generator);
// The parameters that get a row: the generator's for the layout's first
// system, without "system" (chosen elsewhere).
std::vector<edit::TemplateParam> template_rows(const Editor &ed,
                                               const edit::TemplateGenerator &generator);
// The label of a parameter's row.
std::string param_label(std::string_view generator, const edit::TemplateParam &param);
// The pending value of a parameter, else its default.
json::Value param_value(const json::Value &pending, const edit::TemplateParam &param);
// Stores a value into the pending parameters. A number that is not finite
// is refused (false) and the old value stays.
bool set_param(json::Value &pending, std::string_view key, json::Value value);
// Applies the pending parameters; on success the template's pieces become
// the selection.
bool apply_template(Editor &ed, const std::string &id, const json::Value &params);

} // namespace cv::gui::inspect

namespace cv::gui::inspect {

// The exact-shape editor's values of one flex, kept between frames.
struct ExactShapeState {
    bool curve = false;
    bool left = false;
    double length_mm = 500;
    double radius_mm = 600;
    double angle_deg = 30;
    bool operator==(const ExactShapeState &) const = default;
};
// The values when none are kept: the measured length (500 mm without a
// measurement), the larger of the plan's smallest radius and 600 mm.
ExactShapeState default_exact_shape(const Layout &l, const FlexEdit &flex);

// The flex record of the selected piece's flex id.
const FlexEdit *flex_record(const Layout &l, std::string_view flex_id);
// The smallest radius the flex may take: a car system's guide's the car
// rules hold it to (`drc::guide_min_radius`), other track the plan's.
std::optional<double> flex_radius_limit(const Layout &l, const FlexEdit &flex,
                                        const TrainsFile *trains);
// "<length> mm · R min <r> mm" (or "straight"), and whether the radius is
// below `flex_radius_limit`; none when the flex cannot be measured.
struct MeasuredText {
    std::string text;
    bool too_tight = false;
    std::uint32_t pieces = 1;
};
std::optional<MeasuredText> measured_text(const Layout &l, const FlexEdit &flex,
                                          const TrainsFile *trains);

// The flex laid from `start` as the state's straight or curve (a left
// curve turns by minus the angle); its handles and pins follow.
FlexEdit lay_exact(FlexEdit flex, const Pose &start, const ExactShapeState &state);
// "Best curve" and "Straighten".
FlexEdit best_curve(FlexEdit flex);
FlexEdit straightened(FlexEdit flex);
// The fixed radius a switched-on box starts with.
double fixed_radius_start(const Limits &limits);
// The point halfway along the flex's drawn edges; (0, 0) with fewer than
// two points.
Vec2 split_point(const Layout &l, std::string_view flex_id);

} // namespace cv::gui::inspect

namespace cv::gui::inspect {

// One edge of each of exactly two selected pieces (in selection order);
// none for any other number of pieces.
std::optional<std::pair<std::string, std::string>> two_selected_pieces(const Editor &ed);
// The track on the shortest way a train could drive between the two edges
// becomes the selection; without one the status line says so and the
// selection stays.
void select_between(Editor &ed, std::string_view a, std::string_view b);

} // namespace cv::gui::inspect

namespace cv::gui::inspect {

// The values grid of a piece placed in the editor whose library part has
// parameters: the parameters in the part's order and the piece's values.
struct PieceValuesOf {
    std::string piece; // the piece id
    std::vector<tracklib::ParamDef> params;
    std::map<std::string, double> values;
};
// None for a piece not placed in the editor or a part without parameters.
std::optional<PieceValuesOf> piece_values_of(const Editor &ed, std::string_view edge_id);

// The one selected piece, when it is a turntable ring with track at one
// stop, turned so that its next (or previous) occupied stop comes to that
// track and joined there, as one step; false leaves the action to the
// ordinary turn.
bool turn_on_ring(Editor &ed, bool forward);

// "param-<name>" in the current language, else the bare name.
std::string piece_value_label(const tracklib::ParamDef &param);
// "°" for degrees, else a blank and the unit.
std::string piece_value_suffix(const tracklib::ParamDef &param);
// The piece's value, else the parameter's default.
double piece_value_shown(const std::map<std::string, double> &values,
                         const tracklib::ParamDef &param);
// `set_piece_values` with the whole map after `param` became `value`; none
// when it differs from the shown value by 1e-9 or less.
std::optional<edit::EditCommand> piece_value_command(std::string edge,
                                                     std::map<std::string, double> values,
                                                     const tracklib::ParamDef &param,
                                                     double value);

} // namespace cv::gui::inspect
