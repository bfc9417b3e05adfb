#pragma once
// The editor's application object: one value, made when the window opens
// and dropped when it closes, touched only on the GUI thread. It holds the
// open plan (in an edit session: layout, path, undo steps), the trains
// file, the editing state, the embedded simulator server, the settings and
// which panels and windows are open. Every decision lives here or in plain
// functions beside it; the ImGui side (`ui::frame` and the panels, in
// cv-gui-ui) only shows this state and calls these methods.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/canvas_state.hpp"
#include "app/core/desktop/update.hpp"
#include "app/core/editor.hpp"
#include "app/cars/cars_state.hpp"
#include "app/core/core_state.hpp"
#include "app/core/plan_facts.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/inspector/inspector_state.hpp"
#include "app/modules/modules_state.hpp"
#include "app/orvinta/orvinta_state.hpp"
#include "app/palette/palette_state.hpp"
#include "app/palette/part_key.hpp"
#include "app/plan_objects/plan_objects_state.hpp"
#include "app/terrain/terrain_state.hpp"
#include "app/windows/windows_state.hpp"
#include "app/windows/ai_setup.hpp"
#include "app/core/appearance.hpp"
#include "app/core/args.hpp"
#include "app/core/files/autosave.hpp"
#include "app/core/files/autosave_write.hpp"
#include "app/core/job.hpp"
#include "app/core/files/plan_read.hpp"
#include "app/plan_objects/bridges_edit.hpp"
#include "app/cars/cars_edit.hpp"
#include "app/core/files/clipboard.hpp"
#include "app/palette/combos_panel.hpp"
#include "app/plan_objects/edit_target.hpp"
#include "app/canvas/view/selection_facts.hpp"
#include "app/run/electrical_marks.hpp"
#include "app/core/files/file_errors.hpp"
#include "app/windows/inventories.hpp"
#include "app/windows/import_summary.hpp"
#include "app/core/keys.hpp"
#include "app/core/frame_input.hpp"
#include "app/plan_objects/masts.hpp"
#include "app/core/menus.hpp"
#include "app/modules/module_wizard.hpp"
#include "app/orvinta/orvinta_link.hpp"
#include "app/orvinta/ov_choosers.hpp"
#include "app/windows/own_models.hpp"
#include "app/palette/palette.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/windows/print_edit.hpp"
#include "app/windows/problems.hpp"
#include "app/core/remote/remote.hpp"
#include "app/run/run_state.hpp"
#include "app/plan_objects/shape_cursor.hpp"
#include "cv/edit/shared_layout.hpp"
#include "app/plan_objects/shapes.hpp"
#include "app/terrain/section_strip.hpp"
#include "app/windows/start.hpp"
#include "app/core/status.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "app/terrain/frame_grid.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/portals.hpp"
#include "app/terrain/terrain_edit.hpp"
#include "app/core/storage.hpp"
#include "app/core/tool.hpp"
#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "cv/edit/combination.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/edit/session.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/merge.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/plan_import.hpp"
#include "cv/layout/trains.hpp"
#include "cv/orvinta/link.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/server/plan_loader.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/grade_check.hpp"
#include "cv/sim/lib.hpp"

namespace cv {
struct Ground;
}

namespace cv::gui {

class QueryWorker;
class ViewAnswers;
class CheckWorker;
enum class CheckPace;
class SimWorker;
class SimSteps;
struct TrainsPlaced;
namespace remote {
class AnswersWhileRendering;
}

// The simulator the editor builds: 10 ms ticks, seed 0, 300 ms to switch
// a turnout without its own time, 45 mm clearance.
sim::SimConfig editor_sim_config();

inline constexpr std::string_view kProductName = "Corvane";
inline constexpr auto kListenRetry = std::chrono::seconds(3);
inline constexpr auto kFrameRunning = std::chrono::milliseconds(16);
inline constexpr auto kFrameIdle = std::chrono::milliseconds(100);
// While a dialog shows: its answer, and clients the server waits to answer,
// are looked at twice as often as when idle.
inline constexpr auto kFrameDialog = std::chrono::milliseconds(50);
inline constexpr auto kSaveInterval = std::chrono::seconds(30);

// A path as the recent lists remember it: canonical when it resolves.
std::string path_key(const Path &p);

// The editor's state is one record per feature; `App` composes them, so
// that each field keeps its name (`app.selected_edges`) and a feature's
// function can take its record alone.
class App : public Editor,
            public CoreState,
            public CanvasState,
            public PlanObjectsState,
            public TerrainState,
            public TerrainCaches,
            public ModulesState,
            public CarsState,
            public RunState,
            public WindowsState,
            public WindowsJobs,
            public OrvintaState,
            public PaletteState,
            public InspectorState {
  public:
    // Builds the application object from the command line (consumed) and,
    // when there is one, the persisted settings. Never fails: what goes
    // wrong on the way ends up on the status line.
    App(Platform &platform, Args args, const Storage *storage);
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // ---- the feature records (app/<feature>/<feature>_state.hpp) ----------------------------
    // Each record holds its feature's fields under their own names; these
    // give a function the one record it works on.
    CoreState &core_state() override { return *this; }
    const CoreState &core_state() const override { return *this; }
    CanvasState &canvas_state() override { return *this; }
    const CanvasState &canvas_state() const override { return *this; }
    PlanObjectsState &plan_objects_state() override { return *this; }
    const PlanObjectsState &plan_objects_state() const override { return *this; }
    TerrainState &terrain_state() override { return *this; }
    const TerrainState &terrain_state() const override { return *this; }
    TerrainCaches &terrain_caches() override { return *this; }
    ModulesState &modules_state() override { return *this; }
    const ModulesState &modules_state() const override { return *this; }
    CarsState &cars_state() override { return *this; }
    const CarsState &cars_state() const override { return *this; }
    RunState &run_state() override { return *this; }
    const RunState &run_state() const override { return *this; }
    WindowsState &windows_state() override { return *this; }
    const WindowsState &windows_state() const override { return *this; }
    OrvintaState &orvinta_state() override { return *this; }
    const OrvintaState &orvinta_state() const override { return *this; }
    PaletteState &palette_state() override { return *this; }
    const PaletteState &palette_state() const override { return *this; }
    InspectorState &inspector_state() override { return *this; }
    const InspectorState &inspector_state() const override { return *this; }

    // ---- core: the document (core/edits.cpp, core/files/) -----------------------------------
    // The layout, its path, its unsaved flag and its undo steps.
    edit::EditSession session;
    edit::EditSession &edit_session() override { return session; }
    const edit::EditSession &edit_session() const override { return session; }
    const Layout &layout() const override { return session.layout(); }
    // The layout's edges, nodes, sections and blocks by id, the first of a
    // repeated id as the linear searches find it; built again on first use
    // after a change of `layout_revision` (core/edits.cpp). For the loops
    // of a frame that look up many of them.
    const LayoutIds &ids() const override;
    const std::optional<Path> &layout_path() const override { return session.path(); }
    bool layout_dirty() const { return session.dirty() || layout_dirty_extra; }
    struct KeptIds {
        std::uint64_t revision = 0;
        std::optional<LayoutIds> ids;
        // The edges', nodes', sections' and blocks' ids the tables were
        // built from, in the plan's order: a revision that leaves them as
        // they were (a move, a turn) keeps the tables. None when the
        // tables came with the plan's read.
        std::optional<std::array<std::vector<std::string>, 4>> from;
    };
    mutable KeptIds kept_ids; // `ids()`
    // The status bar's count of `issues` (a plan of loose pieces has tens of
    // thousands), kept while they are the same list of the same revision:
    // a new list of findings comes with a new `issues_revision`.
    struct CountedProblems {
        const Issue *data = nullptr;
        std::size_t size = 0;
        std::uint64_t revision = 0;
        std::size_t errors = 0, warnings = 0;
    };
    CountedProblems counted_problems;
    // `restore_offer_times()` of `offer`, kept until the offer or its
    // files change.
    struct OfferTimes {
        Path offer;
        RestoreOfferTimes times;
    };
    mutable std::optional<OfferTimes> offer_times;
    // The readers of other programs' plans.
    std::shared_ptr<const server::Importers> importers = std::make_shared<server::Importers>();
    FrameInput input;
    Platform &platform;
    Platform &desktop() override { return platform; }
    const FrameInput &frame_input() const override { return input; }

    // ---- core/remote: the embedded simulator and its clients --------------------------------
    std::unique_ptr<server::SimServer> sim_server;
    server::SimServer *embedded_server() override { return sim_server.get(); }
    const server::SimServer *embedded_server() const override { return sim_server.get(); }
    // After the server: it reads the server's services until it is gone.
    std::unique_ptr<QueryWorker> query_worker;
    // The viewers' geometry and model answers (also after the server).
    std::unique_ptr<ViewAnswers> view_answers;
    // Declared before the workers that poke it, which then go first.
    std::unique_ptr<remote::AnswersWhileRendering> answers_while_rendering;
    std::unique_ptr<CheckWorker> check_worker;
    // Before the server goes: a build under way reads the server's simulator.
    std::unique_ptr<SimWorker> sim_worker;
    // The watching clients' simulator of an edit made in track mode, and
    // the train preview of a changed plan or trains file, are built on
    // `sim_worker` while the frames go on (one build gives both), the
    // simulator announced once it is in place (the window when no frames
    // are captured); otherwise in the frame of the edit.
    bool sim_off_frame = false;
    // Run mode's simulated time is ticked on `sim_steps` from the end of the
    // frame's panels to the next frame's poll, while the window renders and
    // waits (the window); otherwise in the poll. Before the server goes.
    bool sim_steps_off_frame = false;
    std::unique_ptr<SimSteps> sim_steps;
    // Answers to editor clients waiting for their problem lists, oldest first.
    std::deque<WaitingAnswer> waiting_answers;
    std::unique_ptr<sim::Sim> preview; // the trains drawn in track mode; none with none placed
    // The plan `preview` was built of on `sim_worker`, when it was built
    // there: the worker takes its records back for the next preview.
    std::optional<edit::SharedLayout> preview_plan;
    const sim::Sim *track_preview() const override { return preview.get(); }
    // The simulator of the plan of `sim_base_revision` before any train is
    // placed, kept while trains are placed: the watching clients'
    // simulator and the preview are copies of one build (`plan_sim`).
    std::unique_ptr<sim::Sim> sim_base;

    // ---- core/desktop: the update check -----------------------------------------------------
    // Its check runs on a thread of its own until the state goes.
    UpdateState update;

    // ---- canvas: the plan as drawn, kept per revision ---------------------------------------
    DrawnPlan drawn;
    const DrawnPlan &drawn_plan() const override { return drawn; }
    DrawnPlan &drawn_plan_cache() override { return drawn; }

    // ---- palette: the lower-cased part texts, kept between frames ---------------------------
    PaletteIndex palette_index;

    // ---- windows: what runs on threads and what the previews show ---------------------------
    WindowsJobs &windows_jobs() override { return *this; }

    // ---- start-up and state (app.cpp) -------------------------------------------------------
    std::string window_title() const;
    // Never empty: the default system when the layout names none.
    std::vector<std::string> layout_systems() const override;
    void set_run_mode(bool on);
    // The simulator's placements into the trains file when the simulator
    // matches the layout and they differ.
    void keep_sim_placements();
    // The simulator's placements into the trains file, always.
    void take_sim_placements();
    bool dark_mode() const override;

    // Every way a plan becomes the open plan ends here: the layout with its
    // own trains (none: an empty trains file) replaces everything of the
    // plan before: no steps, nothing selected, no gesture, proposal or
    // window about its objects, edit mode, and the simulator rebuilt from
    // the new plan before this returns, so a client's next request sees it.
    void replace_layout(Layout layout, std::optional<Path> path, TrainsFile trains = {},
                        std::optional<Path> trains_path = std::nullopt);
    // What a plan made off the frame brings beside its session: its ids and
    // its simulator with `trains` placed.
    struct ReadyPlan {
        LayoutIds ids;
        PlanSim sim;
        std::optional<DrawnPlan> drawn; // for revision 0
        std::optional<ground::ReadGround> ground_part; // none where the plan was imported
        // The plan's piece facts and objects per level, where it was read.
        std::optional<PlanFacts::PieceFacts> piece_facts;
        std::optional<layers::LevelCounts> level_counts;
        std::optional<layers::LevelInputs> level_inputs; // what `level_counts` were counted from
        std::optional<PlanFacts::FoundGaps> gaps; // its near gaps, where it was read
    };
    // The same with the plan's session made already, without steps (off
    // the frame, where the plan was read): the frame swaps it in, and the
    // session before is freed on a thread of its own. `checks` is the pace
    // of the new plan's first checks: behind the window's where no frame
    // waits for them.
    void replace_session(edit::EditSession next, TrainsFile trains, std::optional<Path> trains_path,
                         std::optional<ReadyPlan> ready, CheckPace checks);
    // A plan made the open one on the frame waits for its first checks:
    // where frames go on at most `kOpeningChecksWait`, else until they end.
    void wait_for_opening_checks();
    // The editing state that belongs to the open plan's objects, dropped.
    void forget_plan_state();
    void clear_history();
    // After every change of the layout: flags, selection, marked end, the
    // trains whose track went taken off it, and the checks started for the
    // new plan.
    void layout_changed() override;
    // The trains taken off with their track whose track is back (an undo,
    // a redo) put back on it where they stood.
    void put_parked_trains_back();
    // The status line with what the last change did to the trains, when it
    // did anything.
    void add_trains_note();
    // The findings of the newest finished check, when newer than `issues`.
    void take_checks();
    // Until the checks of the last change are in `issues`: for callers
    // without frames (tests, benchmarks, scripts).
    void settle_checks();
    // The path's key to the front of the recent files, once, at most 10.
    void remember_recent_file(const Path &path);

    // ---- the one edit path (core/edits.cpp) -------------------------------------------------
    // Every change of the plan goes through these. A failure leaves the
    // layout, the steps and the counters as they were and puts the error on
    // the status line; while another plan is being opened each is refused
    // with the notice (`refuse_while_opening`).
    //
    // One command as one new undo step, labelled in the current language;
    // new track moves onto the active layer, the first new open end becomes
    // the marked end and the status line tells what was done.
    Result<edit::EditOutcome> apply(edit::EditCommand command) override;
    // Like `apply`, but folded into the step of the previous call with the
    // same `merge_label` when that succeeded less than 1 s before (`now`, s,
    // the input clock) and no other step, undo or redo came between.
    Result<edit::EditOutcome> apply_merging(std::string_view merge_label,
                                            edit::EditCommand command, double now) override;
    // Without a new step while `edit_count` still equals `expected` (and
    // there is a step to fold into); otherwise `apply`.
    Result<edit::EditOutcome> apply_into_last_step(edit::EditCommand command,
                                                   std::uint64_t expected) override;
    // The layout as it is now as a new undo step under `label`.
    void push_undo(std::string label) override;
    // The session's answer ({"undone"|"redone", "state"}, its problem list
    // empty for `remote::answer_edit` to fill), or "nothing to undo" /
    // "nothing to redo", which leaves the status line alone. The layers'
    // hidden and locked flags stay as they are now.
    Result<json::Value> undo();
    Result<json::Value> redo();
    // The piece count the reply's state gives, for the revision it was made
    // at: the panels' cache takes it (`PlanFacts::adopt`) rather than
    // counting the plan a second time after a client's edit or an undo.
    std::optional<PlanFacts::ReportedPieces> reported_pieces;
    // Keeps the piece count of `reply` (an edit's report or an undo's
    // answer) in `reported_pieces`.
    void keep_reported_pieces(const json::Value &reply);
    void clear_selection() override;
    // The ids whose edge exists and can be edited now: the view filter shows
    // it (its layer not hidden, within the height band, a tunnel while only
    // hidden track shows) and its layer is not locked.
    std::set<std::string> editable_ids(const std::set<std::string> &ids) const override;
    // The layer new track goes onto; none until the layers panel chooses one.
    std::optional<LevelKey> active_layer() const override;

    // ---- adding and turning parts, laying flex (canvas/track/parts.cpp) ---------------------
    // The port a part is attached by: the one last chosen for it, else 0.
    std::size_t part_port(std::string_view system, std::string_view part_no) const;
    // The middle of the plan's visible part, mm.
    Vec2 view_middle() const override;
    // One straight piece of the palette's flex type (500 mm for any length)
    // from `end`, else from `at` along +x, else centred on the first board
    // (or the view); the marked end moves to its far end and it becomes the
    // selection. False when nothing was laid.
    bool place_flex(std::optional<EdgeEnd> end, std::optional<Vec2> at);

    // ---- direct changes of the plan's records (core/direct_edits.cpp) -----------------------
    // A change made in place on a copy, in the session's frame (what lies on
    // a locked layer stays: the change is refused), kept as one step
    // labelled "undo-edit" only when it changed something. A refusal goes
    // to the status line and back.
    Status edit_layout(const std::function<void(Layout &)> &change) override;
    Status try_edit(const std::function<Status(Layout &)> &change) override;

    // The rows of the developer panel, the canvas tools and menus that
    // change records directly. Ids that match nothing change nothing.
    // "All listed are closed": joins each pair it can; the status counts
    // the joins made.
    void close_listed_gaps(const std::vector<plan_edit::Bridge> &pairs);
    // One near gap closed from its list row, or from the canvas menu
    // (`from_menu`), each with its own status texts.
    void close_gap(const plan_edit::Bridge &pair, bool from_menu);
    void leave_gap_open(const plan_edit::Bridge &pair);
    // A double slip's two position names exchanged ("straight"/"turnout",
    // "left"/"right") in each of the turnouts.
    void swap_slip_positions(const std::vector<std::string> &turnouts, std::string_view a,
                             std::string_view b);
    // Port `port` (from 0) of every position of the turnout red <-> green.
    void flip_port_colour(std::string_view turnout, std::size_t port);
    // The Gap, Section and Point tools' clicks on track (mm from end A):
    // the object made or changed becomes the selection.
    void gap_tool_click(std::string_view edge, double offset_mm);
    void section_tool_click(std::string_view edge, double offset_mm, bool shift);
    void point_tool_click(std::string_view edge, double offset_mm);
    // The section and the point sensor with this id: `address` above 0, else none.
    void set_detector_address(std::string_view id, int address);
    void set_turnout_trailing(std::string_view turnout, std::optional<Trailing> trailing);
    void set_turnout_start(std::string_view turnout, std::string_view position);
    void set_gap_values(std::string_view gap, double offset_mm, Rail rail);
    void set_buffer_stop(std::string_view node, bool buffer);
    void recompute_sections();
    void set_table_start(std::size_t table, std::string_view position);
    // The car-system panel's reed contact: "reed<n>", the first n free.
    void add_reed(std::string_view edge, double offset_mm, std::optional<std::uint16_t> address);

    // Copies the selection to the clipboard, then deletes it (one step).
    void cut();
    // `pasted_text` from this frame's paste event, or else the platform's
    // clipboard, when the paste action is among the frame's actions.
    void take_paste_text(std::span<const Action> actions);
    // Copy, cut and paste; false for any other action.
    bool run_clipboard_action(Action action);
    // Deletes the one selected piece, section, gap, point sensor or block;
    // the selection goes whenever a deletion was tried.
    void delete_selected();
    // The part the turn actions act on: the hovered palette tile, the part
    // being dragged from the palette, the selected tile, the last placed part.
    std::optional<PartKey> part_in_hand() const;

    // ---- listener and simulator (core/remote/sim.cpp) ---------------------------------------
    void start_listener();
    // The listener's address written beside the plan's hold, for a
    // file-mode session on the plan to name; nothing while not listening.
    void tell_plan_hold();
    // Listens on all interfaces (on) or on this computer only, on the same
    // port; connected clients stay.
    void set_share_network(bool on);
    bool listening() const;
    void restart_sim();
    // A simulator made off the frame for the plan as it is now put in
    // place, as `restart_sim` would have made it; its viewers' copy offered
    // to `view_answers`.
    void put_ready_sim(PlanSim ready);
    // The plan as it is now in a simulator without trains: built once per
    // layout revision, after the simulator built before it (its junctions'
    // fouling areas kept where the change left them alone).
    Result<sim::Sim> plan_sim();
    // A build of `sim_worker` that is done put in place and announced.
    void take_built_sim();
    // Sends the simulator one SetTurnout per (turnout index, position
    // name), in order; a pair whose index is past the layout's turnouts is
    // skipped.
    void set_turnout_legs(std::span<const std::pair<std::size_t, std::string>> legs);
    // The train preview of track mode (`preview`) built again from the
    // layout and the trains file when `vehicles_stale` or when there is
    // none; the placing errors, joined by "; ", go to the status line.
    // With no train and no road vehicle placed there is nothing
    // to show and no preview. With `sim_off_frame` it is built on
    // `sim_worker` and comes with a later frame.
    void refresh_preview();

    // ---- the Orvinta link (orvinta/orvinta_link.cpp) ----------------------------------------
    // The frame's stage for Orvinta's registries: when the server holds new
    // ones they are taken, written beside the layout and followed.
    void take_ov_registries();
    // The frame's stage for Orvinta's answers to the send under way; the
    // send's end goes to the status line.
    void take_dispatch_answers();

    // ---- the frame (core/frame.cpp) ---------------------------------------------------------
    void logic();
    // The frame's panels are drawn and nothing reads the simulator until the
    // next `logic`: the ticks it owes run on `sim_steps` meanwhile.
    void panels_drawn();
    // The frame is rendered: a simulator build that ended while it was
    // drawn is put in place now, and the answers that waited for it (and
    // for the checks) go out, rather than at the next frame's start.
    void frame_rendered();
    // Around the render and the swap, which read nothing of the clients'
    // answers: the answers that become ready meanwhile go out at once
    // (`remote::AnswersWhileRendering`) while answers wait.
    void lend_answers();
    void take_answers_back();
    // Writes the seven settings keys, then autosaves.
    void save(Storage &storage);
    // Whether the settings and autosave are due (every 30 s); restarts the wait.
    bool save_due();
    // Writes the changed trains and the unsaved plan to their autosave
    // files; the result is the plan's write. A plan's autosave refused
    // beside its file goes to the configuration folder, under an untitled
    // plan's name, and a notice says so once per cause.
    Status autosave();
    // With `autosave_off_frame`, what `save` does in place of `autosave`:
    // the same copies written by a job from the plan as it is now (its
    // shared chunks: nothing of it copied here), the outcome told by the
    // frame that takes it (`take_autosave`), as `autosave` tells its own.
    void start_autosave();
    // The frame's stage: the outcome of the job, once it ended.
    void take_autosave();
    // Until the job has ended, its outcome taken: before anything that
    // writes, removes or stops holding the copies it writes (a save, No to
    // saving, another plan, the next autosave), so that its copy never
    // lands after them. With `stop`, a copy not begun yet is not written.
    void settle_autosave(bool stop = false);
    // Set where a window draws frames (not in tests, which write at once).
    bool autosave_off_frame = false;
    // Tests: called on the job's thread before it takes the plan, so that a
    // test can hold a copy in flight while the user acts.
    std::function<void()> autosave_job_begins;
    std::unique_ptr<Job<Result<AutosaveWritten>>> autosaving;
    std::optional<Path> autosaving_target; // the plan's copy it writes
    // The user said No to saving: the open plan's and trains' autosave
    // copies go (the kept changes offered or restored too), and none is
    // written again until the next edit, so the next start offers nothing
    // back.
    void drop_kept_changes();
    // Takes `restore_offer`: the kept copies that differ from their files
    // come back (the layout as one undo step), unsaved.
    void restore_autosave();
    // Runs `then` once the plan may be replaced: nothing unsaved, or the
    // user said No, or Yes and the save went through. A question that
    // cannot be shown counts as cancelled (see the status line).
    void confirm_discard(std::function<void()> then);
    // Whether the window may close now. With unsaved changes and the plan
    // shown it keeps the window and asks; the answer closes it later. A
    // question that cannot be shown autosaves and closes. While another
    // dialog shows, the window stays.
    bool allow_close();
    // Unsaved changes the user has not let go: what the two above ask
    // about. In the plan shown, and in the plan behind the start page or
    // the wizard when they came after the user's No (a client's edits
    // into the untitled plan at start are its own, answered ok).
    bool plan_holds_unsaved();
    // The save question of both: `then` after No, or after Yes once the
    // save went through; nothing after Cancel. No drops the plan's kept
    // copies, unless `keep_copies` (Restore asks before it takes them).
    void ask_to_save(std::function<void()> then,
                     std::function<void(const std::string &)> failed = {},
                     bool keep_copies = false);

    // ---- native dialogs (core/desktop/dialogs.cpp) ------------------------------------------
    // Asked without waiting: the frame goes on and the answer runs from a
    // later frame (at once on a platform that answers at once). A file
    // dialog starts where the user's files are (`dialog_start`). One at a
    // time: while one shows, another is refused. A dialog that cannot be
    // shown says so on the status line, or to `failed` when given;
    // `otherwise` runs when no file or answer came (cancelled or failed).
    void choose_file(FileDialog d, std::function<void(const Path &)> chosen,
                     std::function<void()> otherwise = {}) override;
    void choose_files(FileDialog d, std::function<void(const std::vector<Path> &)> chosen);
    void choose_save_file(FileDialog d, std::function<void(const Path &)> chosen,
                          std::function<void()> otherwise = {}) override;
    void ask_question(std::string_view title, std::string_view text,
                      std::function<void(Answer)> answered,
                      std::function<void(const std::string &)> failed = {}) override;
    // The same with buttons of its own in place of Yes, No and Cancel; the
    // box closed without one answers `Answer::Closed`.
    void ask_choice(const Question &question, std::function<void(Answer)> answered,
                    std::function<void(const std::string &)> failed = {});
    // Whether a dialog shows; the canvas and the shortcuts rest meanwhile.
    bool dialog_open() { return platform.dialog_open(); }
    // Where a file dialog opens: a path with folders stays (made full); a
    // file name alone, or nothing, goes into the open plan's folder, else
    // the user's documents folder, never the program's working folder.
    std::optional<Path> dialog_start(const std::optional<Path> &start);
    // Carries out one editor action (a shortcut pressed or a menu item);
    // a blocked one does nothing (actions.cpp).
    void run_action(Action action);
    // "act-delete": the first of the typed value, the selected track, the
    // selected shape (or its corner under the pointer), the terrain tool's
    // strip point or shape, the marked end's edge, and in developer view
    // the selected object of another kind.
    void delete_action();
    // Whether an action does nothing now: the start screen or the wizard
    // is shown, or the editor is in run mode, and the action is one that
    // edits or picks on the plan.
    bool action_blocked(Action action) const;
    // The part in hand one port further on (`turn`), or its turn step for
    // a turntable part.
    void turn_part_in_hand(bool turn);
    // Drops the interaction in progress; whether anything was pending.
    bool cancel_pending() override;

    // ---- typed values (canvas/tools/typed.cpp) ----------------------------------------------
    // What a value typed now would mean; none in run mode, while a modal
    // dialog is open and where the tool waits for no value.
    std::optional<TypedKind> typed_kind() const;
    // This frame's typed characters into `typed_value` (the canvas's
    // gesture stage, every frame); emptied when no kind applies any more.
    void collect_typed(const CanvasInput &input);
    // Takes back the last character (not byte); false, changing nothing,
    // when nothing is typed, so that Backspace keeps its other meaning.
    bool typed_backspace();
    // Enter with a typed value: uses it for the kind that applies. A value
    // that does not read, or cannot be used, stays typed and the status
    // line says "Not understood: ...".
    bool commit_typed();

    // ---- gestures on the plan (canvas/tools/gesture.cpp) ------------------------------------
    // The active tool's handling of the canvas input of one frame; true
    // when a stage took it, false leaves the click to the canvas.
    bool tool_gesture(const CanvasInput &input);

    // ---- the tools' small shared actions (canvas/tools/pending.cpp) -------------------------
    // The hint of the interaction in progress; none leaves the status bar
    // to the tool's general hint.
    std::optional<std::string> tool_hint() const;
    // The drag stage of the canvas's pointer handling (canvas/track/drag.cpp);
    // true when a drag was under way in this frame.
    bool tool_drag(const CanvasInput &in);
    // The piece under the point: the nearest drawn piece within `radius` mm,
    // widened to whole pieces.
    std::optional<std::set<std::string>> piece_at(Vec2 p, double radius) const override;
    // ---- the plan's files (core/files/files.cpp) --------------------------------------------
    // With `open_off_frame` a layout file is read, or other programs' plans
    // imported, and the plan's session and simulator made, on a job while
    // the window goes on drawing the plan before, which stays until the new
    // one is in (or stays for good when the read fails); the status line
    // says what is being opened and for how long. Without, as in tests and
    // where frames are captured, at once.
    bool open_off_frame = false;
    std::optional<PlanOpening> opening;
    // The piece facts of the plan just put in place, found where it was
    // read: the panels' cache takes them at its next frame (`PlanFacts::adopt`).
    std::optional<PlanFacts::PieceFacts> opened_facts;
    // The same for its near gaps (`PlanFacts::adopt`).
    std::optional<PlanFacts::FoundGaps> opened_gaps;
    // Started with --run while the named plan was still being read: taking
    // the plan leaves run mode, so run mode is entered again once it is in.
    bool run_once_opened = false;
    // The plan being opened dropped, what its job made freed on a thread.
    void drop_opening();
    // The plan named at start will not come (dropped, or it could not be
    // read): what clients told while it was read is forgotten.
    void plan_not_coming();
    // Run mode entered again for --run once the plan read for it is in.
    void run_after_opening();
    // "Opening big.cv-layout.json… 3 s"; empty while nothing is opened.
    std::string opening_text() const;
    // While a plan is being opened, the plan shown is about to be replaced:
    // what an editor client is told of an edit, undo, redo or save it asks
    // for meanwhile (and while `replacing_dialog` shows); none while
    // nothing is being opened. Refused rather than held for the plan
    // coming: the client's edit names what it saw in the plan going.
    std::optional<std::string> opening_refusal() const;
    // The same refusal of the user's own change of the plan shown, told in
    // the notice; ok while nothing is being opened.
    Status refuse_while_opening();
    // The dialog that shows can replace or drop the plan shown at its
    // answer: "Save the changes first?" before another plan comes, File →
    // Open's or Import's choice of that plan, the changed-file question
    // (Reload theirs) and the question as the window closes (No). A change
    // made while it shows would be lost with the plan, so it is refused as
    // while a plan is opened (`opening_refusal`), each with its reason;
    // cancelled, the plan stays and takes changes again. Any dialog
    // started later clears it.
    enum class PlanAtStake { None, Replaced, Reloaded, Closed };
    PlanAtStake replacing_dialog = PlanAtStake::None;
    // Runs `start`, which asks for a dialog whose answer can replace (or
    // reload, or close) the plan shown: `replacing_dialog` once that
    // dialog shows.
    void start_replacing_dialog(const std::function<void()> &start,
                                PlanAtStake stake = PlanAtStake::Replaced);
    // The frame's stage for the plan being opened: in place once read.
    void take_opened_plan();
    // The read plan as the open one, or its error on the status line and
    // in the file's notice.
    // `at_once`: read on the frame, where the plan waits for its first
    // checks as `wait_for_opening_checks` says.
    void take_plan(const Path &path, Result<PlanRead> read, bool at_once);
    // Imported plans as the open one (without a file, unsaved), or the
    // import's error with its causes on the status line and in the notice.
    void take_import(const std::vector<ImportSpec> &specs, Result<PlanImported> imported, bool at_once);
    // Opens a layout, or imports another program's plan, by its extension.
    void open_plan(const Path &path);
    // A layout file with the trains file that goes with it; the outcome is
    // on the status line. Without a trains file the trains stay but lose
    // their file.
    void open_layout(const Path &path);
    void open_trains(const Path &path);
    // The open layout file's trains file into `recent_trains`.
    void remember_trains();
    void open_dialog();
    // The same with the dialog `d` (the start page's, of every plan kind).
    void open_dialog(FileDialog d);
    // File → Import plans…: a notice, before any question or dialog, when
    // this build reads no other program's plans.
    void import_dialog();
    void import_plans(const std::vector<ImportSpec> &specs);
    // Saves the layout, through a dialog when asked to or without a path,
    // and then the trains beside it; `saved` runs once that left nothing
    // unsaved.
    void save_layout(bool save_as, std::function<void()> saved = {});
    void save_trains(bool ask);
    // A change not worth an undo step (showing, hiding, locking layers): the
    // plan counts as unsaved, but neither a step nor the checks follow.
    Result<edit::EditOutcome> apply_without_undo(edit::EditCommand command) override;
    // The save of a remote client: the layout and changed trains to their
    // files without a dialog; "cannot save <path>: <error>" when a write
    // failed (the status line tells the user as for any save).
    [[nodiscard]] Status save_for_client();
    // The settings' language into the message lookup.
    void apply_language();

    // ---- the main menu (core/menus.cpp) -----------------------------------------------------
    // Carries out the item chosen in the menu bar, after the bar is drawn.
    void menu_command(const MenuCommand &command);

    // ---- the 3D viewer (core/desktop/viewer.cpp) --------------------------------------------
    // At start-up: `--with-3d` (a path as given, empty: the one installed,
    // none found: "status-no-3d"), else the installed one unless `--no-3d`;
    // started with the listener's port (the configured one while not
    // listening). A failed start goes to the status line.
    void start_viewer(const Args &args);
    // 0: the editor alone, maximised; 1: the editor on the left half, the
    // viewers told the right half; 2: the viewers told the whole screen in
    // front, the editor minimised. 1 and 2 need a viewer connected or
    // started ("status-3d-not-running"); nothing without a known monitor.
    void set_view_mode(int mode);
    // Ends a viewer the editor started (with the editor).
    void end_viewer();

    // ---- the README (core/desktop/readme.cpp) -------------------------------------------------
    // Help → Guide: the README installed beside the editor, opened by the
    // desktop's viewer; its path, or that it is missing, on the status line.
    void open_readme();

    // ---- the status bar (core/status.cpp) ---------------------------------------------------
    // The marked end to the next open end, and the plan centred on it.
    void step_open_end();
    // The hint of the interaction in progress, else the tool's own.
    std::string hint_text() const;
    // The update notice's link, opened only when it is https on the update
    // service's own host.
    void open_update_link();

    // ---- new plans (windows/start.cpp) ------------------------------------------------------
    // A plan without a board in the palette's system (else the one last
    // made with, else the default), scale 1:87; opened at once.
    void new_layout();
    // The wizard's plan: its board, its system and scale, the template
    // chosen; it starts without undo steps and unchanged.
    void create_layout(const NewLayoutWizard &w);
    // The built-in demo with its trains, running, the first locomotive at 60 %.
    void start_demo();

    // The notice of a file that failed, with the status line it came with.
    void show_file_error(FileError e);
    // The kept changes the start finds: the newest autosave of an untitled
    // plan no running editor holds, or of a recent plan, that differs from
    // what was saved.
    void find_restore_offer();
    // Discards the offered copies and the offer; the other copies a plan
    // not open keeps wait to be offered another time.
    void discard_restore_offer();
    // "Unsaved changes of a.cv-layout.json from 2026-05-01 14:03 were
    // kept; a.cv-layout.json was saved later, at …": when the copy was
    // kept, when its plan was last saved, which is newer, and where the
    // copy is when its plan's folder refused it. The start page's line and
    // the status bar's tip.
    std::string restore_offer_text() const;
    // The same, shorter, for the status bar's link ("…: restore them").
    std::string restore_offer_label() const;
    // The offer's times as worked out when it was set or its files last
    // changed: the frame reads them and looks at no file.
    RestoreOfferTimes restore_offer_times() const;
    // Works the offer's times out again: a save, a read, the file watcher's
    // look or an autosave may have changed the files they are taken from.
    void restore_offer_files_changed();
    // The offer's times worked out from the files so far (file stats and
    // folder looks), for the tests of what a frame costs.
    mutable std::uint64_t restore_offer_lookups = 0;

  private:
    // The offer's times from its files now.
    RestoreOfferTimes look_up_offer_times() const;
    // The simulators of the plan and trains as they are now, built on
    // `sim_worker`: the clients' one (`clients`) and the train preview when
    // the trains place something; only while it is not busy.
    void start_sim_build(bool clients);
    // `built` in the server's place, the one before freed on `sim_worker`;
    // a plan that cannot run puts an empty simulator there, its reason on
    // the status line, and gives false.
    // `plan`: the plan `built` was made of on `sim_worker`.
    bool put_sim_in_place(Result<std::unique_ptr<server::Simulator>> built,
                          const TrainsPlaced &placed,
                          std::optional<edit::SharedLayout> plan = std::nullopt);
    // The plan the server's simulator was built of on `sim_worker`, while
    // it was; none for one built otherwise.
    std::optional<edit::SharedLayout> sim_plan;
    // The plan as this editor last read its file or wrote it (its shared
    // chunks), beside `file_identity`: what another program's version is
    // compared with when the changed-file question asks.
    struct FileVersion {
        Path path;
        edit::SharedLayout layout;
    };
    std::optional<FileVersion> file_version;
    // An untitled plan's kept changes as the open plan, under its name.
    void restore_untitled(const Path &name);
    // The newest copy of `plan` that its folder refused and that waits in
    // the configuration folder under an untitled name no editor holds.
    std::optional<Path> refused_copy_of(const Path &plan) const;
    bool load_trains(const Path &path);
    // The trains save; `proposed` is where its dialog starts.
    // `over` runs when the save ended, whatever came of it (cancelled too).
    // `compared`: the file is not compared again, the user having been
    // asked about another program's version of it and keeping this one;
    // it is written over `theirs`, the version the question was about,
    // and over no later one (none: over whatever is there). Else the file
    // is compared before it is written and once more right before the
    // write ends.
    void save_trains_as(bool ask, const std::optional<Path> &proposed,
                        std::function<void()> over = {}, bool compared = false,
                        const std::optional<FileIdentity> &theirs = std::nullopt);
    // The writes once the target is known. The open plan's file changed on
    // disk since this editor read or wrote it: the user is asked first,
    // unless `over_theirs` holds the versions the user chose to keep this
    // one over (Keep mine).
    void save_layout_to(const Path &target, std::function<void()> saved,
                        const std::optional<TheirVersions> &over_theirs = std::nullopt);
    // The question about the files another program changed: keep mine
    // (`keep_mine` writes over the versions it was about), reload theirs
    // (`reload_theirs`), save as (`save_as` asks for another file).
    void ask_about_changed_files(const ChangedFiles &changed,
                                 std::function<void(const TheirVersions &)> keep_mine,
                                 std::function<void()> save_as);
    // The open plan's files as they are now, this version kept in the
    // autosave's place, which the editor then leaves to hold it apart, and
    // offered back.
    void reload_theirs();
    // The trains file in use, when another program changed it since this
    // editor read or wrote it.
    std::optional<Path> trains_changed_on_disk() const;
    // The window got the focus: the open files are looked at again once
    // no dialog shows (file_watch.cpp).
    void look_at_open_files();
    // The look's findings once its job ended: told, reloaded or asked about.
    void take_file_look();
    // This editor's place among those that have the open plan's file open
    // (1 for a plan without a hold).
    int plan_place() const;
    // The open plan's place whose kept changes are offered or were
    // restored (`kept_hold`); 0 without one.
    int kept_place() const;
    // Whether the kept changes of `kept_place` were restored into the plan.
    bool kept_taken() const;
    // Restored kept changes that a save has now written: their copies go.
    void drop_taken_kept();
    // The trains written to `target`; with `compare_with`, only while the
    // file holds that version. False when another program's version was
    // found there and nothing was written (a failed write is told here).
    [[nodiscard]] bool write_trains_to(const Path &target, const FileIdentity *compare_with);
    std::optional<Path> layout_autosave_target();
    // Where the copies of this moment go; none when nothing is autosaved.
    std::optional<AutosaveTargets> autosave_targets();
    // The outcome told: a refusal once per cause, the fallback's name held.
    Status autosave_written(AutosaveWritten done);
    // Removes the configuration folder's copy of a saved plan, once the
    // plan's own autosave or save went through.
    void drop_autosave_fallback();

  public:
    // ---- the selected edges' facts, kept per selection and plan (canvas/view/selection_facts.cpp)
    // Found again on first use after the selection or the plan changed.
    const SelectionFacts &selection_facts() const override;
    mutable SelectionMemo selection_memo;

    // ---- the electrical overlay's places, kept per plan and drawn plan (run/electrical_marks.cpp)
    const ElectricalMarks &electrical_marks() const override;
    mutable KeptElectricalMarks kept_electrical;

    // ---- remote proposals (core/remote/remote.cpp) ------------------------------------------
    // What the proposal bar's two buttons do: the proposer is answered.
    void accept_proposal();
    void reject_proposal();
};

// Keeps the layers' view state out of undo and redo: a layer declared in
// `current` takes its hidden and locked flags into `restored`, and a layer
// declared only in `restored` that `current` has implicitly shows unlocked.
void carry_layer_flags(const Layout &current, Layout &restored);

// The status line after an edit: the label, " — " and the warnings joined by
// "; ", then " (<mm> mm, <deg>°)" for a deviation, one decimal each.
std::string edit_status_text(std::string_view label, const edit::EditOutcome &outcome);

// The settings keys, in the order they are written.
inline constexpr std::array<std::string_view, 7> kSettingsKeys{
    "recent_trains", "recent_files",  "developer",     "lang",
    "tips_seen",     "share_network", "check_updates",
};

} // namespace cv::gui
