// The autosave files and the untitled plan's name; `App::autosave` and
// `App::restore_autosave`.

#include "app/core/files/autosave.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "app/app.hpp"
#include "app/core/files/autosave_write.hpp"
#include "app/core/files/file_errors.hpp"
#include "app/core/files/plan_hold.hpp"
#include "app/core/heap.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

namespace {

// Editors running at once on one configuration folder; past this many the
// untitled plan is not autosaved.
constexpr int kMaxUntitledNames = 100;

std::optional<std::filesystem::file_time_type> modified(const Path &p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec) || ec)
        return std::nullopt;
    auto t = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    return t;
}

// "2026-05-01 14:03" in local time; "?" when it cannot be told.
std::string local_minute(std::filesystem::file_time_type t) {
    const std::time_t secs =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&secs, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local))
        return text;
    return "?";
}

Path untitled_file(const Path &config, int n) {
    const std::string name = n == 1 ? "untitled" : "untitled-" + std::to_string(n);
    return config / (name + ".cv-layout.json");
}

Path lock_of(const Path &file) {
    Path lock = autosave_path(file);
    lock += ".lock";
    return lock;
}

// The descriptor holding `file`'s name, or -1 when it cannot be had.
int lock_name(const Path &file) {
    const int fd = ::open(lock_of(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

Path autosave_path(const Path &file) {
    Path out = file;
    out += ".autosave";
    return out;
}

Path autosave_path(const Path &file, int place) {
    if (place <= 1)
        return autosave_path(file);
    Path out = file;
    out += "." + std::to_string(place) + ".autosave";
    return out;
}

std::optional<Path> newer_copy(const Path &file, const Path &copy) {
    auto f = modified(file);
    auto a = modified(copy);
    if (!f || !a || !(*a > *f))
        return std::nullopt;
    return copy;
}

std::optional<Path> newer_autosave(const Path &file) {
    return newer_copy(file, autosave_path(file));
}

void remove_autosave(const Path &file) {
    std::error_code ec;
    std::filesystem::remove(autosave_path(file), ec);
    std::filesystem::remove(fallback_note(file), ec);
}

void remove_autosave_in(const Path &file, int place) {
    // Place 1's copy goes with its note.
    if (place <= 1) {
        remove_autosave(file);
        return;
    }
    std::error_code ec;
    std::filesystem::remove(autosave_path(file, place), ec);
}

Path fallback_note(const Path &name) {
    Path out = autosave_path(name);
    out += ".plan";
    return out;
}

std::optional<Path> fallback_plan(const Path &name) {
    // A path is short; a note that is not one names no plan.
    auto text = read_file(fallback_note(name), FileLimit{64 * 1024, "an autosave note"});
    if (!text.ok() || !utf8::valid(*text))
        return std::nullopt;
    Path plan(*text);
    if (!plan.is_absolute())
        return std::nullopt;
    return plan;
}

bool same_plan_file(const Path &a, const Path &b) {
    std::error_code ea, eb;
    const Path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    const Path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    return ea || eb ? a == b : ca == cb;
}

UntitledName UntitledName::take(const Path &config) {
    UntitledName out;
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    for (int n = 1; n <= kMaxUntitledNames; ++n) {
        const Path file = untitled_file(config, n);
        if (modified(autosave_path(file)))
            continue; // another plan's kept changes
        const int fd = ::open(lock_of(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return out;
        // Checked again under the lock: an editor may have let the name go
        // with its copy just now.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !modified(autosave_path(file))) {
            out.file_ = file;
            out.lock_fd_ = fd;
            return out;
        }
        ::close(fd);
    }
    return out;
}

UntitledName UntitledName::take_name(const Path &file) {
    UntitledName out;
    const int fd = lock_name(file);
    if (fd >= 0) {
        out.file_ = file;
        out.lock_fd_ = fd;
    }
    return out;
}

std::vector<Path> UntitledName::left_behind(const Path &config) {
    std::vector<Path> out;
    for (int n = 1; n <= kMaxUntitledNames; ++n) {
        const Path file = untitled_file(config, n);
        if (!modified(autosave_path(file)) || !own_copy(autosave_path(file)))
            continue;
        if (const int fd = lock_name(file); fd >= 0) {
            ::close(fd);
            out.push_back(file);
        }
    }
    return out;
}

bool is_untitled_name(const Path &file, const Path &config) {
    if (file.parent_path() != config)
        return false;
    const std::string name = file.filename().string();
    constexpr std::string_view stem = "untitled", tail = ".cv-layout.json";
    if (!name.starts_with(stem) || !name.ends_with(tail))
        return false;
    const std::string_view middle =
        std::string_view(name).substr(stem.size(), name.size() - stem.size() - tail.size());
    if (middle.empty())
        return true;
    return middle.size() > 1 && middle.front() == '-' &&
           std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Path> kept_changes(const Path &file) {
    return kept_changes_in(file, autosave_path(file));
}

std::optional<Path> kept_changes_in(const Path &file, const Path &copy) {
    std::error_code ec;
    if (!modified(file) || !modified(copy))
        return std::nullopt;
    // Another size is other bytes: a plan of many MB is read only when the
    // sizes leave it open.
    const auto file_size = std::filesystem::file_size(file, ec);
    const auto copy_size = ec ? 0 : std::filesystem::file_size(copy, ec);
    if (!ec && file_size != copy_size)
        return copy;
    auto saved = read_file(file);
    auto kept = read_file(copy);
    if (saved.ok() && kept.ok() && *saved == *kept)
        return std::nullopt;
    return copy;
}

UntitledName::~UntitledName() {
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

UntitledName::UntitledName(UntitledName &&o) noexcept
    : file_(std::exchange(o.file_, std::nullopt)), lock_fd_(std::exchange(o.lock_fd_, -1)) {}

UntitledName &UntitledName::operator=(UntitledName &&o) noexcept {
    if (this != &o) {
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
        file_ = std::exchange(o.file_, std::nullopt);
        lock_fd_ = std::exchange(o.lock_fd_, -1);
    }
    return *this;
}

std::optional<Path> App::layout_autosave_target() {
    if (layout_path())
        return autosave_path(*layout_path(), plan_place());
    if (!untitled.file()) {
        auto config = platform.config_dir();
        if (!config)
            return std::nullopt;
        untitled = UntitledName::take(*config);
    }
    if (!untitled.file())
        return std::nullopt;
    return autosave_path(*untitled.file());
}

std::optional<AutosaveTargets> App::autosave_targets() {
    // Behind the start page only what a client changed there is kept.
    if (!plan_holds_unsaved() || changes_dropped_at == edit_count)
        return std::nullopt;
    AutosaveTargets t;
    if (trains_dirty && trains_path)
        t.trains = autosave_path(*trains_path, plan_place());
    if (layout_dirty()) {
        t.layout = layout_autosave_target();
        if (t.layout && layout_path()) {
            std::error_code ec;
            t.plan = std::filesystem::absolute(*layout_path(), ec).string();
            if (autosave_fallback.file())
                t.fallback = *autosave_fallback.file();
            else
                t.config = platform.config_dir();
        }
    }
    if (!t.trains && !t.layout)
        return std::nullopt;
    return t;
}

Status App::autosave() {
    // The copy written off the frame before is in place, its outcome told,
    // before this one is written over it.
    settle_autosave();
    const std::optional<AutosaveTargets> targets = autosave_targets();
    if (!targets)
        return {};
    return autosave_written(write_autosave(*targets, &trains, &layout()));
}

void App::start_autosave() {
    // One still writing (a slow disk): the next due time writes the plan
    // as it is then.
    if (autosaving)
        return;
    std::optional<AutosaveTargets> targets = autosave_targets();
    if (!targets)
        return;
    // The trains are a few records; the plan is taken as its shared chunks
    // and made whole on the job's thread.
    std::optional<TrainsFile> trains_copy;
    if (targets->trains)
        trains_copy = trains;
    std::optional<edit::SharedLayout> plan;
    if (targets->layout)
        plan = edit::shared_layout(session);
    autosaving_target = targets->layout;
    autosaving = std::make_unique<Job<Result<AutosaveWritten>>>(
        "autosave",
        [targets = std::move(*targets), trains_copy = std::move(trains_copy),
         plan = std::move(plan),
         begins = autosave_job_begins](std::stop_token stop) -> Result<AutosaveWritten> {
            if (begins)
                begins();
            std::optional<Layout> whole;
            if (plan && !stop.stop_requested())
                whole = plan->layout();
            AutosaveWritten done = write_autosave(targets, trains_copy ? &*trains_copy : nullptr,
                                                  whole ? &*whole : nullptr, stop);
            // The plan's copy and its text, as large as the plan, go back to
            // the system rather than staying resident until the next one.
            whole.reset();
            give_back_free_memory();
            return done;
        },
        [&p = platform] { p.wake(); });
}

void App::take_autosave() {
    if (!autosaving || !autosaving->finished())
        return;
    std::optional<Result<AutosaveWritten>> done = autosaving->take();
    autosaving.reset();
    const std::optional<Path> target = std::exchange(autosaving_target, std::nullopt);
    if (!done)
        return;
    if (done->ok()) {
        (void)autosave_written(std::move(**done));
        return;
    }
    // The job itself failed (out of memory): told as a refused copy.
    AutosaveWritten failed;
    failed.target = target;
    failed.written = fail(done->error());
    (void)autosave_written(std::move(failed));
}

void App::settle_autosave(bool stop) {
    if (!autosaving)
        return;
    if (stop)
        autosaving->stop();
    autosaving->wait();
    take_autosave();
}

Status App::autosave_written(AutosaveWritten done) {
    if (!done.target)
        return {};
    // The copy written, or one kept elsewhere, may be what the offer names.
    restore_offer_files_changed();
    if (done.written.ok()) {
        autosave_failure.reset();
        drop_autosave_fallback();
        return done.written;
    }
    if (done.taken.file() && !autosave_fallback.file())
        autosave_fallback = std::move(done.taken);
    if (autosave_failure != done.written.error()) {
        autosave_failure = done.written.error();
        std::string text = i18n::tr("status-autosave-failed",
                                    {{"path", done.target->parent_path().string()},
                                     {"error", plain_reason(FileAction::Save, done.written.error())}});
        if (done.kept)
            text += "; " + i18n::tr("status-autosave-kept", {{"kept", done.kept->string()}});
        FileError notice;
        notice.text = std::move(text);
        notice.details = done.target->string() + "\n" + done.written.error();
        show_file_error(std::move(notice));
    }
    return done.written;
}

void App::drop_autosave_fallback() {
    if (!autosave_fallback.file())
        return;
    remove_autosave(*autosave_fallback.file());
    autosave_fallback = UntitledName{};
}

void App::drop_kept_changes() {
    // What the user drops is not written now, and a copy already written
    // goes with the rest below.
    settle_autosave(true);
    if (layout_path())
        remove_autosave_in(*layout_path(), plan_place());
    else if (untitled.file())
        remove_autosave(*untitled.file());
    if (trains_path)
        remove_autosave_in(*trains_path, plan_place());
    // The plan's kept changes go with the rest, on offer or restored: No
    // leaves nothing of this plan unsaved to offer again.
    if (const int place = kept_place()) {
        remove_autosave_in(*layout_path(), place);
        if (trains_path)
            remove_autosave_in(*trains_path, place);
        kept_hold = PlanHold{};
        if (restore_offer == layout_path())
            restore_offer.reset();
    }
    changes_dropped_at = edit_count;
}

void App::restore_autosave() {
    settle_autosave();
    const std::optional<Path> offered = std::exchange(restore_offer, std::nullopt);
    if (!offered)
        return;
    const auto config = platform.config_dir();
    // A saved plan's copy kept in the configuration folder: restored into
    // that plan, under the name it was kept under until the plan is saved.
    std::optional<Path> kept_under;
    std::optional<Path> plan_of_copy;
    if (config && is_untitled_name(*offered, *config)) {
        plan_of_copy = fallback_plan(*offered);
        if (!plan_of_copy) {
            restore_untitled(*offered);
            return;
        }
        kept_under = offered;
    }
    // The kept copies of the open plan become one step over it. They stay,
    // held, until the plan is saved.
    auto take_copies = [this, kept_under](const Path &plan) {
        // A copy kept in the configuration folder is restored alone; the
        // plan's own kept places stay for another time.
        if (kept_under)
            kept_hold = PlanHold{};
        const int place = kept_place();
        if (trains_path && place) {
            if (auto copy = kept_changes_in(*trains_path, autosave_path(*trains_path, place))) {
                auto read = load_trains_file(*copy);
                if (read.ok()) {
                    trains = std::move(*read);
                    trains_dirty = true;
                    sim_stale = true;
                    vehicles_stale = true;
                    status = i18n::tr("status-restored");
                } else {
                    status = read.error();
                }
            }
        }
        const std::optional<Path> copy = kept_under
                                             ? std::optional<Path>(autosave_path(*kept_under))
                                         : place ? kept_changes_in(plan, autosave_path(plan, place))
                                                 : std::nullopt;
        if (!copy)
            return;
        // Held like the copy of this run's own refused autosave: the save
        // of the plan removes it.
        if (kept_under)
            autosave_fallback = UntitledName::take_name(*kept_under);
        auto read = load_layout_file(*copy);
        if (!read.ok()) {
            status = read.error();
            return;
        }
        // One step back is the layout as its file had it.
        auto changed = session.change(i18n::tr("status-restored"), edit::Guard::exempt, [&](Layout &l) -> Status {
            l = std::move(*read);
            return {};
        });
        if (!changed.ok()) {
            status = changed.error();
            return;
        }
        edit_count += 1;
        layout_changed();
        status = i18n::tr("status-restored");
    };
    const Path named = plan_of_copy ? *plan_of_copy : *offered;
    // A note holds the plan's absolute path; the plan may be open under a
    // relative one.
    const Path plan =
        layout_path() && same_plan_file(named, *layout_path()) ? *layout_path() : named;
    if (plan == layout_path()) {
        if (!plan_holds_unsaved()) {
            take_copies(plan);
            return;
        }
        // The plan holds changes of its own (a client's, answered ok): asked
        // as before another plan comes, clients waiting meanwhile. Yes saves
        // them first; either way what the copies replace is one undo away.
        restore_offer = offered;
        start_replacing_dialog([&] {
            ask_to_save(
                [this, plan, kept_under, take_copies] {
                    if (!restore_offer) {
                        // Saved: the copies stayed beside the plan, held by
                        // nobody while they were offered.
                        if (!kept_under)
                            kept_hold = PlanHold::take_kept(plan, trains_path);
                        if (layout_path() != plan || (!kept_under && !kept_place()))
                            return;
                    }
                    restore_offer.reset();
                    take_copies(plan);
                },
                {}, true);
        });
        return;
    }
    // Another plan's kept changes: that plan opens first, as from the
    // recent files, and then takes them. The offer stands until the user
    // has answered whether the open plan's changes may go.
    restore_offer = offered;
    confirm_discard([this, plan, take_copies] {
        restore_offer.reset();
        open_layout(plan);
        if (layout_path() != plan)
            return; // its notice says why
        restore_offer.reset();
        take_copies(plan);
    });
}

void App::restore_untitled(const Path &name) {
    auto read = load_layout_file(autosave_path(name));
    if (!read.ok()) {
        status = read.error();
        return;
    }
    restore_offer = name;
    confirm_discard([this, name, kept = std::move(*read)]() mutable {
        restore_offer.reset();
        // The restored plan goes on under the name its copy has, unless
        // another editor took that copy up meanwhile.
        UntitledName held = UntitledName::take_name(name);
        replace_layout(std::move(kept), std::nullopt);
        untitled = std::move(held);
        layout_dirty_extra = true;
        status = i18n::tr("status-restored");
    });
}

void App::discard_restore_offer() {
    settle_autosave();
    const std::optional<Path> offered = std::exchange(restore_offer, std::nullopt);
    if (!offered)
        return;
    const auto config = platform.config_dir();
    if (config && is_untitled_name(*offered, *config)) {
        remove_autosave(*offered);
        return;
    }
    if (offered == layout_path()) {
        if (const int place = kept_place()) {
            remove_autosave_in(*offered, place);
            if (trains_path)
                remove_autosave_in(*trains_path, place);
        }
        kept_hold = PlanHold{};
        return;
    }
    // A plan not open: the copy offered (the newest that editors left of
    // it, none that a running one writes) with the trains of its place.
    // Older ones were not shown, and are offered another time.
    const std::optional<Path> copy = left_changes(*offered);
    if (!copy)
        return;
    const auto trains_of = recent_trains.find(path_key(*offered));
    for (int place : left_places(*offered)) {
        if (autosave_path(*offered, place) != *copy)
            continue;
        remove_autosave_in(*offered, place);
        if (trains_of != recent_trains.end())
            remove_autosave_in(Path(trains_of->second), place);
    }
}

void App::find_restore_offer() {
    std::optional<std::pair<std::filesystem::file_time_type, Path>> newest;
    auto consider = [&](const Path &plan, const Path &copy) {
        const auto when = modified(copy);
        if (when && (!newest || *when > newest->first))
            newest.emplace(*when, plan);
    };
    if (auto config = platform.config_dir(); config && std::filesystem::is_directory(*config))
        for (const Path &name : UntitledName::left_behind(*config))
            consider(name, autosave_path(name));
    for (const std::string &recent : recent_files)
        if (auto copy = left_changes(Path(recent)))
            consider(Path(recent), *copy);
    restore_offer = newest ? std::optional<Path>(newest->second) : std::nullopt;
}

RestoreOfferTimes App::restore_offer_times() const {
    if (!restore_offer)
        return {};
    // An offer set since the last change of its files is worked out once.
    if (!offer_times || offer_times->offer != *restore_offer)
        offer_times = OfferTimes{*restore_offer, look_up_offer_times()};
    return offer_times->times;
}

void App::restore_offer_files_changed() {
    offer_times.reset();
    if (restore_offer)
        offer_times = OfferTimes{*restore_offer, look_up_offer_times()};
}

RestoreOfferTimes App::look_up_offer_times() const {
    RestoreOfferTimes out;
    if (!restore_offer)
        return out;
    ++restore_offer_lookups;
    const auto config = platform.config_dir();
    const bool in_config = config && is_untitled_name(*restore_offer, *config);
    out.plan = restore_offer->filename().string();
    // The copy offered and the file it keeps changes of: an untitled
    // name's own, the open plan's (or its trains') in the place held for
    // the offer, or the newest that editors left of another plan.
    Path copy = autosave_path(*restore_offer);
    std::optional<Path> of;
    if (in_config) {
        // A saved plan's copy that its folder refused: that plan's, kept
        // where untitled plans keep theirs.
        if (const std::optional<Path> named = fallback_plan(*restore_offer)) {
            out.plan = named->filename().string();
            of = *named;
            out.kept_in = copy;
        } else {
            out.plan = i18n::tr("restore-untitled");
        }
    } else if (restore_offer == layout_path()) {
        // The copies' times, never their bytes.
        const int place = kept_place();
        of = *restore_offer;
        copy = autosave_path(*restore_offer, place);
        if (trains_path && !modified(copy)) {
            of = *trains_path;
            copy = autosave_path(*trains_path, place);
        }
    } else {
        of = *restore_offer;
        copy = left_changes(*restore_offer).value_or(copy);
    }
    const std::optional<std::filesystem::file_time_type> kept = modified(copy);
    const std::optional<std::filesystem::file_time_type> saved = of ? modified(*of) : std::nullopt;
    out.when = kept ? local_minute(*kept) : "?";
    if (saved) {
        out.saved = local_minute(*saved);
        out.saved_later = kept && *saved > *kept;
    }
    return out;
}

std::string App::restore_offer_text() const {
    if (!restore_offer)
        return {};
    const RestoreOfferTimes t = restore_offer_times();
    std::string text;
    if (!t.saved)
        text = i18n::tr("start-restore-line", {{"plan", t.plan}, {"when", t.when}});
    else
        // Another editor or program saved the plan after this copy was
        // written: restoring brings back changes older than what the file
        // holds.
        text = i18n::tr(t.saved_later ? "start-restore-line-older" : "start-restore-line-newer",
                        {{"plan", t.plan}, {"when", t.when}, {"saved", *t.saved}});
    if (t.kept_in)
        text += " " + i18n::tr("restore-kept-in", {{"copy", t.kept_in->string()}});
    return text;
}

std::string App::restore_offer_label() const {
    if (!restore_offer)
        return {};
    const RestoreOfferTimes t = restore_offer_times();
    if (!t.saved)
        return i18n::tr("status-restore", {{"plan", t.plan}, {"when", t.when}});
    return i18n::tr(t.saved_later ? "status-restore-older" : "status-restore-newer",
                    {{"plan", t.plan}, {"when", t.when}, {"saved", *t.saved}});
}

bool App::save_due() {
    const Instant now = platform.now();
    if (now - last_save < kSaveInterval)
        return false;
    last_save = now;
    return true;
}

} // namespace cv::gui
