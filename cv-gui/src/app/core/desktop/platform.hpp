#pragma once
// What the editor asks of the desktop it runs on: dialogs, the clipboard,
// the clock, its folders and environment, child processes, the window, and
// the persisted settings. `App` reaches the outside only through this, so
// that tests run it on a fake with scripted answers and a manual clock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"

namespace cv::gui {

using Path = std::filesystem::path;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// One entry of a file dialog's type list: its shown name and its extensions
// without the point ("json").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const FileFilter &) const = default;
};

// A file dialog: its title, filters and where it starts (a folder, or a
// path whose folder it opens with that file name proposed).
struct FileDialog {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<Path> start;
    bool operator==(const FileDialog &) const = default;
};

// `Closed`: the box closed without a button (its close box, Esc). A
// question whose Cancel is a button of its own (the changed-file
// question's "Save as…") tells the two apart; `App::ask_question` takes
// it as Cancel.
enum class Answer : std::uint8_t { Yes, No, Cancel, Closed };

// A question with the answers Yes, No and Cancel: its title, its text and
// the three buttons' labels, all in the user's language.
struct Question {
    std::string title, text;
    std::string yes = "Yes", no = "No", cancel = "Cancel";
    bool operator==(const Question &) const = default;
};

// Where a dialog's answer goes once the user has given it.
template <class T> using Reply = std::function<void(Result<T>)>;

// A child process started by the editor; 0 is none.
using ProcessId = std::int64_t;

// The window's place on the screen, in screen pixels.
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximised = false, minimised = false, focus = false;
    bool operator==(const WindowPlacement &) const = default;
};

// The monitor that shows the window: its size in the units `place_window`
// takes and how many screen pixels make one of them.
struct Monitor {
    double width = 0, height = 0, scale = 1;
    bool operator==(const Monitor &) const = default;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // ---- dialogs: child processes, the frame goes on -----------------------
    // Each starts its dialog and returns at once; `reply` runs once, on the
    // GUI thread: from `poll_children` in the frame that sees the user's
    // answer, or at once when the dialog cannot be shown. An error means
    // that it could not be shown (or that another dialog is still open: one
    // at a time); the caller treats it as cancelled and says so on the status
    // line. None, or no paths: the user cancelled.
    virtual void open_file(const FileDialog &d, Reply<std::optional<Path>> reply) = 0;
    virtual void open_files(const FileDialog &d, Reply<std::vector<Path>> reply) = 0;
    virtual void save_file(const FileDialog &d, Reply<std::optional<Path>> reply) = 0;
    virtual void ask_yes_no_cancel(const Question &q, Reply<Answer> reply) = 0;
    // Whether the save dialog itself asks before it answers a file that
    // exists; when it does not, the editor asks.
    virtual bool save_dialog_asks_to_replace() { return true; }
    // Whether a dialog shows whose answer has not been handed on yet.
    virtual bool dialog_open() = 0;
    // Hands on the answer of a dialog that ended and reaps the openers
    // (`open_url`) that ended. Never waits; once a frame.
    virtual void poll_children() = 0;

    // ---- clipboard ---------------------------------------------------------
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(std::string_view text) = 0;

    // ---- clock ---------------------------------------------------------------
    // The monotonic clock of retries and the server's poll.
    virtual Instant now() = 0;
    // The input clock in seconds (what folds quick series of edits).
    virtual double seconds() = 0;

    // ---- folders and environment --------------------------------------------
    // Where settings.json, imgui.ini, packs and kits live; none when no home
    // is known. Not created until something is written there.
    virtual std::optional<Path> config_dir() = 0;
    // The folder of the running executable, none when the system cannot tell.
    virtual std::optional<Path> exe_dir() = 0;
    // The user's documents folder (`xdg-user-dir DOCUMENTS`, else the home
    // folder), where dialogs start without an open plan; none when no home
    // is known.
    virtual std::optional<Path> documents_dir() = 0;
    virtual std::optional<std::string> env(std::string_view name) = 0;
    // The user's interface languages, most preferred first, as codes ("de-CH").
    virtual std::vector<std::string> ui_languages() = 0;
    // Whether the desktop asks for a dark appearance.
    virtual bool prefers_dark() = 0;

    // ---- child processes -------------------------------------------------------
    // Starts `argv[0]` (a path, or a name looked up in PATH) without waiting.
    [[nodiscard]] virtual Result<ProcessId> spawn(const std::vector<std::string> &argv) = 0;
    virtual void kill(ProcessId p) = 0;
    // The exit status once the process has ended (and is then forgotten),
    // none while it runs. Never blocks.
    virtual std::optional<int> collect(ProcessId p) = 0;
    // Opens a web address or a file with the desktop's program for it.
    virtual void open_url(std::string_view url) = 0;

    // ---- the window -----------------------------------------------------------
    virtual void set_title(std::string_view title) = 0;
    // The next frame comes at the latest after `delay` (earlier on input).
    virtual void repaint_after(std::chrono::milliseconds delay) = 0;
    // Brings the next frame now; the one call any thread may make.
    virtual void wake() {}
    // Keeps the window open after a close request of this frame.
    virtual void cancel_close() = 0;
    // Closes the window after this frame without asking again: the answer
    // to a close request that was kept open for a question.
    virtual void close_window() = 0;
    virtual void place_window(const WindowPlacement &p) = 0;
    // None when the window system does not tell.
    virtual std::optional<Monitor> monitor() { return std::nullopt; }
};

// The message of a dialog that could not be shown, for the status line.
std::string dialog_error_text(std::string_view error);

} // namespace cv::gui
