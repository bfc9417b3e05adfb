// The logic half of every frame, the save step, and the questions the
// frame asks before a plan is replaced or the window closes.

#include <algorithm>
#include <variant>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/core/desktop/update.hpp"
#include "app/core/remote/ready_answers.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "app/run/run.hpp"
#include "app/run/sim_steps.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui {

namespace {

// Whether nothing moves in the simulation: no train and no road vehicle
// has speed. A simulator other than the library's counts as moving.
bool sim_is_still(server::Simulator &s) {
    const auto *core = dynamic_cast<const server::CoreSim *>(&s);
    if (!core)
        return false;
    const sim::Sim &sim = core->core();
    return std::all_of(sim.trains.begin(), sim.trains.end(),
                       [](const auto &t) { return t.speed_mm_s == 0; }) &&
           std::all_of(sim.cars.begin(), sim.cars.end(),
                       [](const auto &c) { return c.speed_mm_s == 0; });
}

} // namespace

void App::logic() {
    // The simulator back from the ticks run while the last frame rendered.
    if (sim_steps)
        sim_steps->finish();
    // A simulator the clients were told of while the last frame was drawn
    // goes in place before any of their next messages is read.
    if (sim_worker->clients_told())
        take_built_sim();
    server::SimServer &srv = *sim_server;
    const Instant now = platform.now();
    srv.ticks_elsewhere = sim_steps_off_frame && run_mode;

    // 1. The listener, while a retry is due.
    if (!listening() && listen_retry_at && now >= *listen_retry_at)
        start_listener();

    // 2. The server: client messages always, simulated time in run mode only.
    if (run_mode) {
        srv.poll(now);
    } else {
        const bool was_running = srv.running;
        srv.running = false;
        srv.poll(now);
        srv.running = was_running;
    }

    // The dialog's answer, once the user gave it, and the openers that
    // ended: no child is left unreaped.
    platform.poll_children();
    std::erase_if(output_openers, [this](ProcessId p) { return platform.collect(p).has_value(); });
    if (viewer_process && platform.collect(*viewer_process))
        viewer_process.reset();
    // A drawing made or written meanwhile.
    poll_print_job(*this);
    // The autosave written meanwhile: a refusal is told.
    take_autosave();

    // A plan read off the frame, once it is read.
    take_opened_plan();

    // The open files, looked at again when the window got the focus: a
    // change another program made is told at once.
    if (input.focus_gained)
        file_watch.due = true;
    take_file_look();
    look_at_open_files();

    // 3. Orvinta's registries, when new ones came.
    take_ov_registries();

    // 4. Orvinta's answers to the send under way.
    take_dispatch_answers();

    // 5. A train placed by a client: its place goes into the trains file.
    const auto &events = srv.sim->events();
    if (events_seen > events.size())
        events_seen = 0;
    for (std::size_t i = events_seen; i < events.size(); ++i) {
        if (!std::holds_alternative<sim::event::Placed>(events[i].kind))
            continue;
        if (!sim_stale) {
            if (const sim::Sim *live = live_sim(std::as_const(*this)))
                take_running_consists(trains, *live);
            trains.placements = srv.sim->placements();
            trains_dirty = true;
            vehicles_stale = true;
        }
        break;
    }
    events_seen = events.size();

    // 6. The simulator built off the frame, once it is done: in place and
    // announced before the answers that wait for it go out. Then the
    // editor clients' requests, in the order they came.
    take_built_sim();
    remote::handle_requests(*this);

    // The checks' findings of a change, once they came.
    take_checks();

    // 7. A changed layout: rebuilt and announced only while someone watches;
    // a build under way is announced first, and the next one follows it.
    if (layout_revision != published_revision && !sim_worker->busy()) {
        // A plan put in place was built with it already.
        const bool rebuild = srv.has_watchers() && !run_mode && sim_stale;
        if (rebuild && sim_off_frame) {
            start_sim_build(true);
        } else {
            published_revision = layout_revision;
            if (srv.has_watchers()) {
                if (rebuild)
                    restart_sim();
                srv.notify_layout_changed();
            }
        }
    }

    // 8. The selection, when it changed.
    if (selected_edges != published_selection) {
        published_selection = selected_edges;
        protocol::msg::Selection m;
        m.ids.assign(selected_edges.begin(), selected_edges.end());
        m.from = "editor";
        srv.broadcast(protocol::ServerMsg(std::move(m)));
    }

    // 9. The window title.
    if (std::string title = window_title(); title != last_title) {
        platform.set_title(title);
        last_title = std::move(title);
    }

    // The update check's notice, once it came.
    update::poll(update);

    // 10. The next frame.
    const bool moving = run_mode && srv.running && !sim_is_still(*srv.sim);
    platform.repaint_after(moving                  ? kFrameRunning
                           : platform.dialog_open() ? kFrameDialog
                                                    : kFrameIdle);
}

void App::panels_drawn() {
    // Before the render, and before run mode's ticks take the server.
    remote::send_ready_answers(*this);
    server::SimServer &srv = *sim_server;
    if (!srv.ticks_elsewhere || !srv.ticks_owed())
        return;
    if (!sim_steps)
        sim_steps = std::make_unique<SimSteps>();
    sim_steps->start(srv);
}

void App::frame_rendered() {
    // A client asks on at once about what it was answered (the state after
    // its edit): answered before the swap, its next request is in by the
    // next frame's poll rather than a frame later. Nothing drawn reads the
    // simulator after the render; in run mode the ticks may hold it.
    if (sim_server->ticks_elsewhere || (sim_steps && sim_steps->busy()))
        return;
    take_built_sim();
    remote::send_waiting_answers(*this);
}

void App::lend_answers() {
    // While run mode's ticks hold the server nothing is sent; neither is it
    // when no answer waits, the sender's thread left asleep.
    if (!waiting_answers.empty() && !(sim_steps && sim_steps->busy()))
        answers_while_rendering->lend();
}

void App::take_answers_back() {
    answers_while_rendering->take_back();
}

void App::save(Storage &storage) {
    storage.set("recent_trains", recent_trains);
    storage.set("recent_files", recent_files);
    // --developer holds for its run: the stored choice stays unless the
    // user switched the mode off since.
    storage.set("developer", developer_stored && developer ? *developer_stored : developer);
    storage.set("lang", lang);
    storage.set("tips_seen", std::vector<std::string>(tips_seen.begin(), tips_seen.end()));
    storage.set("share_network", share_network);
    storage.set("check_updates", check_updates);
    if (autosave_off_frame)
        start_autosave();
    else
        (void)autosave();
}

bool App::plan_holds_unsaved() {
    if (!layout_dirty() && !trains_dirty)
        return false;
    // Behind the start page or the wizard a plan is either one the user
    // let go (No, and nothing since) or one a client changed there.
    return start_screen == StartScreen::Closed || changes_dropped_at != edit_count;
}

void App::ask_to_save(std::function<void()> then, std::function<void(const std::string &)> failed,
                      bool keep_copies) {
    // The plan as the user knows it: its file, when it has one.
    const std::string name = shown_text(layout_path() ? layout_path()->filename().string() : layout().name);
    ask_question(
        i18n::tr("dlg-save-title"), i18n::tr("dlg-save-text", {{"name", name}}),
        [this, then = std::move(then), keep_copies](Answer answer) {
            switch (answer) {
            case Answer::Yes:
                save_layout(false, then);
                break;
            case Answer::No:
                if (!keep_copies)
                    drop_kept_changes();
                then();
                break;
            case Answer::Cancel:
            case Answer::Closed:
                break;
            }
        },
        std::move(failed));
}

void App::confirm_discard(std::function<void()> then) {
    if (plan_holds_unsaved())
        // No drops the plan shown with what it holds when answered, not
        // only what it held when asked.
        start_replacing_dialog([&] { ask_to_save(std::move(then)); });
    else
        then();
}

bool App::allow_close() {
    if (!plan_holds_unsaved() && !platform.dialog_open())
        return true;
    if (platform.dialog_open())
        return false;
    // No drops the plan with what clients gave it meanwhile: they wait.
    start_replacing_dialog(
        [&] {
            ask_to_save([this] { platform.close_window(); },
                        [this](const std::string &error) {
                            // Nobody can be asked at close: the changes go to the
                            // autosave file and the window closes, as when the
                            // session ends.
                            status = dialog_error_text(error);
                            (void)autosave();
                            platform.close_window();
                        });
        },
        PlanAtStake::Closed);
    return false;
}

} // namespace cv::gui
