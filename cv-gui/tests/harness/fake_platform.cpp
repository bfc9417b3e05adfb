#include "harness/fake_platform.hpp"

#include <gtest/gtest.h>

namespace cv::gui::test {

template <class T> Result<T> FakePlatform::next(const char *what) {
    if (answers.empty()) {
        ADD_FAILURE() << "a " << what << " was shown without a scripted answer";
        return fail("no scripted answer");
    }
    Scripted a = std::move(answers.front());
    answers.pop_front();
    if (auto *c = std::get_if<CannotShow>(&a))
        return fail(c->error);
    if (auto *v = std::get_if<T>(&a))
        return std::move(*v);
    ADD_FAILURE() << "the scripted answer does not fit the " << what << " shown";
    return fail("the scripted answer does not fit");
}

Result<std::optional<Path>> FakePlatform::open_file(const FileDialog &d) {
    dialogs_shown.push_back(d);
    return next<std::optional<Path>>("file dialog");
}

Result<std::vector<Path>> FakePlatform::open_files(const FileDialog &d) {
    dialogs_shown.push_back(d);
    return next<std::vector<Path>>("file dialog");
}

Result<std::optional<Path>> FakePlatform::save_file(const FileDialog &d) {
    dialogs_shown.push_back(d);
    return next<std::optional<Path>>("save dialog");
}

Result<Answer> FakePlatform::ask_yes_no_cancel(std::string_view title, std::string_view text) {
    questions_asked.emplace_back(title, text);
    return next<Answer>("question");
}

std::optional<std::string> FakePlatform::env(std::string_view name) {
    auto it = environment.find(name);
    if (it == environment.end())
        return std::nullopt;
    return it->second;
}

Result<ProcessId> FakePlatform::spawn(const std::vector<std::string> &argv) {
    spawned.push_back(argv);
    return static_cast<ProcessId>(1000 + spawned.size());
}

} // namespace cv::gui::test
