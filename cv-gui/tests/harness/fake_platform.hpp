#pragma once
// A platform for tests: dialogs answer from a script (a dialog without a
// scripted answer fails the test), the clock moves only when told, and
// what the editor does to the outside is recorded.

#include <atomic>
#include <deque>
#include <map>
#include <variant>

#include "app/platform.hpp"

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
    std::vector<std::pair<std::string, std::string>> questions_asked;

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

    Result<std::optional<Path>> open_file(const FileDialog &d) override;
    Result<std::vector<Path>> open_files(const FileDialog &d) override;
    Result<std::optional<Path>> save_file(const FileDialog &d) override;
    Result<Answer> ask_yes_no_cancel(std::string_view title, std::string_view text) override;

    std::string clipboard_text() override { return clipboard; }
    void set_clipboard_text(std::string_view t) override { clipboard = t; }
    Instant now() override { return clock; }
    double seconds() override {
        return std::chrono::duration<double>(clock.time_since_epoch()).count();
    }
    std::optional<Path> config_dir() override { return config; }
    std::optional<Path> exe_dir() override { return exe; }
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
    void place_window(const WindowPlacement &p) override { placements.push_back(p); }
    std::optional<Monitor> monitor() override { return screen; }
    void wake() override { ++wakes; }

  private:
    template <class T> Result<T> next(const char *what);
};

} // namespace cv::gui::test
