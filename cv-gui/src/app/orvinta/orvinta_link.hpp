#pragma once
// What the developer panel shows of the Orvinta link without drawing it:
// whether Orvinta's registry is known, and the checklist with its counts,
// built again only when the registry, the plan or the trains changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/canvas/selection.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/link.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::gui {

class Editor;
struct CanvasState;
struct CoreState;
struct OrvintaState;

// The checklist of one (registry, plan, trains) state.
struct OvChecklistCache {
    std::uint64_t registry_generation = 0;
    std::uint64_t layout_revision = 0;
    TrainsFile trains;
    ov::OvChecklist list;
    ov::ChecklistCounts counts;
    bool operator==(const OvChecklistCache &) const = default;
};

// Known when Orvinta has any sensor, block, switch, loco, car, train or
// turntable; interfaces and tracks alone do not count.
bool ov_registry_known(const ov::OvRegistry &r);

// "<kind> <assigned>/<total>" per kind, in the counts' order, joined by ", "
// ("blocks 2/5, locos 1/3, sensors 7/12, switches 4/4"), the kinds in the
// user's language.
std::string ov_counts_text(const ov::ChecklistCounts &counts);

// Whether the row counts as assigned, as the counts judge it.
bool ov_row_done(const ov::SensorRow &row);
bool ov_row_done(const ov::TurntableRow &row);

// Whether a controller (Orvinta) is connected to the editor's server.
bool ov_connected(const Editor &ed);
// Where Orvinta connects to the editor's simulator: the address it listens
// on ("127.0.0.1:5252"), else the one it is meant to listen on.
std::string ov_address(const Editor &ed);

// The open mapping proposal with one tick per proposed item.
struct ProposalState {
    ov::Proposal proposal;
    ov::ProposalTicks ticks;

    // Every switch ticked, every sensor unless it is only guessed, every new
    // section; no new point sensor.
    static ProposalState open(ov::Proposal proposal);
    // Over the four tick lists.
    std::size_t ticked() const;
    void tick_all(bool on);
    bool operator==(const ProposalState &) const = default;
};

// "proposed {} switch(es), {} sensor(s), {} new section(s), {} new point
// sensor(s) from {} switch(es); {} problem(s)".
std::string proposal_status(const ov::Proposal &p);
// "From {}:", the seeds' names, or their number when more than 6.
std::string proposal_from_text(const ov::Proposal &p);

// The snapshot beside the layout file, when there are registries and a
// file; a failed write goes to the status line.
void save_ov_snapshot(OrvintaState &ov, Editor &ed);
// Orvinta's addresses into the assigned sensors, switches and tables, as
// one "undo-edit" step only when any changed.
void follow_orvinta(const OrvintaState &ov, Editor &ed);
// The open layout file's Orvinta registries: the live ones followed,
// else the snapshot beside it.
void ov_layout_opened(OrvintaState &ov, Editor &ed, const std::filesystem::path &path);
// Starts a send of the plan to the Dispatcher (with a drawing of the
// plan when `draw`); `reply` waits for its end. Refusals come back and
// go to the status line.
[[nodiscard]] Status send_to_dispatcher(OrvintaState &ov, Editor &ed, bool draw,
                                        std::optional<ov::WaitingReply> reply = std::nullopt);

// The developer panel's Orvinta edits, each one "undo-edit" step only
// when it changed the plan. Blocks from Orvinta's bindings, with the
// tables' tracks brought in line.
void derive_ov_blocks(const OrvintaState &ov, Editor &ed);
// The section or point sensor `target` stands for Orvinta's sensor
// `uuid` (a refusal is dropped), then the blocks are derived again.
void choose_ov_sensor(const OrvintaState &ov, Editor &ed, std::string_view target, std::string_view uuid);
// The turnout's piece stands for Orvinta's switch; a refusal goes to the
// status line.
void choose_ov_switch(const OrvintaState &ov, Editor &ed, std::string_view turnout, std::string_view uuid);
// The table stands for Orvinta's turntable; the tracks it did not reach,
// or the refusal, go to the status line.
void choose_ov_table(const OrvintaState &ov, Editor &ed, std::string_view table, std::string_view uuid);
// The ticked items of a mapping proposal; the status line counts them
// or lists what failed.
void apply_ov_proposal(const OrvintaState &ov, Editor &ed, const ov::Proposal &proposal,
                       const ov::ProposalTicks &ticks);
// The checklist of the registry, the plan and the trains as they are now.
const OvChecklistCache &ov_checklist(OrvintaState &ov, const CoreState &core, const Layout &layout);
// A checklist row's click: the section (else the point sensor) or the
// turnout with that id becomes the selection.
void select_ov_target(CanvasState &canvas, const Layout &layout, Selection::Kind kind, const std::string &id);

// "Propose the rest": the open proposal replaced, or dropped when
// Orvinta's plan gives none; the status line tells which.
void propose_ov_rest(OrvintaState &ov, Editor &ed);
// The open proposal's ticked items as one step; the proposal closes.
void apply_open_proposal(OrvintaState &ov, Editor &ed);
// Orvinta's locos, cars and trains added to the trains file, or the
// trains file's ones updated from them; no undo step.
void add_ov_rolling_stock(const OrvintaState &ov, CoreState &core);
void update_ov_rolling_stock(const OrvintaState &ov, CoreState &core);

} // namespace cv::gui
