#pragma once
// A platform for tests: dialogs answer from a script (a dialog without a
// scripted answer fails the test), at once unless `hold_dialogs` keeps
// them open until `answer_dialog`; the clock moves only when told, and
// what the editor does to the outside is recorded.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <variant>

#include "app/core/desktop/platform.hpp"

namespace cv::gui::test {

class FakePlatform : public Platform {
  public:
    // Scripted answers, taken in order by the dialogs asked.
    struct CannotShow {
        std::string error;
    };
    using Scripted = std::variant<std::optional<Path>, std::vector<Path>, Answer, CannotShow>;
    std::deque<Scripted> answers;
    std::vector<FileDialog> dialogs_shown;
    std::vector<Question> questions_asked;

    // The manual clock.
    Instant clock = Instant{} + std::chrono::hours(1);
    void advance(std::chrono::milliseconds d) { clock += d; }

    std::string clipboard;
    std::vector<std::vector<std::string>> spawned;
    std::vector<ProcessId> killed;
    std::vector<std::string> urls;
    std::vector<std::string> titles;
    std::vector<std::chrono::milliseconds> repaints;
    int close_cancels = 0;
    std::vector<WindowPlacement> placements;
    std::optional<Monitor> screen;
    std::atomic<int> wakes{0};

    std::optional<Path> config;
    std::optional<Path> exe;
    std::map<std::string, std::string, std::less<>> environment;
    std::vector<std::string> languages{"en-GB"};
    bool dark = true;

    // Dialogs stay open, as a real one does while the user looks, until
    // `answer_dialog` hands the next scripted answer on.
    bool hold_dialogs = false;
    void answer_dialog();
    // Dialogs asked for while one was open (refused).
    int dialogs_refused = 0;
    std::optional<Path> documents;
    int windows_closed = 0;

    void open_file(const FileDialog &d, Reply<std::optional<Path>> reply) override;
    void open_files(const FileDialog &d, Reply<std::vector<Path>> reply) override;
    void save_file(const FileDialog &d, Reply<std::optional<Path>> reply) override;
    void ask_yes_no_cancel(const Question &q, Reply<Answer> reply) override;
    bool dialog_open() override { return static_cast<bool>(held_); }
    // Whether the save dialog asks before it answers a file that exists.
    bool asks_to_replace = true;
    bool save_dialog_asks_to_replace() override { return asks_to_replace; }
    void poll_children() override {}

    std::string clipboard_text() override { return clipboard; }
    void set_clipboard_text(std::string_view t) override { clipboard = t; }
    Instant now() override { return clock; }
    double seconds() override {
        return std::chrono::duration<double>(clock.time_since_epoch()).count();
    }
    std::optional<Path> config_dir() override { return config; }
    std::optional<Path> exe_dir() override { return exe; }
    std::optional<Path> documents_dir() override { return documents; }
    std::optional<std::string> env(std::string_view name) override;
    std::vector<std::string> ui_languages() override { return languages; }
    bool prefers_dark() override { return dark; }
    Result<ProcessId> spawn(const std::vector<std::string> &argv) override;
    void kill(ProcessId p) override { killed.push_back(p); }
    std::optional<int> collect(ProcessId) override { return std::nullopt; }
    void open_url(std::string_view url) override { urls.emplace_back(url); }
    void set_title(std::string_view t) override { titles.emplace_back(t); }
    void repaint_after(std::chrono::milliseconds d) override { repaints.push_back(d); }
    void cancel_close() override { ++close_cancels; }
    void close_window() override { ++windows_closed; }
    void place_window(const WindowPlacement &p) override { placements.push_back(p); }
    std::optional<Monitor> monitor() override { return screen; }
    void wake() override { ++wakes; }

  private:
    template <class T> Result<T> next(const char *what);
    template <class T> void show(const char *what, Reply<T> reply);
    std::function<void()> held_; // the open dialog's answer, handed on

};

} // namespace cv::gui::test
