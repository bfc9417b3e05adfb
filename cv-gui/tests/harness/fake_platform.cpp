/*
 * Every dialog method records its request and passes its reply through show(), which refuses it
 * while another is held, runs it at once, or keeps it in `held_` for answer_dialog(). The script
 * in `answers` is read only when a reply runs, so a test may add the answer after the dialog has
 * opened.
 */
#include "harness/fake_platform.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace cv::gui::test {

// T selects the variant member that fits. Open and save dialogs both take std::optional<Path>, so
// only their order in the script tells them apart.
template <class T> Result<T> FakePlatform::next(const char *what) {
    if (answers.empty()) {
        ADD_FAILURE() << "a " << what << " was shown without a scripted answer";
        return fail("no scripted answer");
    }
    // Removed before its type is checked, so a misfit is used up too.
    Scripted a = std::move(answers.front());
    answers.pop_front();
    if (auto *c = std::get_if<CannotShow>(&a))
        return fail(c->error);
    if (auto *v = std::get_if<T>(&a))
        return std::move(*v);
    ADD_FAILURE() << "the scripted answer does not fit the " << what << " shown";
    return fail("the scripted answer does not fit");
}

template <class T> void FakePlatform::show(const char *what, Reply<T> reply) {
    if (held_) {
        ++dialogs_refused;
        reply(fail("another dialog is still open"));
        return;
    }
    auto hand_on = [this, what, reply = std::move(reply)] { reply(next<T>(what)); };
    if (hold_dialogs)
        held_ = std::move(hand_on);
    else
        hand_on();
}

void FakePlatform::answer_dialog() {
    if (!held_) {
        ADD_FAILURE() << "no dialog is open to answer";
        return;
    }
    // Taken first: the answer may open the next dialog.
    auto hand_on = std::exchange(held_, nullptr);
    // `held_` is already empty here, so dialog_open() is false inside the reply.
    hand_on();
}

void FakePlatform::open_file(const FileDialog &d, Reply<std::optional<Path>> reply) {
    dialogs_shown.push_back(d);
    show("file dialog", std::move(reply));
}

void FakePlatform::open_files(const FileDialog &d, Reply<std::vector<Path>> reply) {
    dialogs_shown.push_back(d);
    show("file dialog", std::move(reply));
}

void FakePlatform::save_file(const FileDialog &d, Reply<std::optional<Path>> reply) {
    dialogs_shown.push_back(d);
    show("save dialog", std::move(reply));
}

void FakePlatform::ask_yes_no_cancel(const Question &q, Reply<Answer> reply) {
    questions_asked.push_back(q);
    show("question", std::move(reply));
}

std::optional<std::string> FakePlatform::env(std::string_view name) {
    auto it = environment.find(name);
    if (it == environment.end())
        return std::nullopt;
    return it->second;
}

// Starts nothing. The argv is recorded first, so the first id is 1001.
Result<ProcessId> FakePlatform::spawn(const std::vector<std::string> &argv) {
    spawned.push_back(argv);
    return static_cast<ProcessId>(1000 + spawned.size());
}

} // namespace cv::gui::test
