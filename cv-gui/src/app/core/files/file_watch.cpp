// The open files looked at again when the window gets the focus.

#include "app/core/files/file_watch.hpp"

#include <utility>

#include "app/app.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

// A file's name and folder as the messages show them.
std::pair<std::string, std::string> named(const Path &p) {
    return {shown_text(p.filename().string()), shown_text(p.parent_path().string())};
}

// The message `key` (one file) or `both_key` (the plan and its trains)
// about `changed`.
std::string changed_text(const ChangedFiles &changed, const char *key, const char *both_key) {
    if (changed.plan && changed.trains) {
        const auto [name, folder] = named(*changed.plan);
        const auto [trains, trains_folder] = named(*changed.trains);
        return i18n::tr(both_key, {{"name", name},
                                   {"folder", folder},
                                   {"trains", trains},
                                   {"trains_folder", trains_folder}});
    }
    const auto [name, folder] = named(changed.plan ? *changed.plan : *changed.trains);
    return i18n::tr(key, {{"name", name}, {"folder", folder}});
}

} // namespace

std::string what_they_changed(const edit::PieceChanges &changes) {
    // A few ids name the pieces; the counts say how many there are.
    auto ids = [](const std::vector<std::string> &pieces) {
        constexpr std::size_t kNamed = 4;
        if (pieces.empty())
            return std::string();
        std::string out = " (";
        for (std::size_t i = 0; i < pieces.size() && i < kNamed; ++i)
            out += (i ? ", " : "") + shown_text(pieces[i]);
        return out + (pieces.size() > kNamed ? ", …)" : ")");
    };
    const bool track =
        !changes.added.empty() || !changes.removed.empty() || !changes.changed.empty();
    if (!track)
        return changes.other ? i18n::tr("dlg-changed-no-pieces") : std::string();
    std::string out = i18n::tr("dlg-changed-pieces", {{"added", changes.added.size()},
                                                      {"added_ids", ids(changes.added)},
                                                      {"removed", changes.removed.size()},
                                                      {"removed_ids", ids(changes.removed)},
                                                      {"moved", changes.changed.size()},
                                                      {"moved_ids", ids(changes.changed)}});
    if (changes.other)
        out += " " + i18n::tr("dlg-changed-other");
    return out;
}

Question changed_files_question(const ChangedFiles &changed, const std::string &what) {
    std::string text = changed_text(changed, "dlg-changed-text", "dlg-changed-both-text");
    if (!what.empty())
        text += " " + what;
    return Question{.title = i18n::tr("dlg-changed-title"),
                    .text = std::move(text),
                    .yes = i18n::tr("dlg-keep-mine"),
                    .no = i18n::tr("dlg-reload-theirs"),
                    .cancel = i18n::tr("dlg-changed-save-as")};
}

Notice reloaded_notice(const ChangedFiles &changed) {
    return Notice{i18n::tr("dlg-changed-title"),
                  changed_text(changed, "dlg-reloaded-text", "dlg-reloaded-both-text")};
}

std::vector<FileLook> files_to_compare(const std::optional<KnownFile> &plan,
                                       const std::optional<KnownFile> &trains,
                                       const std::optional<FileStamp> &told_plan,
                                       const std::optional<FileStamp> &told_trains) {
    std::vector<FileLook> out;
    auto look = [&](const std::optional<KnownFile> &known, const std::optional<FileStamp> &told,
                    bool is_plan) {
        if (!known)
            return;
        const std::optional<FileStamp> now = stamp_of(known->path);
        if (!now || *now == known->identity.stamp || (told && *now == *told))
            return;
        out.push_back(FileLook{.is_plan = is_plan, .known = *known, .seen = *now, .changed = false});
    };
    look(plan, told_plan, true);
    look(trains, told_trains, false);
    return out;
}

std::vector<FileLook> compared(std::vector<FileLook> looks) {
    for (FileLook &l : looks)
        l.changed = changed_on_disk(l.known.path, l.known.identity);
    return looks;
}

void App::look_at_open_files() {
    FileWatch &w = file_watch;
    // A question or a file dialog on screen took the focus: the look waits
    // until it is answered, and then sees what the answer left.
    if (!w.due || w.comparing || opening || platform.dialog_open())
        return;
    w.due = false;
    std::optional<KnownFile> plan, plan_trains;
    if (layout_path() && file_identity)
        plan = KnownFile{*layout_path(), *file_identity};
    if (trains_path && trains_identity && trains_identity->path == *trains_path)
        plan_trains = trains_identity;
    std::vector<FileLook> looks = files_to_compare(plan, plan_trains, w.told_plan, w.told_trains);
    if (looks.empty())
        return;
    w.comparing = std::make_shared<Job<Result<std::vector<FileLook>>>>(
        "comparing the open files",
        [looks = std::move(looks)]() -> Result<std::vector<FileLook>> { return compared(looks); },
        [&p = platform] { p.wake(); });
}

void App::take_file_look() {
    FileWatch &w = file_watch;
    if (!w.comparing)
        return;
    std::optional<Result<std::vector<FileLook>>> done = w.comparing->take();
    if (!done)
        return;
    w.comparing.reset();
    if (!done->ok())
        return;
    ChangedFiles changed;
    for (const FileLook &l : **done) {
        // A save, a reload or another plan since the look began: the look
        // compared a version this editor no longer holds.
        const bool current =
            l.is_plan ? layout_path() == l.known.path && file_identity == l.known.identity
                      : trains_path == l.known.path && trains_identity == l.known;
        if (!current)
            continue;
        if (!l.changed) {
            // Touched or copied over with the same bytes: the new stamp is
            // this version's, and the next look costs no read.
            if (l.is_plan)
                file_identity->stamp = l.seen;
            else
                trains_identity->identity.stamp = l.seen;
            continue;
        }
        (l.is_plan ? w.told_plan : w.told_trains) = l.seen;
        (l.is_plan ? changed.plan : changed.trains) = l.known.path;
    }
    // Touched or rewritten, the files date the offer anew.
    restore_offer_files_changed();
    if (!changed.any())
        return;

    if (!layout_dirty() && !trains_dirty) {
        // Nothing here to lose: the files as they are now, and a notice
        // that says so.
        Notice told = reloaded_notice(changed);
        if (layout_path()) {
            // Shown once the plan read off the frame is in.
            w.after_reload = std::move(told);
            reload_theirs();
        } else {
            reload_theirs();
            notice = std::move(told);
        }
        return;
    }
    // The answers of a save's question, with nothing saved before them.
    ask_about_changed_files(
        changed,
        [this](const TheirVersions &theirs) {
            if (layout_path())
                save_layout_to(*layout_path(), {}, theirs);
            else
                save_trains_as(false, std::nullopt, {}, true, theirs.trains);
        },
        [this] {
            if (layout_path())
                save_layout(true);
            else
                save_trains_as(true, std::nullopt, {}, true);
        });
}

} // namespace cv::gui
