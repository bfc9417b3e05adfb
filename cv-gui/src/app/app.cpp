#include "app/app.hpp"
#include "app/core/check_worker.hpp"
#include "app/core/plan_facts.hpp"
#include "app/core/remote/query_worker.hpp"
#include "app/core/remote/ready_answers.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "app/core/remote/view_answers.hpp"
#include "app/run/sim_steps.hpp"

#include <algorithm>
#include <concepts>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/core/desktop/companions.hpp"
#include "app/core/desktop/update.hpp"
#include "app/core/job.hpp"
#include "app/core/remote/remote.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/run/run.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/edit_host.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

constexpr std::size_t kMaxRecentFiles = 10;

// The simulator of a layout; an empty one when the layout cannot be built
// (the editor still starts, with the error on the status line).
std::unique_ptr<server::Simulator> build_sim(const Layout &layout, std::string &error) {
    server::CoreSimBuilder builder;
    auto built = builder.build(layout, editor_sim_config());
    if (built.ok())
        return std::move(*built);
    error = built.error();
    auto empty = builder.build(Layout{}, editor_sim_config());
    CV_CHECK(empty.ok(), "the simulator of an empty layout builds: " + empty.error());
    return std::move(*empty);
}

// A move makes lists of up to a few MB anew each time (the near gaps of a
// plan of loose pieces among them) and lets the last ones go. Blocks below
// 4 MB stay in the heap and are used again by the next move, where mapping
// them would fault every page in afresh; the heap's top is given back only
// past twice that, so that freeing such a list does not hand its pages back
// just before the next move takes them.
// The thresholds are fixed: glibc would otherwise move them after the first
// big block is freed. The undo steps hold the plan's lists in shared chunks
// and an edit no longer copies them, so the bigger blocks kept in the heap
// leave no holes that the steps keep resident.
void map_big_blocks() {
#if defined(__GLIBC__)
    constexpr int kMapped = 4 * 1024 * 1024;
    (void)mallopt(M_MMAP_THRESHOLD, kMapped);
    (void)mallopt(M_TRIM_THRESHOLD, 2 * kMapped);
#endif
}

} // namespace

sim::SimConfig editor_sim_config() {
    sim::SimConfig c;
    c.tick_ms = 10;
    c.seed = 0;
    c.default_switch_ms = 300;
    c.clearance_mm = 45.0;
    return c;
}

App::App(Platform &p, Args args, const Storage *storage)
    : session(tracklib::Library::global(), cv::new_layout(i18n::tr("untitled"))), platform(p) {
    map_big_blocks();
    open_off_frame = args.off_frame.open;
    // The simulator of the empty layout, wrapped by the server that clients
    // reach; plan queries without a session use the edit library's queries.
    std::string sim_error;
    sim_server = std::make_unique<server::SimServer>(
        build_sim(layout(), sim_error), std::make_shared<server::CoreSimBuilder>(),
        std::make_shared<server::EditServices>(session.library()));
    // Edits, history, plan queries and selections of clients are the
    // editor's: the server queues them for `remote::handle_requests`.
    sim_server->forward_to_host = true;
    sim_server->allow_other_accounts = args.other_accounts;
    // A client's message brings the next frame at once rather than after
    // the idle frame's wait.
    sim_server->inbox.on_send([&p = platform] { p.wake(); });
    query_worker = std::make_unique<QueryWorker>(session.library(), sim_server->services(),
                                                 query_worker_threads(),
                                                 [&p = platform] { p.wake(); });
    view_answers = std::make_unique<ViewAnswers>(sim_server->services(), [&p = platform] { p.wake(); });
    // The checks and the build wake the frame and the sender of the answers
    // that wait for them, which sends while the frame renders.
    answers_while_rendering = std::make_unique<remote::AnswersWhileRendering>(*this);
    const auto came_in = [&p = platform, &a = *answers_while_rendering] {
        p.wake();
        a.poke();
    };
    check_worker = std::make_unique<CheckWorker>(session.library(), came_in);
    sim_worker = std::make_unique<SimWorker>(came_in);

    if (storage) {
        recent_trains = storage->get<std::map<std::string, std::string>>("recent_trains")
                            .value_or(recent_trains);
        const bool stored = storage->get<bool>("developer").value_or(false);
        developer = args.developer || stored;
        if (args.developer)
            developer_stored = stored;
        recent_files =
            storage->get<std::vector<std::string>>("recent_files").value_or(recent_files);
        if (recent_files.size() > kMaxRecentFiles)
            recent_files.resize(kMaxRecentFiles);
        lang = storage->get<std::optional<std::string>>("lang").value_or(std::nullopt);
        share_network = storage->get<bool>("share_network").value_or(share_network);
        check_updates = storage->get<bool>("check_updates").value_or(check_updates);
        if (auto tips = storage->get<std::vector<std::string>>("tips_seen"))
            tips_seen = std::set<std::string>(tips->begin(), tips->end());
    } else {
        developer = args.developer;
        if (args.developer)
            developer_stored = false;
    }

    inventory = edit::Inventory::load_or_default("");
    saved_combos = load_saved_combos();
    apply_language();
    // The untitled name of step 1 was looked up before the stored language
    // was known: name the empty plan again in the language now in force.
    session = edit::EditSession(session.library(), cv::new_layout(i18n::tr("untitled")));

    if (args.demo)
        replace_layout(sim::demo::layout(), std::nullopt, sim::demo::trains());
    if (!args.import.empty()) {
        auto specs = parse_import_specs(args.import);
        if (specs.ok()) {
            import_plans(*specs);
        } else {
            status = specs.error();
            std::string named;
            for (const std::string &a : args.import)
                named += (named.empty() ? "" : " + ") + a;
            show_file_error(file_error_named(FileAction::Import, named, named, specs.error()));
        }
    }
    if (args.layout)
        open_layout(*args.layout);
    if (args.file)
        open_plan(*args.file);
    if (args.trains)
        open_trains(*args.trains);

    // A client's commands while the plan named here is read are for it.
    sim_server->plan_to_come = opening.has_value();
    const bool names_a_plan = args.demo || !args.import.empty() || args.layout || args.file;
    start_screen = names_a_plan || args.no_start ? StartScreen::Closed : StartScreen::StartPage;
    // Kept changes of an editor that ended without saving them, offered
    // when the user starts without naming a plan.
    if (!names_a_plan)
        find_restore_offer();
    last_save = platform.now();

    const std::string host = args.bind ? *args.bind : share_network ? "0.0.0.0" : "127.0.0.1";
    listen_address = fmt::format("{}:{}", host, args.port);
    start_listener();

    // The 3D viewer, beside the editor.
    start_viewer(args);

    // The update check, once per start; its notice is taken each frame.
    update.base = update::clean_base(args.update_address.value_or(CV_UPDATE_ADDRESS));
    if (check_updates)
        update::start(update, update.base, [&p = platform] { p.wake(); });

    if (sim_stale)
        restart_sim();
    if (!sim_error.empty())
        status = sim_error;
    if (args.run) {
        run_mode = true;
        sim_server->play();
        run_once_opened = opening.has_value();
    }
    // The rest of the work off the frame from the first frame on: the
    // start above (the demo's plan, the trains named) is made at once.
    ground_keep.off_frame = args.off_frame.ground;
    sim_off_frame = args.off_frame.sim;
    own_off_frame = args.off_frame.own;
    helix_off_frame = args.off_frame.helix;
    sim_steps_off_frame = args.off_frame.sim_steps;
    autosave_off_frame = args.off_frame.autosave;
}

App::~App() {
    // Its copy lands while this editor still holds the plan's place.
    settle_autosave();
    if (sim_steps)
        sim_steps->finish();
    end_viewer();
}

void App::apply_language() {
    if (!lang)
        return;
    if (auto l = i18n::Language::from_code(*lang))
        i18n::set_language(*l);
}

bool App::dark_mode() const {
    switch (appearance) {
    case Appearance::Light:
        return false;
    case Appearance::Dark:
        return true;
    case Appearance::System:
        break;
    }
    return platform.prefers_dark();
}

std::string App::window_title() const {
    if (start_screen != StartScreen::Closed)
        return std::string(kProductName);
    std::string name = shown_text(layout_path() ? layout_path()->filename().string() : layout().name);
    if (layout_dirty())
        name += " •";
    return name + " — " + std::string(kProductName);
}

std::optional<LevelKey> App::active_layer() const {
    return layers::active_layer(*this, layout());
}

std::vector<std::string> App::layout_systems() const {
    return plan_systems(layout(), session.library());
}

void App::set_run_mode(bool on) {
    if (run_mode == on)
        return;
    if (on && sim_stale)
        restart_sim();
    if (!on)
        keep_sim_placements();
    run_mode = on;
}

void App::keep_sim_placements() {
    if (sim_stale)
        return;
    std::vector<Placement> now = sim_server->sim->placements();
    // A train on a turned table stands on the bridge of the stop the table
    // is at: the table's stop is kept with it.
    std::vector<TablePlacement> tables = sim_server->sim->table_placements();
    // Trains that coupled or split while running are kept as they run.
    const sim::Sim *live = live_sim(std::as_const(*this));
    const bool consists = live && take_running_consists(trains, *live);
    if (!consists && now == trains.placements && tables == trains.tables)
        return;
    trains.placements = std::move(now);
    trains.tables = std::move(tables);
    trains_dirty = true;
    vehicles_stale = true;
}

void App::take_sim_placements() {
    take_placements(*this, sim_server->sim->placements());
}

void App::replace_layout(Layout l, std::optional<Path> path, TrainsFile plan_trains,
                         std::optional<Path> plan_trains_path) {
    replace_session(edit::EditSession(session.library(), std::move(l), std::move(path)),
                    std::move(plan_trains), std::move(plan_trains_path), std::nullopt, CheckPace::Beside);
    wait_for_opening_checks();
}

void App::replace_session(edit::EditSession next, TrainsFile plan_trains,
                          std::optional<Path> plan_trains_path, std::optional<ReadyPlan> ready,
                          CheckPace checks) {
    // The old plan's autosave lands before its holds and names go.
    settle_autosave();
    // A question or a drag about the old plan's objects has nothing left to
    // act on: the client that proposed is told, the rest is dropped.
    if (proposal)
        sim_server->send_edit_result(proposal->client, proposal->request_id,
                                     fail(std::string(remote::kPlanReplaced)));
    proposal.reset();
    // An offer to restore the old plan's kept changes goes with it; one for
    // another plan (found at start) waits for its answer.
    const std::optional<Path> old_path = layout_path();
    if (restore_offer && (restore_offer == old_path || restore_offer == untitled.file()))
        restore_offer.reset();
    forget_plan_state();
    // What clients told the simulator holds for a rebuild of this plan
    // (the same file read again among them), never for another plan or a
    // new one. The plan named at start, once read (`ready`), takes the
    // place of the stand-in they told while it was read; a new plan made
    // meanwhile does not.
    const bool same_plan = old_path && next.path() && *old_path == *next.path();
    const bool came = std::exchange(sim_server->plan_to_come, false) && ready.has_value();
    if (!came && !same_plan)
        sim_server->forget_given();

    start_screen = StartScreen::Closed;
    layout_revision += 1;
    if (next.path())
        remember_recent_file(*next.path());
    seen_board_count = next.layout().boards.size();
    seen_drawing_count = next.layout().drawings.size();
    // The plan before, its steps with it, is let go off the frame's thread:
    // on a club plan its freeing alone outlasts a frame.
    free_off_frame(std::exchange(session, std::move(next)));
    edit_count += 1;
    fit_requested = true;

    // The trains are the new plan's own or none: never the previous plan's.
    trains = std::move(plan_trains);
    trains_path = std::move(plan_trains_path);
    trains_dirty = false;
    remember_trains();
    run_mode = false;
    vehicles_stale = true;
    // The new plan's checks run on the worker while its simulator is built
    // here; findings of the old plan not taken yet are dropped, and no
    // finding of the old plan is shown on the new one.
    (void)check_worker->take();
    issues.clear();
    issues_locos.reset();
    check_worker->start(layout_revision, edit::shared_layout(session), checks);
    opened_facts.reset();
    if (opened_gaps)
        free_off_frame(std::move(*std::exchange(opened_gaps, std::nullopt)));
    if (!ready) {
        // Clients see the new plan from their next request on.
        restart_sim();
        return;
    }
    // Found on the read's job: the panels take them with the next frame.
    if (ready->piece_facts) {
        opened_facts = std::move(ready->piece_facts);
        opened_facts->revision = layout_revision;
    }
    if (ready->gaps) {
        opened_gaps = std::move(ready->gaps);
        opened_gaps->revision = layout_revision;
    }
    if (ready->level_counts) {
        plan_objects_state().level_counts.emplace(layout_revision, std::move(*ready->level_counts));
        plan_objects_state().level_inputs = std::move(ready->level_inputs);
    }
    kept_ids.ids = std::move(ready->ids);
    kept_ids.revision = layout_revision;
    kept_ids.from.reset();
    if (ready->drawn) {
        free_off_frame(std::exchange(drawn, std::move(*ready->drawn)));
        drawn.key.revision = layout_revision;
    }
    if (ready->ground_part)
        if (std::optional<GroundBefore> dropped =
                ground::take_read_ground(terrain_caches(), std::move(*ready->ground_part), layout_revision))
            free_off_frame(std::move(*dropped));
    put_ready_sim(std::move(ready->sim));
}

void App::wait_for_opening_checks() {
    // A plan whose checks are done by then (every plan but a club's) opens
    // with its findings; a bigger one gets them with a later frame. Where
    // frames are captured, the plan opens with its findings whatever its size.
    if (ground_keep.off_frame || open_off_frame)
        (void)check_worker->wait_for(kOpeningChecksWait);
    else
        check_worker->wait();
    take_checks();
}

// The reset tests compare the records with fresh ones.
static_assert(std::equality_comparable<CoreState>);
static_assert(std::equality_comparable<PaletteState>);

void App::forget_plan_state() {
    CoreState::forget_plan();
    CanvasState::forget_plan();
    PlanObjectsState::forget_plan();
    TerrainState::forget_plan();
    ModulesState::forget_plan();
    CarsState::forget_plan();
    RunState::forget_plan();
    WindowsState::forget_plan();
    OrvintaState::forget_plan();
    PaletteState::forget_plan();
    InspectorState::forget_plan();
}

void App::clear_history() {
    session.clear_history();
    edit_count += 1;
}

} // namespace cv::gui
