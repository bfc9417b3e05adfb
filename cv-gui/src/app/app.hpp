#pragma once
// The editor's application object: one value, made when the window opens
// and dropped when it closes, touched only on the GUI thread. It holds the
// open plan (in an edit session: layout, path, undo steps), the trains
// file, the editing state, the embedded simulator server, the settings and
// which panels and windows are open. Every decision lives here or in plain
// functions beside it; the ImGui side (`App::ui` and the panels, in
// cv-gui-ui) only shows this state and calls these methods.
//
// Some fields go by a second name where other code speaks of them:
//   session.layout(), .path(), .undo_steps(), .redo_steps(), .extensions()
//                        <- layout, layout_path, undo_stack, redo_stack, extensions
//   layout_dirty()       <- layout_dirty
//   layout_revision      <- change_count
//   published_revision   <- published_change_count
//   selected_edges       <- selected
//   vehicles_stale       <- preview_stale
//   sim_server           <- server
//   listen_address       <- listen_addr
//   marked_end           <- current_end
//   typed_value          <- typed
//   Selection            <- SelectedObject
//   view.pan, view.zoom  <- origin, zoom
//   fit_requested        <- fit_request
//   editable_ids         <- selectable_only
//   keep_sim_placements  <- take_sim_placements (the form that compares)
//   part_ports           <- port_choice;  part_turns <- part_turn
//   print_options        <- print
//   sim_server->host_requests, ->forward_to_host, ->notify_layout_changed
//                        <- editor_requests, in_editor, announce_layout_changed

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/appearance.hpp"
#include "app/args.hpp"
#include "app/keys.hpp"
#include "app/later_types.hpp"
#include "app/platform.hpp"
#include "app/storage.hpp"
#include "app/tool.hpp"
#include "cv/edit/combination.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/lib.hpp"

namespace cv::gui {

// The simulator the editor builds: 10 ms ticks, seed 0, 300 ms to switch
// a turnout without its own time, 45 mm clearance.
sim::SimConfig editor_sim_config();

inline constexpr std::string_view kProductName = "Corvane";
inline constexpr std::string_view kDefaultSystem = "Maerklin H0 C";
inline constexpr auto kListenRetry = std::chrono::seconds(3);
inline constexpr auto kFrameRunning = std::chrono::milliseconds(16);
inline constexpr auto kFrameIdle = std::chrono::milliseconds(100);
inline constexpr auto kSaveInterval = std::chrono::seconds(30);

// What the window brought in since the last frame. The host fills it; the
// frame takes it in and the host clears it after the frame.
struct FrameInput {
    std::vector<KeyPress> keys; // presses and releases in their order, repeats included
    std::vector<Path> dropped;  // files dropped onto the window
    bool close_requested = false;
    std::optional<std::string> paste; // the clipboard text of a paste
};

class App {
  public:
    // Builds the application object from the command line (consumed) and,
    // when there is one, the persisted settings. Never fails: what goes
    // wrong on the way ends up on the status line.
    App(Platform &platform, Args args, const Storage *storage);
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // ---- the document -------------------------------------------------------
    // The layout, its path, its unsaved flag and its undo steps.
    edit::EditSession session;
    const Layout &layout() const { return session.layout(); }
    const std::optional<Path> &layout_path() const { return session.path(); }
    bool layout_dirty() const { return session.dirty() || layout_dirty_extra; }
    // Changes that went around the session (an import, sections split on
    // opening): the plan differs from its file although no step says so.
    bool layout_dirty_extra = false;
    TrainsFile trains;
    std::optional<Path> trains_path;
    bool trains_dirty = false;
    std::uint64_t edit_count = 0;
    std::uint64_t layout_revision = 0;
    std::uint64_t published_revision = 0; // published_change_count
    MergeRecord last_merge;
    std::vector<Issue> issues;
    edit::Inventory inventory;
    std::vector<edit::Combination> combinations;
    std::optional<Path> suggested_path;
    std::optional<JoinReport> import_report;
    std::optional<Path> restore_offer;
    std::size_t seen_board_count = 0, seen_drawing_count = 0;

    // ---- editing state ----------------------------------------------------------
    Tool tool = Tool::Select;
    std::set<std::string> selected_edges;
    std::set<std::string> published_selection;
    std::set<std::string> selected_modules;
    Selection selection;
    std::optional<std::string> select_anchor;
    std::optional<EdgeEnd> marked_end;
    std::map<PartKey, std::size_t> part_ports;
    std::map<PartKey, int> part_turns;
    std::optional<PartKey> last_part;
    std::optional<PartKey> palette_part;
    std::string palette_system{kDefaultSystem};
    std::optional<std::string> chosen_part;
    std::optional<FlexCard> flex_card;
    std::optional<EdgeEnd> flex_start;
    std::optional<std::array<double, 4>> flex_plate_start; // x, y, heading + 180, z
    std::optional<EdgeEnd> connect_first;
    std::optional<ConnectSetup> connect;
    std::string typed_value;
    StartScreen start_screen = StartScreen::Closed;
    bool fit_requested = true;
    std::optional<ScreenRect> fit_rect;
    View view;
    std::optional<Vec2> centre_on;
    std::optional<Vec2> pointer; // mm, while over the canvas
    std::optional<Vec2> context_point, side_point;
    std::optional<CanvasTarget> context_target;
    ScreenRect canvas_rect;
    Drag drag;
    std::optional<DragGuides> drag_guides;
    std::vector<std::array<double, 3>> drag_samples; // x, y, heading every 20 mm
    std::optional<Signal> dragged_signal;
    std::optional<KitDrag> kit_drag;
    std::optional<StationDrag> station_drag;
    std::optional<HatchDrag> hatch_drag;
    std::optional<std::pair<Selection::Kind, std::size_t>> edited_shape;
    bool drop_ghost_large = false;
    DrawnPlan drawn;
    std::set<std::string> hidden_nodes;
    std::map<std::string, double> blades; // per turnout, in leg numbers
    std::string current_layer;
    GradeView grade_view;
    std::optional<SubstructureCache> substructure;
    std::optional<Clip> clip;
    std::size_t paste_count = 0;
    std::optional<std::string> pasted_text;
    std::optional<std::string> place_consist;
    Dir place_heading = Dir::AtoB;
    std::optional<std::string> shown_photo;
    bool show_heights = false, show_part_numbers = false, show_plate_labels = true;
    bool show_substructure = false, faint_hidden = false;
    std::string status;

    // ---- the simulator and its clients ------------------------------------------------
    std::unique_ptr<server::SimServer> sim_server;
    bool run_mode = false;
    bool sim_stale = true;
    bool vehicles_stale = true;
    std::unique_ptr<sim::Sim> preview; // the trains drawn in track mode
    std::string listen_address;
    std::optional<Instant> listen_retry_at;
    std::optional<ProcessId> viewer_process;
    std::optional<EditProposal> proposal;
    std::optional<Notice> notice;
    std::uint64_t events_seen = 0;
    json::Value ov_registries{json::Object{}};
    OvRegistry ov_registry;
    bool ov_registry_live = false;
    std::uint64_t ov_registry_seen = 0;
    std::optional<DispatchRun> dispatch;
    std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> dispatch_reply;
    std::string last_title;
    UpdateState update;

    // ---- settings (settings.json) -------------------------------------------------------
    std::map<std::string, std::string> recent_trains; // layout path key -> trains path key
    std::vector<std::string> recent_files;            // most recent first, at most 10
    std::optional<std::string> lang;                  // none: follow the system
    bool share_network = false;
    bool check_updates = true;
    std::set<std::string> tips_seen;
    bool developer = false;
    // The stored `developer` while --developer forces it on for this run
    // only; saved in its place until the user changes the mode.
    std::optional<bool> developer_stored;
    // The UI toolkit's theme preference as of this frame (the UI keeps it).
    Appearance appearance = Appearance::System;

    // ---- windows and panels -------------------------------------------------------------
    bool problems_open = false, shortcuts_open = false, parts_open = false, settings_open = false;
    bool photos_open = false, own_models_open = false, inventory_open = false;
    bool substructure_open = false, rules_open = false, properties_open = false;
    bool frame_grid_open = false;
    std::optional<PrintOptions> print_options;
    // The settings window: the assistants' states once it needed them, and
    // the outcome of the last set-up, removal or copy.
    std::optional<std::vector<AiState>> ai_states;
    std::optional<std::pair<bool, std::string>> ai_message;

    FrameInput input;
    Platform &platform;

    // ---- start-up and state (app.cpp) ---------------------------------------------------
    std::string window_title() const;
    // Never empty: the default system when the layout names none.
    std::vector<std::string> layout_systems() const;
    void set_run_mode(bool on);
    // The simulator's placements into the trains file when the simulator
    // matches the layout and they differ.
    void keep_sim_placements();
    // The simulator's placements into the trains file, always.
    void take_sim_placements();
    bool dark_mode() const;

    // Puts a new layout into the editor: no steps, nothing selected, not
    // dirty, fitted, the simulator stale.
    void replace_layout(Layout layout, std::optional<Path> path);
    void clear_history();
    // After every change of the layout.
    void layout_changed();
    void add_recent_file(const Path &path);

    // ---- listener and simulator (sim.cpp) ---------------------------------------------
    void start_listener();
    bool listening() const;
    void restart_sim();

    // ---- the frame (frame.cpp) ----------------------------------------------------------
    void logic();
    // Writes the seven settings keys, then autosaves.
    void save(Storage &storage);
    // Writes the unsaved plan to its autosave file.
    Status autosave();
    // True when the caller may replace or close the plan. A question that
    // cannot be shown counts as cancelled (see the status line).
    bool confirm_discard();
    // Whether the window may close now. With unsaved changes and the plan
    // shown it asks; a question that cannot be shown autosaves and closes.
    bool allow_close();
    // The save question of both: with `closing`, one that cannot be shown
    // autosaves and allows; otherwise it refuses.
    bool ask_to_save(bool closing);
    // Carries out one editor action (a shortcut pressed or a menu item).
    void run_action(Action action);
    // Drops the interaction in progress; whether anything was pending.
    bool cancel_pending();
    // Opens a layout, or imports another program's plan, by its extension.
    void open_plan(const Path &path);
    // Saves the layout, through a dialog when asked to or without a path.
    void save_layout(bool save_as);
    // The settings' language into the message lookup.
    void apply_language();

    // ---- the UI (cv-gui-ui) -------------------------------------------------------------
    void ui();
    void panels();
    void tool_button(const ToolRow &row);
    void settings_body();
    void copy_ai_setup(const Path &server);
    void shortcuts_list();
    void language_row();
    void appearance_row();
    // The bodies below come with the panels' own work; for now each is a slot.
    void main_menu();
    void action_bar();
    void status_bar();
    void problems_list();
    void grade_profile();
    void section_view();
    void run_log();
    void run_panel();
    void palette();
    void inspector();
    void proposal_bar();
    void canvas();
    void start_page();
    void notice_window();
};

// The settings keys, in the order they are written.
inline constexpr std::array<std::string_view, 7> kSettingsKeys{
    "recent_trains", "recent_files",  "developer",     "lang",
    "tips_seen",     "share_network", "check_updates",
};

} // namespace cv::gui
