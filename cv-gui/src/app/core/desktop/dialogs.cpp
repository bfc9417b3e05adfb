// The native dialogs as the editor asks for them: started where the
// user's files are, one at a time, their answers handed on from a later
// frame.

#include "app/app.hpp"
#include "app/core/desktop/desktop.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

constexpr std::string_view kOneAtATime = "another dialog is still open";

// A refused answer says why in its own words; any other failure is a
// dialog that could not show.
std::string answer_error_text(const Error &e) {
    // Such a dialog did show, so its message goes without the "cannot show a dialog: " prefix.
    if (e.code == desktop::kRefusedAnswer)
        return e.message;
    return dialog_error_text(e.message);
}

// The open or save dialog of one file.
void choose_one(App &ed, bool save, FileDialog d, std::function<void(const Path &)> chosen,
                std::function<void()> otherwise) {
    // Checked before anything is changed, so a second request leaves the state of the dialog
    // already open alone. `otherwise` still runs, so the caller learns that no file will come.
    if (ed.platform.dialog_open()) {
        ed.status = dialog_error_text(kOneAtATime);
        if (otherwise)
            otherwise();
        return;
    }
    d.start = ed.dialog_start(d.start);
    ed.replacing_dialog = App::PlanAtStake::None;
    // Opening never asks about replacing. For a save, the editor asks only if the platform's
    // dialog does not do so itself.
    const bool ask_to_replace = save && !ed.platform.save_dialog_asks_to_replace();
    // The reply may run in a later frame: `ed` is held by reference and must still exist then,
    // while the two callbacks are moved in.
    auto reply = [&ed, ask_to_replace, chosen = std::move(chosen),
                  otherwise = std::move(otherwise)](Result<std::optional<Path>> r) {
        if (!r.ok())
            ed.status = answer_error_text(r.full_error());
        if (!r.ok() || !*r) {
            if (otherwise)
                otherwise();
            return;
        }
        // Copied out of the reply because the replace question is answered after `r` is gone.
        const Path target = **r;
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as an existing file and brings up the question.
        if (!ask_to_replace || !std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            chosen(target);
            return;
        }
        // The dialog did not ask about the file it answered: the editor does,
        // and only Yes writes over it.
        ed.ask_question(
            i18n::tr("dlg-replace-title"),
            i18n::tr("dlg-replace-text", {{"name", target.filename().string()},
                                          {"folder", target.parent_path().string()}}),
            [chosen, otherwise, target](Answer a) {
                if (a == Answer::Yes)
                    chosen(target);
                else if (otherwise)
                    otherwise();
            },
            [&ed, otherwise](const std::string &error) {
                ed.status = dialog_error_text(error);
                if (otherwise)
                    otherwise();
            });
    };
    if (save)
        ed.platform.save_file(d, std::move(reply));
    else
        ed.platform.open_file(d, std::move(reply));
}

} // namespace

// Absolute paths are kept and paths with folders are resolved against the working directory. A
// bare name goes beside the current plan: "b.xml" with the plan "/home/u/tracks/a.xml" gives
// "/home/u/tracks/b.xml". With no `start`, the folder alone is returned.
std::optional<Path> App::dialog_start(const std::optional<Path> &start) {
    if (start && start->is_absolute())
        return start;
    // A path with folders came from a file the user named (a plan opened
    // from the command line): it stays where it is.
    if (start && start->has_parent_path()) {
        std::error_code ec;
        const Path full = std::filesystem::absolute(*start, ec);
        return ec ? start : std::optional<Path>(full);
    }
    std::optional<Path> folder;
    // A plan path that is only a file name tells no folder, so it falls through to the documents
    // folder, as having no plan does.
    if (const std::optional<Path> &plan = layout_path(); plan && plan->has_parent_path())
    {
        std::error_code ec;
        const Path full = std::filesystem::absolute(*plan, ec);
        // The plan's path may be relative. In the working directory "/w", "maps/a.xml" gives the
        // folder "/w/maps"; if resolving fails, the relative "maps" is used.
        folder = (ec ? *plan : full).parent_path();
    }
    else
        folder = platform.documents_dir();
    if (!folder)
        return start;
    return start ? *folder / *start : *folder;
}

void App::choose_file(FileDialog d, std::function<void(const Path &)> chosen,
                      std::function<void()> otherwise) {
    choose_one(*this, false, std::move(d), std::move(chosen), std::move(otherwise));
}

void App::choose_save_file(FileDialog d, std::function<void(const Path &)> chosen,
                           std::function<void()> otherwise) {
    choose_one(*this, true, std::move(d), std::move(chosen), std::move(otherwise));
}

// Takes no `otherwise`: a cancelled dialog does nothing at all, and a failure only sets the
// status. `chosen` is never called with an empty list.
void App::choose_files(FileDialog d, std::function<void(const std::vector<Path> &)> chosen) {
    if (platform.dialog_open()) {
        status = dialog_error_text(kOneAtATime);
        return;
    }
    d.start = dialog_start(d.start);
    replacing_dialog = PlanAtStake::None;
    platform.open_files(d, [this, chosen = std::move(chosen)](Result<std::vector<Path>> r) {
        if (!r.ok())
            status = answer_error_text(r.full_error());
        else if (!r->empty())
            chosen(*r);
    });
}

// Callers get only Yes, No or Cancel, because closing the box is reported as Cancel. Those that
// must tell the two apart use ask_choice, which passes Closed on.
void App::ask_question(std::string_view title, std::string_view text,
                       std::function<void(Answer)> answered,
                       std::function<void(const std::string &)> failed) {
    ask_choice(
        Question{.title = std::string(title),
                 .text = std::string(text),
                 .yes = i18n::tr("dlg-yes"),
                 .no = i18n::tr("dlg-no"),
                 .cancel = i18n::tr("dlg-cancel")},
        [answered = std::move(answered)](Answer a) {
            answered(a == Answer::Closed ? Answer::Cancel : a);
        },
        std::move(failed));
}

void App::ask_choice(const Question &question, std::function<void(Answer)> answered,
                     std::function<void(const std::string &)> failed) {
    // Used both for the immediate refusal and for a failure reported later, so it owns a copy of
    // `failed`. A given handler replaces the status message; it does not add to it.
    auto fail_with = [this, failed](const std::string &error) {
        if (failed)
            failed(error);
        else
            status = dialog_error_text(error);
    };
    if (platform.dialog_open()) {
        fail_with(std::string(kOneAtATime));
        return;
    }
    replacing_dialog = PlanAtStake::None;
    platform.ask_yes_no_cancel(question,
                               [fail_with, answered = std::move(answered)](Result<Answer> r) {
                                   if (!r.ok())
                                       fail_with(r.error());
                                   else
                                       answered(*r);
                               });
}

std::string dialog_error_text(std::string_view error) {
    return "cannot show a dialog: " + std::string(error);
}

} // namespace cv::gui
