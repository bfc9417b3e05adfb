#pragma once
// Joining two ends that nearly meet, and the connect dialog's rules: its
// starting state, the piece search, the commands its rows send, the preview
// of a command on a copy of the plan and the commit. The window itself is
// `tools::connect_window` (ui/canvas/connect_ui).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/track/connect_setup.hpp"
#include "app/canvas/track/flex_card.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::tools {

// The radius a fixed-radius flex connection starts from, at least.
inline constexpr double kConnectRadiusMm = 437.5;
// Solutions shown in the dialog, at most.
inline constexpr std::size_t kShownSolutions = 8;
// The step of the preview's sampling, mm.
inline constexpr double kConnectPreviewStepMm = 5;

// The editor's join action: the near gap at the marked end (whatever its
// size: the edit says why it refuses), else the first within the
// tolerances; "No two ends close enough to join" when there is none.
void join_near_gap(Editor &ed);
// One pair of ends joined as one step; the status line says how it went,
// in the context menu's words when `from_menu`.
void close_gap(Editor &ed, const plan_edit::Bridge &pair, bool from_menu);
// The pair kept apart on purpose, so that no check reports it.
void leave_gap_open(Editor &ed, const plan_edit::Bridge &pair);

// The open ends within a millimetre of `end` in plan, `end` among them, in
// the order of the plan's open ends; none when `end` is not open.
std::vector<EndHere> open_ends_here(const Layout &l, const EdgeEnd &end);
// An end of the dialog chosen among those at its place: `first` for the
// first end. The search runs again for the new pair; an end that is not
// among those offered, or that is the other end, changes nothing.
void choose_connect_end(const Editor &ed, ConnectSetup &state, bool first, const EdgeEnd &end);

// The dialog's starting state for two ends, searched once.
ConnectSetup connect_setup(const Editor &ed, const EdgeEnd &a, const EdgeEnd &b);
// The Connect tool has its two ends: the dialog opens, replacing one open.
void start_connect(Editor &ed, const EdgeEnd &a, const EdgeEnd &b);

// The piece search again with the state's options: `candidates` and
// `solved` (cut short at the budget) replaced. Nothing changes when an
// end's pose is missing.
void solve_connect(const Editor &ed, ConnectSetup &state);

// What the dialog's rows send.
edit::EditCommand flex_connect_command(const ConnectSetup &state,
                                       const std::optional<FlexCard> &card);
edit::EditCommand pieces_connect_command(const ConnectSetup &state, std::size_t index);

// "2 × A + B": runs of equal part numbers counted.
std::string pieces_summary(const edit::connect::Solution &s);
// "exact", "fits within play (…)" or "<mm> mm, <deg>°", translated.
std::string solution_fit_text(const edit::connect::Solution &s);

// The track `command` would add, applied to a copy of the plan: one
// polyline per new edge sampled every 5 mm; empty when the edit refuses.
std::vector<std::vector<Vec2>> connect_preview(const Editor &ed, const edit::EditCommand &command);

// The chosen command applied as one step. True when it was; otherwise the
// refusal (the status line) goes into `state.error`.
bool connect_commit(Editor &ed, ConnectSetup &state, edit::EditCommand command);

} // namespace cv::gui::tools
