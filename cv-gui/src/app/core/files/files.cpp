// The plan's files: opening a layout with its trains, importing other
// programs' plans, saving both, and the recent files.

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/core/check_worker.hpp"
#include "app/core/files/autosave.hpp"
#include "app/core/files/file_errors.hpp"
#include "app/core/files/plan_import.hpp"
#include "app/core/files/plan_read.hpp"
#include "app/core/remote/remote.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/refresh.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

namespace {

constexpr std::size_t kMaxRecentFiles = 10;
constexpr std::string_view kTrainsSuffix = ".cv-trains.json";

// Nothing a trains file would hold: no rail or road vehicles, no trains
// made of them, none placed.
bool holds_no_trains(const TrainsFile &t) {
    return t.vehicles.empty() && t.consists.empty() && t.placements.empty() &&
           t.road_vehicles.empty() && t.car_placements.empty();
}

std::string lower_extension(const Path &p) {
    std::string ext = p.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool is_foreign_plan(const Path &p) {
    const std::string ext = lower_extension(p);
    return ext == "tra" || ext == "any" || ext == "xtc" || ext == "scarm" || ext == "layout";
}

// The plan's name for its ids: the last part of the path (after the last
// slash or backslash) up to its first point; the whole part when it has no
// point or starts with one.
std::string plan_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto point = last.find('.');
    if (point == std::string_view::npos || point == 0)
        return std::string(last);
    return std::string(last.substr(0, point));
}

ImportSpec spec_of(const Path &p) {
    ImportSpec s;
    s.path = p.string();
    s.name = plan_name(s.path);
    return s;
}

// The error's text with each cause after ": ", outermost first.
std::string chain_text(const Error &e) {
    std::string out;
    for (auto it = e.context.rbegin(); it != e.context.rend(); ++it)
        out.append(*it).append(": ");
    return out.append(e.message);
}

void remove_file(const Path &p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

bool file_exists(const Path &p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

std::string saved_error(const Path &p, std::string_view error) {
    return "cannot save " + p.string() + ": " + std::string(error);
}

// Writes `text` in place of `target` under the writers' lock of the file;
// with `compare_with`, only while the file still holds that version
// (compared once more under the lock, right before the rename). The
// identity of what it wrote, from the file it wrote; none when another
// program's version was found there, and nothing was written.
Result<std::optional<FileIdentity>> write_known(const Path &target, std::string_view text,
                                                const FileIdentity *compare_with) {
    if (compare_with) {
        auto written = write_unless_changed(target, text, *compare_with, kLayoutFileLimit);
        if (!written.ok())
            return fail_kind(ErrorKind::io, written.take_error());
        return written;
    }
    auto written = write_over(target, text);
    if (!written.ok())
        return fail_kind(ErrorKind::io, written.take_error());
    return std::optional<FileIdentity>(std::move(*written));
}

// Writes the layout file as `save_layout_file` does (see `write_known`).
Result<std::optional<FileIdentity>> write_layout(const Path &target, const Layout &l,
                                                 const FileIdentity *compare_with) {
    CV_ASSIGN_OR_RETURN(std::string text, layout_file_text(l));
    return write_known(target, text, compare_with);
}

// Writes the trains file as `save_trains_file` does (see `write_known`).
Result<std::optional<FileIdentity>> write_trains(const Path &target, const TrainsFile &t,
                                                 const FileIdentity *compare_with) {
    CV_ASSIGN_OR_RETURN(std::string text, trains_to_json_checked(t));
    text.push_back('\n');
    return write_known(target, text, compare_with);
}

constexpr std::string_view kChangedElsewhere =
    "another program changed the file since it was opened here; the editor asks which version to keep";

} // namespace

std::string path_key(const Path &p) {
    std::error_code ec;
    Path c = std::filesystem::canonical(p, ec);
    return ec ? p.string() : c.string();
}

void App::remember_recent_file(const Path &path) {
    std::string key = path_key(path);
    std::erase(recent_files, key);
    recent_files.insert(recent_files.begin(), std::move(key));
    if (recent_files.size() > kMaxRecentFiles)
        recent_files.resize(kMaxRecentFiles);
}

void App::open_layout(const Path &path) {
    std::optional<Path> remembered;
    if (auto it = recent_trains.find(path_key(path)); it != recent_trains.end())
        remembered = Path(it->second);
    const tracklib::Library &lib = session.library();
    const bool view = remote::viewers_may_ask(*this);
    ground::HeldParts held = ground::held_parts(terrain_caches());
    if (!open_off_frame) {
        take_plan(path, read_plan(lib, path, remembered, editor_sim_config(), view, held), true);
        return;
    }
    // A plan still being read or imported for an earlier ask is dropped
    // with its job; what a finished one made is let go off the frame.
    drop_opening();
    // For the new simulator's first "state" line, made with the read.
    json::Object members = remote::state_members_as_polled(*this);
    PlanOpening o;
    o.path = path;
    o.started = platform.now();
    o.job = std::make_unique<Job<Result<PlanRead>>>(
        "opening " + path.string(),
        [&lib, path, remembered, view, held = std::move(held),
         members = std::move(members)]() mutable {
            Result<PlanRead> read = read_plan(lib, path, remembered, editor_sim_config(), view, held);
            if (read.ok() && read->sim.sim)
                read->sim.state = server::SimServer::state_of(*read->sim.sim, std::move(members));
            return read;
        },
        [&p = platform] { p.wake(); });
    opening = std::move(o);
    status = opening_text();
}

void App::drop_opening() {
    if (opening) {
        free_off_frame(std::move(*opening));
        // Another plan asked for: --run held for the one dropped only, and
        // so did what clients told while it was read.
        run_once_opened = false;
        plan_not_coming();
    }
    opening.reset();
}

void App::plan_not_coming() {
    if (std::exchange(sim_server->plan_to_come, false))
        sim_server->forget_given();
}

std::string App::opening_text() const {
    if (!opening)
        return {};
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(platform.now() - opening->started).count();
    return i18n::tr("status-opening", {{"file", opening->path.filename().string()},
                                       {"seconds", static_cast<std::int64_t>(seconds)}});
}

std::optional<std::string> App::opening_refusal() const {
    if (opening)
        return "the editor is opening " + opening->path.string() +
               ", which replaces the plan open now: ask again once it is open";
    if (!platform.dialog_open())
        return std::nullopt;
    switch (replacing_dialog) {
    case PlanAtStake::None:
        break;
    case PlanAtStake::Replaced:
        return std::string(
            "the user is asked in a dialog of the editor about replacing the plan open "
            "now with another: ask again once it is answered");
    case PlanAtStake::Reloaded:
        return std::string(
            "the user is asked in a dialog of the editor whether to keep the plan open now or "
            "reload the version another program wrote to its file: ask again once it is answered");
    case PlanAtStake::Closed:
        return std::string(
            "the user is asked in a dialog of the editor whether to save the plan open now "
            "before the window closes: ask again once it is answered");
    }
    return std::nullopt;
}

Status App::refuse_while_opening() {
    std::optional<std::string> refusal = opening_refusal();
    if (!refusal)
        return {};
    if (opening)
        notice = Notice{i18n::tr("dlg-opening-title"),
                        i18n::tr("dlg-opening-text",
                                 {{"file", shown_text(opening->path.filename().string())}})};
    else
        notice = Notice{i18n::tr("dlg-replacing-title"), i18n::tr("dlg-replacing-text")};
    return fail(std::move(*refusal));
}

void App::start_replacing_dialog(const std::function<void()> &start, PlanAtStake stake) {
    // One dialog at a time: with another one showing, `start` is refused.
    const bool free = !platform.dialog_open();
    start();
    replacing_dialog = free && platform.dialog_open() ? stake : PlanAtStake::None;
}

void App::take_opened_plan() {
    if (!opening)
        return;
    if (opening->import) {
        std::optional<Result<PlanImported>> imported = opening->import->take();
        if (!imported) {
            status = opening_text();
            return;
        }
        const std::vector<ImportSpec> specs = std::move(opening->specs);
        opening.reset();
        take_import(specs, std::move(*imported), false);
        run_after_opening();
        return;
    }
    std::optional<Result<PlanRead>> read = opening->job->take();
    if (!read) {
        // The line says how long the read has taken so far.
        status = opening_text();
        return;
    }
    const Path path = opening->path;
    opening.reset();
    take_plan(path, std::move(*read), false);
    run_after_opening();
}

void App::run_after_opening() {
    if (!std::exchange(run_once_opened, false))
        return;
    set_run_mode(true);
    sim_server->play();
}

void App::take_plan(const Path &path, Result<PlanRead> read, bool at_once) {
    // What a reload after another program's change has to say.
    std::optional<Notice> reloaded = std::exchange(file_watch.after_reload, std::nullopt);
    if (!read.ok()) {
        plan_not_coming();
        status = i18n::tr("status-cannot-open", {{"path", path.string()}, {"error", read.error()}});
        show_file_error(file_error_of(FileAction::Open, path, read.error()));
        return;
    }
    PlanRead &plan = *read;
    const edit::DerivedCounts derived = plan.derived;

    // The trains that go with this layout: without one the plan starts with none.
    TrainsFile own_trains;
    std::optional<Path> own_trains_path;
    std::optional<FileError> trains_error;
    std::string trains_status;
    if (plan.trains_file) {
        if (!plan.trains_error) {
            own_trains = std::move(plan.trains);
            own_trains_path = plan.trains_file;
        } else {
            trains_status = i18n::tr("status-cannot-open", {{"path", plan.trains_file->string()},
                                                            {"error", *plan.trains_error}});
            trains_error = file_error_of(FileAction::Open, *plan.trains_file, *plan.trains_error);
        }
    }

    // What the simulator could not place of these trains, told after the opening.
    status.clear();
    replace_session(std::move(*plan.session), std::move(own_trains), own_trains_path,
                    ReadyPlan{std::move(plan.ids), std::move(plan.sim), std::move(plan.drawn),
                              std::move(plan.ground_part), std::move(plan.piece_facts),
                              std::move(plan.level_counts), std::move(plan.level_inputs), std::move(plan.gaps)},
                    at_once ? CheckPace::Beside : CheckPace::Behind);
    // Read off the frame, the plan's findings come with a later frame.
    if (at_once)
        wait_for_opening_checks();
    const std::string sim_note = std::move(status);
    status = i18n::tr("status-opened", {{"path", path.string()}});
    if (derived.sections_split > 0) {
        layout_dirty_extra = true;
        status += "; " + i18n::tr("status-split", {{"n", derived.sections_split}});
    }
    if (derived.bridges_refitted > 0) {
        layout_dirty_extra = true;
        status += "; " + i18n::tr("status-bridges-placed", {{"n", derived.bridges_refitted}});
    }
    ov_layout_opened(orvinta_state(), *this, path);
    if (own_trains_path) {
        status = i18n::tr("status-opened-with",
                          {{"path", path.string()}, {"trains", own_trains_path->string()}});
    } else if (trains_error) {
        status = std::move(trains_status);
        show_file_error(std::move(*trains_error));
    }
    if (!sim_note.empty())
        status += "; " + sim_note;

    file_identity = plan.identity;
    file_version = FileVersion{path, edit::shared_layout(session)};
    if (own_trains_path && plan.trains_identity)
        trains_identity = KnownFile{*own_trains_path, *plan.trains_identity};
    // Its own autosaves never go where changes are kept: those are held
    // apart and offered.
    plan_hold = PlanHold::take(path, trains_path);
    tell_plan_hold();
    kept_hold = PlanHold::take_kept(path, trains_path);
    restore_offer = kept_place() ? std::optional<Path>(path) : std::nullopt;
    // A copy the plan's folder refused waits in the configuration folder:
    // offered when it is newer than the kept changes beside the plan.
    if (std::optional<Path> refused = refused_copy_of(path)) {
        std::error_code ec;
        const auto refused_at = std::filesystem::last_write_time(autosave_path(*refused), ec);
        const auto beside_at =
            kept_place() ? std::filesystem::last_write_time(autosave_path(path, kept_place()), ec)
                         : std::filesystem::file_time_type::min();
        if (!kept_place() || refused_at > beside_at) {
            kept_hold = PlanHold{};
            restore_offer = *refused;
        }
    }
    restore_offer_files_changed();
    if (const std::vector<long> others = plan_hold.other_holders(kept_place()); !others.empty()) {
        std::string pids;
        for (long pid : others)
            pids += (pids.empty() ? "" : ", ") + std::to_string(pid);
        notice = Notice{i18n::tr("dlg-held-title"),
                        i18n::tr("dlg-held-text", {{"name", shown_text(path.filename().string())},
                                                   {"pid", pids}})};
    }
    // The other editors were named when the plan first opened here.
    if (reloaded)
        notice = std::move(reloaded);
}

std::optional<Path> App::refused_copy_of(const Path &plan) const {
    const auto config = platform.config_dir();
    std::error_code ec;
    if (!config || !std::filesystem::is_directory(*config, ec))
        return std::nullopt;
    std::optional<std::pair<std::filesystem::file_time_type, Path>> newest;
    for (const Path &name : UntitledName::left_behind(*config)) {
        const std::optional<Path> of = fallback_plan(name);
        if (!of || !same_plan_file(*of, plan) || !kept_changes_in(plan, autosave_path(name)))
            continue;
        const auto when = std::filesystem::last_write_time(autosave_path(name), ec);
        if (!ec && (!newest || when > newest->first))
            newest.emplace(when, name);
    }
    return newest ? std::optional<Path>(newest->second) : std::nullopt;
}

int App::plan_place() const {
    return plan_hold.file() && plan_hold.file() == layout_path() ? plan_hold.place() : 1;
}

int App::kept_place() const {
    return kept_hold.file() && kept_hold.file() == layout_path() ? kept_hold.place() : 0;
}

bool App::kept_taken() const {
    return kept_place() != 0 && restore_offer != layout_path();
}

void App::drop_taken_kept() {
    if (!kept_taken() || layout_dirty() || trains_dirty)
        return;
    remove_autosave_in(*layout_path(), kept_place());
    if (trains_path)
        remove_autosave_in(*trains_path, kept_place());
    kept_hold = PlanHold{};
}

void App::open_trains(const Path &path) { (void)load_trains(path); }

bool App::load_trains(const Path &path) {
    std::optional<FileIdentity> identity;
    auto loaded = read_trains(path, identity);
    if (!loaded.ok()) {
        status = i18n::tr("status-cannot-open", {{"path", path.string()}, {"error", loaded.error()}});
        show_file_error(file_error_of(FileAction::Open, path, loaded.error()));
        return false;
    }
    trains = std::move(*loaded);
    trains_path = path;
    trains_identity = identity ? std::optional<KnownFile>(KnownFile{path, *identity}) : std::nullopt;
    trains_dirty = false;
    remember_trains();
    sim_stale = true;
    vehicles_stale = true;
    status = i18n::tr("status-opened", {{"path", path.string()}});
    return true;
}

void App::show_file_error(FileError e) {
    e.status = status;
    file_error = std::move(e);
}

void App::remember_trains() {
    if (layout_path() && trains_path)
        recent_trains[path_key(*layout_path())] = path_key(*trains_path);
}

void App::open_plan(const Path &path) {
    spdlog::info("opening {}", path.string());
    if (is_foreign_plan(path))
        import_plans({spec_of(path)});
    else
        open_layout(path);
}

void App::open_dialog() {
    open_dialog(
        FileDialog{i18n::tr("menu-open"), {{i18n::tr("filter-layout"), {"json"}}}, std::nullopt});
}

void App::open_dialog(FileDialog d) {
    confirm_discard([this, d = std::move(d)] {
        start_replacing_dialog(
            [&] { choose_file(d, [this](const Path &chosen) { open_plan(chosen); }); });
    });
}

void App::import_dialog() {
    if (!importers->reads_plans()) {
        notice = Notice{i18n::tr("import-none-title"), i18n::tr("import-none-text")};
        return;
    }
    confirm_discard([this] {
        FileDialog d{i18n::tr("menu-import"),
                     {
                         {i18n::tr("filter-import"), {"tra", "layout", "any", "xtc", "scarm"}},
                         {"WinTrack", {"tra"}},
                         {"AnyRail", {"any"}},
                         {"RailModeller", {"layout"}},
                         {"XTrackCAD", {"xtc"}},
                         {"SCARM", {"scarm"}},
                     },
                     std::nullopt};
        start_replacing_dialog([&] {
            choose_files(d, [this](const std::vector<Path> &chosen) {
                std::vector<ImportSpec> specs;
                for (const Path &p : chosen)
                    specs.push_back(spec_of(p));
                import_plans(specs);
            });
        });
    });
}

void App::import_plans(const std::vector<ImportSpec> &specs) {
    if (specs.empty())
        return;
    if (std::any_of(specs.begin(), specs.end(),
                    [](const ImportSpec &s) { return lower_extension(s.path) == "scarm"; })) {
        notice = Notice{i18n::tr("scarm-title"), i18n::tr("scarm-text")};
        return;
    }
    const tracklib::Library &lib = session.library();
    const bool view = remote::viewers_may_ask(*this);
    if (!open_off_frame) {
        take_import(specs, import_plan_files(specs, *importers, lib, editor_sim_config(), view), true);
        return;
    }
    // As an open: the plan being read or imported for an earlier ask is
    // dropped with its job, and the plan stays until this one is in.
    drop_opening();
    PlanOpening o;
    o.path = Path(specs.front().path);
    o.started = platform.now();
    o.specs = specs;
    o.import = std::make_unique<Job<Result<PlanImported>>>(
        "importing " + specs.front().path,
        [&lib, specs, importers = importers, view] {
            return import_plan_files(specs, *importers, lib, editor_sim_config(), view);
        },
        [&p = platform] { p.wake(); });
    opening = std::move(o);
    status = opening_text();
}

void App::take_import(const std::vector<ImportSpec> &specs, Result<PlanImported> loaded, bool at_once) {
    std::string plans;
    for (const ImportSpec &s : specs)
        plans += (plans.empty() ? "" : " + ") + s.path;
    if (!loaded.ok()) {
        plan_not_coming();
        const std::string error = chain_text(loaded.full_error());
        status = i18n::tr("status-cannot-import", {{"plans", plans}, {"error", error}});
        std::string names;
        for (const ImportSpec &s : specs)
            names += (names.empty() ? "" : " + ") + Path(s.path).filename().string();
        show_file_error(file_error_named(FileAction::Import, names, plans, error));
        return;
    }
    PlanImported &imported = *loaded;
    const JoinReport &report = imported.report;
    std::string imported_status =
        i18n::tr("status-imported", {{"plans", plans},
                                     {"connected", report.connected},
                                     {"total", report.total},
                                     {"gaps", report.gaps}});
    if (imported.merged)
        imported_status += "; " + i18n::tr("status-imported-merge",
                                           {{"joined", report.joined}, {"seams", report.seams.size()}});

    replace_session(std::move(*imported.session), {}, std::nullopt,
                    ReadyPlan{std::move(imported.ids), std::move(imported.sim), std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                    at_once ? CheckPace::Beside : CheckPace::Behind);
    if (at_once)
        wait_for_opening_checks();
    status = std::move(imported_status);
    import_summary = std::move(imported.summary);
    import_report = std::move(imported.report);
    layout_dirty_extra = true;
    remember_recent_file(specs.front().path);
    suggested_path = Path(imported.output_path);
}

void App::save_layout(bool save_as, std::function<void()> saved) {
    last_save_error.reset();
    if (save_as || !layout_path()) {
        FileDialog d{i18n::tr(save_as ? "menu-save-as" : "menu-save"),
                     {{i18n::tr("filter-layout"), {"json"}}},
                     std::nullopt};
        d.start = suggested_path ? *suggested_path
                  : layout_path() ? *layout_path()
                                  : Path(layout().name + ".cv-layout.json");
        choose_save_file(d, [this, saved = std::move(saved)](const Path &target) {
            save_layout_to(target, saved);
        });
    } else {
        save_layout_to(*layout_path(), std::move(saved));
    }
}

void App::save_layout_to(const Path &target, std::function<void()> saved,
                         const std::optional<TheirVersions> &over_theirs) {
    // An autosave under way lands first: the save then removes it.
    settle_autosave();
    const bool same_file = layout_path() && target == *layout_path();
    // The trains go to their file at this save too: one question covers
    // both files.
    auto ask = [this, target, saved](const ChangedFiles &changed) {
        last_save_error = saved_error(changed.plan ? *changed.plan : *changed.trains, kChangedElsewhere);
        ask_about_changed_files(
            changed, [this, target, saved](const TheirVersions &theirs) { save_layout_to(target, saved, theirs); },
            [this, saved] { save_layout(true, saved); });
    };
    const bool compare = !over_theirs && same_file;
    if (compare) {
        ChangedFiles changed;
        if (file_identity && changed_on_disk(target, *file_identity))
            changed.plan = target;
        changed.trains = trains_changed_on_disk();
        if (changed.any()) {
            ask(changed);
            return;
        }
    }
    // Keep mine writes over the version the user was asked about; another
    // one put there since (a session writing on meanwhile) is asked about
    // in turn, not written over unseen.
    const FileIdentity *compare_with = compare && file_identity ? &*file_identity : nullptr;
    if (over_theirs)
        compare_with = over_theirs->files.plan ? (over_theirs->plan ? &*over_theirs->plan : nullptr)
                       : file_identity        ? &*file_identity
                                              : nullptr;
    auto written = write_layout(target, layout(), compare_with);
    if (!written.ok()) {
        status = i18n::tr("status-cannot-save", {{"path", target.string()}, {"error", written.error()}});
        show_file_error(file_error_of(FileAction::Save, target, written.error()));
        last_save_error = saved_error(target, written.error());
        return;
    }
    if (!*written) {
        // Another program put its version in place while this one was
        // being written (a large plan takes a while): nothing was written.
        ask(ChangedFiles{.plan = target, .trains = trains_changed_on_disk()});
        return;
    }
    last_save_error.reset();
    status = i18n::tr("status-saved", {{"path", target.string()}});
    file_error.reset();
    file_identity = **written;
    file_version = FileVersion{target, edit::shared_layout(session)};
    if (!same_file) {
        // The editor holds the plan under its new name; its old name's
        // autosave stays for whoever opens that file.
        plan_hold = PlanHold::take(target);
        tell_plan_hold();
    }
    // Kept changes still on offer stay where they are, for the next editor
    // that opens the plan; restored ones go once all is written.
    if (!same_file || !kept_taken())
        kept_hold = PlanHold{};
    const int place = plan_hold.file() == target ? plan_hold.place() : 1;
    if (place == 1)
        remove_autosave(target);
    else
        remove_file(autosave_path(target, place));
    drop_autosave_fallback();
    autosave_failure.reset();
    // The untitled plan's copy and name end with its first save.
    if (!layout_path() && untitled.file()) {
        remove_autosave(*untitled.file());
        untitled = UntitledName{};
    }
    restore_offer.reset();
    restore_offer_files_changed();
    remember_recent_file(target);
    if (!layout_path() || target != *layout_path()) {
        trains_path.reset();
        trains_identity.reset();
    }
    session.saved_as(target);
    suggested_path.reset();
    layout_dirty_extra = false;
    save_ov_snapshot(orvinta_state(), *this);
    remember_trains();

    if (!trains_path && holds_no_trains(trains)) {
        drop_taken_kept();
        // Trains emptied that never had a file leave nothing to keep.
        trains_dirty = false;
        if (saved && !layout_dirty())
            saved();
        return;
    }
    // What is said and done once the trains have had their turn: the plan
    // is not called saved while its trains wait for a file.
    auto over = [this, target, saved = std::move(saved)] {
        if (trains_path && !trains_dirty && !last_save_error)
            status = i18n::tr("status-saved-with-trains", {{"path", target.string()},
                                                           {"trains", trains_path->filename().string()}});
        else if (!last_save_error)
            status = i18n::tr("status-saved-not-trains", {{"path", target.string()}});
        if (saved && !layout_dirty() && !trains_dirty)
            saved();
    };
    if (!trains_path) {
        const Path beside = trains_beside(target);
        if (file_exists(beside)) {
            // Trains of another plan may live there: the dialog asks.
            save_trains_as(true, beside, std::move(over));
        } else {
            trains_path = beside;
            save_trains_as(false, std::nullopt, std::move(over), true);
        }
    } else if (over_theirs && over_theirs->files.trains) {
        // Keep mine covered both files: written over the version asked about.
        save_trains_as(false, std::nullopt, std::move(over), true, over_theirs->trains);
    } else {
        // Compared again: another program may have written it while the
        // plan was being written.
        save_trains_as(false, std::nullopt, std::move(over));
    }
}

std::optional<Path> App::trains_changed_on_disk() const {
    if (trains_path && trains_identity && trains_identity->path == *trains_path &&
        changed_on_disk(*trains_path, trains_identity->identity))
        return *trains_path;
    return std::nullopt;
}

void App::ask_about_changed_files(const ChangedFiles &changed,
                                  std::function<void(const TheirVersions &)> keep_mine,
                                  std::function<void()> save_as) {
    // "Save as…" is the question's Cancel button; closing the box without
    // a button writes nothing, and the status line says so.
    const Path named = changed.plan ? *changed.plan : *changed.trains;
    // The versions asked about, each read once: what the question says of
    // the plan is what Keep mine writes over. Read on the frame: a plan
    // whose file another program wrote is asked about once for each
    // version.
    TheirVersions theirs{changed, std::nullopt, std::nullopt};
    std::optional<FileRead> plan_read;
    if (changed.plan && (plan_read = read_now(*changed.plan)))
        theirs.plan = plan_read->identity;
    if (changed.trains)
        if (std::optional<FileRead> trains_read = read_now(*changed.trains))
            theirs.trains = trains_read->identity;
    // What theirs changed against the version read or saved here, so that
    // Keep mine is not a blind choice.
    std::string what;
    if (plan_read && file_version && file_version->path == *changed.plan)
        if (auto their_plan = layout_from_json(plan_read->bytes); their_plan.ok())
            what = what_they_changed(edit::piece_changes(file_version->layout.layout(), *their_plan));
    plan_read.reset();
    // Reload theirs drops the plan shown: clients wait for the answer.
    start_replacing_dialog(
        [&] {
            ask_choice(changed_files_question(changed, what),
                       [this, named, theirs, keep_mine = std::move(keep_mine),
                        save_as = std::move(save_as)](Answer answer) {
                           switch (answer) {
                           case Answer::Yes:
                               keep_mine(theirs);
                               break;
                           case Answer::No:
                               reload_theirs();
                               break;
                           case Answer::Cancel:
                               save_as();
                               break;
                           case Answer::Closed:
                               status = i18n::tr("status-changed-closed",
                                                 {{"name", shown_text(named.filename().string())}});
                               break;
                           }
                       });
        },
        PlanAtStake::Reloaded);
}

void App::reload_theirs() {
    // This version goes to the autosave first, which the opened files then
    // offer to restore.
    (void)autosave();
    if (layout_path()) {
        open_layout(*layout_path());
    } else if (trains_path) {
        (void)load_trains(*trains_path);
    }
}

void App::save_trains(bool ask) { save_trains_as(ask, std::nullopt); }

void App::save_trains_as(bool ask, const std::optional<Path> &proposed,
                         std::function<void()> over, bool compared,
                         const std::optional<FileIdentity> &theirs) {
    if (ask || !trains_path) {
        FileDialog d{i18n::tr("menu-save-trains"), {{i18n::tr("filter-trains"), {"json"}}}, std::nullopt};
        d.start = proposed       ? *proposed
                  : layout_path() ? trains_beside(*layout_path())
                                  : Path(layout().name + std::string(kTrainsSuffix));
        choose_save_file(
            d,
            [this, over](const Path &target) {
                (void)write_trains_to(target, nullptr);
                if (over)
                    over();
            },
            over);
        return;
    }
    auto ask_about = [this, over](const Path &changed_file) {
        if (!last_save_error)
            last_save_error = saved_error(changed_file, kChangedElsewhere);
        ask_about_changed_files(
            ChangedFiles{.plan = std::nullopt, .trains = changed_file},
            [this, over](const TheirVersions &asked) {
                // What the question stood for is answered: the status line
                // then tells the plan saved with its trains.
                last_save_error.reset();
                save_trains_as(false, std::nullopt, over, true, asked.trains);
            },
            [this, over] { save_trains_as(true, std::nullopt, over, true); });
    };
    if (!compared) {
        if (std::optional<Path> changed = trains_changed_on_disk()) {
            ask_about(*changed);
            return;
        }
    }
    const Path target = *trains_path;
    const bool known = !compared && trains_identity && trains_identity->path == target;
    const FileIdentity *compare_with = known ? &trains_identity->identity : theirs ? &*theirs : nullptr;
    if (!write_trains_to(target, compare_with)) {
        ask_about(target);
        return;
    }
    if (over)
        over();
}

bool App::write_trains_to(const Path &target, const FileIdentity *compare_with) {
    settle_autosave();
    keep_sim_placements();
    auto written = write_trains(target, trains, compare_with);
    if (!written.ok()) {
        status = i18n::tr("status-cannot-save", {{"path", target.string()}, {"error", written.error()}});
        show_file_error(file_error_of(FileAction::Save, target, written.error()));
        if (!last_save_error)
            last_save_error = saved_error(target, written.error());
        return true;
    }
    if (!*written)
        return false;
    status = i18n::tr("status-saved", {{"path", target.string()}});
    remove_file(autosave_path(target, plan_place()));
    trains_path = target;
    trains_identity = KnownFile{target, **written};
    trains_dirty = false;
    remember_trains();
    drop_taken_kept();
    // An offer of the plan's trains alone is dated by this file.
    restore_offer_files_changed();
    return true;
}

Result<edit::EditOutcome> App::apply_without_undo(edit::EditCommand command) {
    auto outcome = session.apply_without_step(command);
    if (!outcome.ok()) {
        status = outcome.error();
        return outcome;
    }
    layout_revision += 1;
    return outcome;
}

Status App::save_for_client() {
    if (!layout_path())
        return fail("the layout has no file yet: the user saves it once");
    last_save_error.reset();
    save_layout(false);
    if (!last_save_error && trains_dirty && trains_path)
        save_trains(false);
    if (last_save_error)
        return fail(*last_save_error);
    return {};
}

} // namespace cv::gui
