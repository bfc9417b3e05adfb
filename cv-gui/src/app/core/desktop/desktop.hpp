#pragma once
// The parts of the Linux desktop that need no window: child processes by
// argv (posix_spawn), dialogs through zenity, the folders and the
// environment. The host's platform adds the window's own parts on top.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/desktop/platform.hpp"

namespace cv::gui {

namespace desktop {

// Starts argv[0] (a path, or a name looked up in PATH) with the editor's
// environment; standard input from /dev/null. The error names the program.
[[nodiscard]] Result<ProcessId> spawn(const std::vector<std::string> &argv);
void kill(ProcessId p);
std::optional<int> collect(ProcessId p);
// Ends the child and reaps it: SIGTERM, and SIGKILL once `grace` has
// passed without its end, so that a child ignoring SIGTERM cannot hold the
// editor.
void end(ProcessId p, std::chrono::milliseconds grace);
// How long a dialog still open when the editor ends has to go.
inline constexpr std::chrono::milliseconds kDialogGrace{500};

// A finished run of a program: its exit status and standard output.
struct RunResult {
    int status = 0; // the exit code; 128 + n for a program ended by signal n
    std::string out;
};
// Runs the program to its end, reading its standard output.
[[nodiscard]] Result<RunResult> run(const std::vector<std::string> &argv);

// A finished run whose error output is kept and whose standard output is
// dropped: its exit code, or the signal that ended it.
struct ErrorRun {
    std::optional<int> exit_code; // none: ended by `signal`
    int signal = 0;
    std::string err;
};
// Runs the program to its end. The error of a program that cannot be
// started is "<program>: <system's reason>".
[[nodiscard]] Result<ErrorRun> run_keeping_errors(const std::vector<std::string> &argv);

// Starts the program with its standard output into a pipe whose reading
// end (close-on-exec, non-blocking) goes to `out_fd`.
[[nodiscard]] Result<ProcessId> spawn_reading(const std::vector<std::string> &argv, int &out_fd);

// What each kind of zenity dialog's end means: the chosen files (none when
// cancelled), the answer, or an error when it could not show.
// `program` names the dialog program in the error. One file is the whole
// output less its final line feed (a name may hold line feeds); several
// are one a line. An answer over `kMaxDialogAnswer` bytes (for several
// files `kMaxFilesAnswer`), not UTF-8, or naming a path that is not
// absolute is refused: the error's code is then `kRefusedAnswer` and its
// text says why.
inline constexpr std::size_t kMaxDialogAnswer = 64 * 1024;
inline constexpr std::size_t kMaxFilesAnswer = 4 * 1024 * 1024;
inline constexpr int kRefusedAnswer = 1;
[[nodiscard]] Result<std::vector<Path>> zenity_files(const RunResult &r, std::string_view program,
                                                     bool multiple);
// A question's answer is the label of the button pressed.
[[nodiscard]] Result<Answer> zenity_answer(const RunResult &r, const Question &q,
                                           std::string_view program);

// zenity's arguments for each kind of dialog (argv[0] not included).
std::vector<std::string> zenity_file_args(const FileDialog &d, bool save, bool multiple);
std::vector<std::string> zenity_question_args(const Question &q);

std::optional<Path> exe_dir();
// GTK_THEME names a dark variant ("Adwaita:dark").
bool gtk_theme_is_dark(std::optional<std::string> gtk_theme);

} // namespace desktop

// Everything of Platform that needs no window. `zenity` is the dialog
// program (a path or a name in PATH). A dialog still open when this goes
// is ended and its answer dropped.
class DesktopServices : public Platform {
  public:
    DesktopServices() = default;
    DesktopServices(const DesktopServices &) = delete;
    DesktopServices &operator=(const DesktopServices &) = delete;
    ~DesktopServices() override;

    std::string zenity = "zenity";

    void open_file(const FileDialog &d, Reply<std::optional<Path>> reply) override;
    void open_files(const FileDialog &d, Reply<std::vector<Path>> reply) override;
    void save_file(const FileDialog &d, Reply<std::optional<Path>> reply) override;
    void ask_yes_no_cancel(const Question &q, Reply<Answer> reply) override;
    bool dialog_open() override { return dialog_.has_value(); }
    // zenity's own question is left out: it asks about the name typed,
    // which is not always the file the editor will write.
    bool save_dialog_asks_to_replace() override { return false; }
    void poll_children() override;

    Instant now() override { return Clock::now(); }
    double seconds() override;

    std::optional<Path> config_dir() override;
    std::optional<Path> exe_dir() override { return desktop::exe_dir(); }
    std::optional<Path> documents_dir() override;
    std::optional<std::string> env(std::string_view name) override;
    std::vector<std::string> ui_languages() override;
    bool prefers_dark() override;

    Result<ProcessId> spawn(const std::vector<std::string> &argv) override {
        return desktop::spawn(argv);
    }
    void kill(ProcessId p) override { desktop::kill(p); }
    std::optional<int> collect(ProcessId p) override { return desktop::collect(p); }
    void open_url(std::string_view url) override;

  private:
    // The zenity run of the dialog that shows: its standard output, read
    // as it comes so that a long answer never fills the pipe, and what
    // turns its exit status and output into the caller's answer.
    struct Dialog {
        ProcessId pid = 0;
        int out_fd = -1;
        std::string out;
        std::function<void(Result<desktop::RunResult>)> finish;
    };
    void start_dialog(const std::vector<std::string> &args,
                      std::function<void(Result<desktop::RunResult>)> finish);
    void file_dialog(const FileDialog &d, bool save, bool multiple, Reply<std::vector<Path>> reply);

    Instant start_ = Clock::now();
    std::optional<Dialog> dialog_;
    std::vector<ProcessId> openers_; // xdg-open runs, reaped as they end
    std::optional<std::optional<Path>> documents_; // asked once
};

} // namespace cv::gui
