/*
 * Starts other programs without a shell and turns their exit status and output into results,
 * either blocking until the child ends or, for dialogs, running beside the editor. Both ways start
 * children through start_child and drain pipes through read_into. A dialog is kept as a process, a
 * pipe and a finish callback, one at a time. poll_children has to be called again and again: it
 * drains the pipe, reaps the child and only then runs the callback, which parses the output into
 * paths or an answer. The same poll reaps the processes that open_url started.
 */
#include "app/core/desktop/desktop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cv/base/terminal_text.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/language.hpp"
#include "cv/tracklib/config_dir.hpp"

extern char **environ;

namespace cv::gui {

namespace {

std::string os_error(int e) {
    return std::strerror(e);
}

// The result points into the strings of `args`, so `args` must outlive it and stay unchanged. The
// closing null is how the exec family finds the end of the list.
std::vector<char *> c_argv(std::vector<std::string> &args) {
    std::vector<char *> v;
    for (std::string &a : args)
        v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// posix_spawnp with standard input from /dev/null and, when `out_fd` or
// `err_fd` is given, standard output or error into it. 0 or the system's
// error number.
int start_child(const std::vector<std::string> &argv, int out_fd, int err_fd, pid_t &pid) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    // The child starts with no signal blocked: the editor blocks SIGTERM
    // for its own handling.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // posix_spawnp takes non-const char pointers, so the arguments are copied. `copy` has to live
    // until the call returns because `cargv` points into it.
    std::vector<std::string> copy = argv;
    auto cargv = c_argv(copy);
    const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc;
}

// Checks argv before start_child reads argv[0], and puts the program's name in front of the
// system's reason. Whoever gets the pid must reap it, or the ended child stays as a zombie.
Result<pid_t> start(const std::vector<std::string> &argv, int out_fd) {
    if (argv.empty() || argv[0].empty())
        return fail("no program to start");
    pid_t pid = -1;
    if (const int rc = start_child(argv, out_fd, -1, pid); rc != 0)
        return fail("cannot start " + argv[0] + ": " + os_error(rc));
    return pid;
}

// Appends what `fd` holds now to `out`, up to `limit` bytes in all (the
// rest is read and dropped); false once the writer has closed it.
bool read_into(int fd, std::string &out, std::size_t limit = std::string::npos) {
    // Works on both kinds of descriptor. A non-blocking one returns true as soon as the pipe is
    // empty; a blocking one waits in read and comes back only at the end of the stream or on an
    // error.
    std::array<char, 4096> buf{};
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0) {
            // Reading goes on past the limit so that the writer never blocks on a full pipe. With
            // limit 10 and 8 bytes held, a read of 5 appends 2 and drops 3; the next read finds
            // room 0.
            const std::size_t room = out.size() < limit ? limit - out.size() : 0;
            out.append(buf.data(), std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: the writer is still there; anything else counts as closed.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Reads `fd` to its end (and closes it).
std::string read_all(int fd) {
    std::string out;
    (void)read_into(fd, out);
    ::close(fd);
    return out;
}

// Blocks until the child ends. A signal handled by the editor can interrupt waitpid with EINTR,
// which is no failure, so the wait is repeated.
Status wait_for(pid_t pid, const std::string &program, int &wstatus) {
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR)
            return fail("cannot wait for " + program + ": " + os_error(errno));
    }
    return {};
}

// Folds both ways of ending into one number, as shells do: exit(3) gives 3, and a child ended by
// SIGTERM (15) gives 128 + 15 = 143.
int exit_code(int wstatus) {
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

std::string filter_arg(const FileFilter &f) {
    std::string s = "--file-filter=" + f.name + " |";
    for (const std::string &e : f.extensions) {
        s += " *." + e;
        // zenity's patterns are case-sensitive; the upper-case form too.
        std::string upper = e;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != e)
            s += " *." + upper;
    }
    return s;
}

} // namespace

Result<ProcessId> desktop::spawn(const std::vector<std::string> &argv) {
    auto pid = start(argv, -1);
    if (!pid.ok())
        return pid.take_error();
    return static_cast<ProcessId>(*pid);
}

// Only asks the child to end; it still has to be reaped through collect. The test for a positive
// id matters because kill(0) signals the editor's own process group and kill(-1) every process it
// may signal.
void desktop::kill(ProcessId p) {
    if (p > 0)
        ::kill(static_cast<pid_t>(p), SIGTERM);
}

void desktop::end(ProcessId p, std::chrono::milliseconds grace) {
    if (p <= 0)
        return;
    const auto pid = static_cast<pid_t>(p);
    ::kill(pid, SIGTERM);
    // The deadline is checked after waitpid, so even a grace of zero looks at the child once.
    // Between looks the loop sleeps 10 ms, which blocks the caller for up to about `grace`.
    const auto until = Clock::now() + grace;
    int wstatus = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        // Besides the reaped child, an error such as ECHILD ends the wait too: there is no child
        // left to wait for, and the pid must not be sent SIGKILL.
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (Clock::now() >= until)
            break;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait has no deadline. It reaps the child.
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
}

// Never blocks. None means still running, or an id that is not positive. A status is handed out
// once, since waitpid reaps the child; asking again for the same id normally gives -1, so callers
// drop the id after the first value.
std::optional<int> desktop::collect(ProcessId p) {
    if (p <= 0)
        return std::nullopt;
    int wstatus = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(p), &wstatus, WNOHANG);
    if (r == static_cast<pid_t>(p))
        return exit_code(wstatus);
    if (r < 0 && errno == ECHILD)
        return -1; // not ours, or collected before
    return std::nullopt;
}

Result<desktop::ErrorRun> desktop::run_keeping_errors(const std::vector<std::string> &argv) {
    if (argv.empty() || argv[0].empty())
        return fail("no program to start");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail("cannot make a pipe: " + os_error(errno));
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    // Only the error output goes through a pipe. With a single pipe to drain, one blocking reader
    // is enough and the child cannot stall on a second one.
    const int rc = start_child(argv, null_out, fds[1], pid);
    ::close(fds[1]);
    if (null_out >= 0)
        ::close(null_out);
    if (rc != 0) {
        ::close(fds[0]);
        return fail(argv[0] + ": " + os_error(rc));
    }
    ErrorRun r;
    // The output is read before the wait: a child with more to write than the pipe holds would
    // otherwise block in write while the editor blocks in waitpid. The editor's copy of the
    // writing end is closed by now, without which the end of the stream would never come.
    r.err = read_all(fds[0]);
    int wstatus = 0;
    if (auto w = wait_for(pid, argv[0], wstatus); !w.ok())
        return w.take_error();
    if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    else
        r.exit_code = exit_code(wstatus);
    return r;
}

Result<desktop::RunResult> desktop::run(const std::vector<std::string> &argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail("cannot make a pipe: " + os_error(errno));
    // start refuses an empty argv, so the later use of argv[0] is reached only when it exists. The
    // writing end is closed on success and failure alike, and the reading end by read_all or the
    // failure branch.
    auto pid = start(argv, fds[1]);
    ::close(fds[1]);
    if (!pid.ok()) {
        ::close(fds[0]);
        return pid.take_error();
    }
    RunResult r;
    r.out = read_all(fds[0]);
    int wstatus = 0;
    if (auto w = wait_for(*pid, argv[0], wstatus); !w.ok())
        return w.take_error();
    r.status = exit_code(wstatus);
    return r;
}

std::vector<std::string> desktop::zenity_file_args(const FileDialog &d, bool save, bool multiple) {
    std::vector<std::string> a{"--file-selection", "--title=" + d.title};
    if (save)
        a.push_back("--save");
    if (multiple)
        a.insert(a.end(), {"--multiple", "--separator=\n"});
    for (const FileFilter &f : d.filters)
        a.push_back(filter_arg(f));
    if (d.start) {
        // A folder opens as itself; a trailing separator says it is one.
        std::error_code ec;
        std::string start = d.start->string();
        // "/home/u/plans" becomes "/home/u/plans/", so zenity shows the folder's contents instead
        // of selecting "plans" in its parent. A path that cannot be examined counts as no folder
        // and is passed as it stands.
        if (std::filesystem::is_directory(*d.start, ec) && !start.ends_with('/'))
            start += '/';
        a.push_back("--filename=" + start);
    }
    return a;
}

std::vector<std::string> desktop::zenity_question_args(const Question &q) {
    // Only the three buttons of our own: closing the box answers nothing
    // and counts as closed, never as "No".
    return {"--question",
            "--no-markup",
            "--switch",
            "--title=" + q.title,
            "--text=" + q.text,
            "--extra-button=" + q.yes,
            "--extra-button=" + q.no,
            "--extra-button=" + q.cancel};
}

std::optional<Path> desktop::exe_dir() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running executable, so the answer does not depend
    // on argv[0] or the working directory.
    Path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

// "Adwaita:dark" is dark; "Adwaita-dark" and an unset variable are not, since only the ":dark"
// suffix counts.
bool desktop::gtk_theme_is_dark(std::optional<std::string> theme) {
    return theme && theme->size() >= 5 && theme->ends_with(":dark");
}

Result<ProcessId> desktop::spawn_reading(const std::vector<std::string> &argv, int &out_fd) {
    if (argv.empty() || argv[0].empty())
        return fail("no program to start");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail("cannot make a pipe: " + os_error(errno));
    pid_t pid = -1;
    const int rc = start_child(argv, fds[1], -1, pid);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return fail("cannot start " + argv[0] + ": " + os_error(rc));
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    // The caller now owns the descriptor and must close it as well as reap the process.
    // Non-blocking mode is set on the reading end alone, so the child's writes still wait for
    // room. On failure `out_fd` is left untouched.
    out_fd = fds[0];
    return static_cast<ProcessId>(pid);
}

Result<std::vector<Path>> desktop::zenity_files(const RunResult &r, std::string_view program,
                                                bool multiple) {
    // 0: chosen; 1: cancelled or closed; anything else: it could not show.
    if (r.status == 1)
        return std::vector<Path>{};
    if (r.status != 0)
        return fail(std::string(program) + " ended with status " + std::to_string(r.status));
    // The size is checked before the text is parsed or quoted in an error. The message divides by
    // 1024, giving 64 KB for one file and 4096 KB for several.
    const std::size_t bound = multiple ? kMaxFilesAnswer : kMaxDialogAnswer;
    if (r.out.size() > bound)
        return fail_code(kRefusedAnswer, "the dialog's answer is refused: it is longer than " +
                                             std::to_string(bound / 1024) + " KB");
    if (!utf8::valid(r.out))
        return fail_code(kRefusedAnswer, "the dialog's answer is refused: it is not UTF-8 text");
    // A line ends in LF or CR LF (a dialog of a Windows build writes the
    // latter): the CR is never part of the name.
    auto without_line_end = [](std::string_view line, bool ended) {
        // "a.xml\r\n" gives "a.xml", but a last line without a line feed keeps its "\r", which may
        // then be part of the name.
        if (ended && line.ends_with('\r'))
            line.remove_suffix(1);
        return std::string(line);
    };
    std::vector<std::string> names;
    const std::string_view all = r.out;
    if (!multiple) {
        const bool ended = all.ends_with('\n');
        std::string one = without_line_end(ended ? all.substr(0, all.size() - 1) : all, ended);
        if (!one.empty())
            names.push_back(std::move(one));
    } else {
        std::size_t from = 0;
        // For "/a\n\n/b" the lines are "/a", an empty one that is skipped, and "/b". Without a
        // final line feed `nl` is set to the size, so `from` ends one past it and the loop stops.
        while (from < all.size()) {
            std::size_t nl = all.find('\n', from);
            const bool ended = nl != std::string::npos;
            if (!ended)
                nl = all.size();
            std::string one = without_line_end(all.substr(from, nl - from), ended);
            if (!one.empty())
                names.push_back(std::move(one));
            from = nl + 1;
        }
    }
    std::vector<Path> out;
    // One relative name refuses the whole answer, so a caller never gets part of a selection.
    for (std::string &name : names) {
        if (!Path(name).is_absolute())
            return fail_code(kRefusedAnswer,
                             "the dialog's answer is refused: \"" + terminal_text(name) +
                                 "\" is not an absolute path");
        out.emplace_back(std::move(name));
    }
    return out;
}

Result<Answer> desktop::zenity_answer(const RunResult &r, const Question &q,
                                      std::string_view program) {
    // The printed label is compared before the status is looked at, so a pressed button counts
    // even when the program ends with 1. Status 1 without a known label means that the box was
    // closed. The three labels must differ, or the first match wins.
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (out == q.yes)
        return Answer::Yes;
    if (out == q.no)
        return Answer::No;
    if (out == q.cancel)
        return Answer::Cancel;
    if (r.status == 1)
        return Answer::Closed;
    return fail(std::string(program) + " ended with status " + std::to_string(r.status));
}

// The open dialog is ended without calling its finish callback, so no reply runs into an editor
// that is going away. The openers are only reaped if they have already ended; a running one is
// left alone.
DesktopServices::~DesktopServices() {
    if (dialog_) {
        desktop::end(dialog_->pid, desktop::kDialogGrace);
        ::close(dialog_->out_fd);
    }
    for (ProcessId p : openers_)
        (void)desktop::collect(p);
}

// `finish` runs before this returns when a dialog is already open or the program cannot be
// started; otherwise it runs later from poll_children. Callers must be ready for both.
void DesktopServices::start_dialog(const std::vector<std::string> &args,
                                   std::function<void(Result<desktop::RunResult>)> finish) {
    if (dialog_) {
        finish(fail("another dialog is still open"));
        return;
    }
    std::vector<std::string> argv{zenity};
    argv.insert(argv.end(), args.begin(), args.end());
    int fd = -1;
    auto pid = desktop::spawn_reading(argv, fd);
    if (!pid.ok()) {
        finish(pid.take_error());
        return;
    }
    dialog_ = Dialog{*pid, fd, {}, std::move(finish)};
}

void DesktopServices::poll_children() {
    std::erase_if(openers_, [](ProcessId p) { return desktop::collect(p).has_value(); });
    if (!dialog_)
        return;
    // One byte over the bound is kept, so that the answer is known to be
    // too long.
    constexpr std::size_t kKept = desktop::kMaxFilesAnswer + 1;
    // The pipe is drained on each poll even while the dialog runs, since a child blocked on a full
    // pipe would never end. Once collect has given the status, it must be used in this same call,
    // as it cannot be had again.
    const bool open = read_into(dialog_->out_fd, dialog_->out, kKept);
    const std::optional<int> status = desktop::collect(dialog_->pid);
    if (!status)
        return;
    // Whatever the child wrote before it ended is in the pipe already.
    if (open)
        (void)read_into(dialog_->out_fd, dialog_->out, kKept);
    ::close(dialog_->out_fd);
    // Taken out first: the answer may start the next dialog.
    Dialog done = std::move(*dialog_);
    // dialog_open() is false from here on, and start_dialog accepts a new dialog from inside the
    // callback.
    dialog_.reset();
    done.finish(desktop::RunResult{*status, std::move(done.out)});
}

void DesktopServices::file_dialog(const FileDialog &d, bool save, bool multiple,
                                  Reply<std::vector<Path>> reply) {
    // The callback holds its own copies of the program name and the reply, so the arguments need
    // not outlive this call.
    start_dialog(desktop::zenity_file_args(d, save, multiple),
                 [reply = std::move(reply), program = zenity, multiple](Result<desktop::RunResult> r) {
                     if (!r.ok())
                         reply(r.take_error());
                     else
                         reply(desktop::zenity_files(*r, program, multiple));
                 });
}

namespace {

// The first of the chosen files, none when cancelled.
Reply<std::vector<Path>> first_of(Reply<std::optional<Path>> reply) {
    // An empty list is a cancelled dialog and becomes an empty optional; an error stays an error,
    // so the two remain distinct for the caller.
    return [reply = std::move(reply)](Result<std::vector<Path>> r) {
        if (!r.ok())
            reply(r.take_error());
        else if (r->empty())
            reply(std::optional<Path>{});
        else
            reply(std::optional<Path>(r->front()));
    };
}

} // namespace

void DesktopServices::open_file(const FileDialog &d, Reply<std::optional<Path>> reply) {
    file_dialog(d, false, false, first_of(std::move(reply)));
}

void DesktopServices::open_files(const FileDialog &d, Reply<std::vector<Path>> reply) {
    file_dialog(d, false, true, std::move(reply));
}

void DesktopServices::save_file(const FileDialog &d, Reply<std::optional<Path>> reply) {
    file_dialog(d, true, false, first_of(std::move(reply)));
}

void DesktopServices::ask_yes_no_cancel(const Question &q, Reply<Answer> reply) {
    start_dialog(desktop::zenity_question_args(q),
                 [reply = std::move(reply), q, program = zenity](Result<desktop::RunResult> r) {
                     if (!r.ok())
                         reply(r.take_error());
                     else
                         reply(desktop::zenity_answer(*r, q, program));
                 });
}

// The outer optional records that the question was asked, the inner one its result. Finding no
// folder is therefore remembered too, and later calls neither start the program again nor notice a
// changed setting.
std::optional<Path> DesktopServices::documents_dir() {
    if (documents_)
        return *documents_;
    std::error_code ec;
    std::optional<Path> found;
    // xdg-user-dir reads a small file and answers at once; asked once a run.
    if (auto r = desktop::run({"xdg-user-dir", "DOCUMENTS"}); r.ok() && r->status == 0) {
        std::string out = r->out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        if (!out.empty() && Path(out).is_absolute() && std::filesystem::is_directory(out, ec))
            found = Path(out);
    }
    // HOME stands in when the program is absent, fails, or names something that is not an existing
    // absolute folder. HOME itself only has to be absolute.
    if (!found)
        if (auto home = env("HOME"); home && !home->empty() && Path(*home).is_absolute())
            found = Path(*home);
    documents_ = found;
    return found;
}

double DesktopServices::seconds() {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

std::optional<Path> DesktopServices::config_dir() {
    return tracklib::config_dir();
}

std::optional<std::string> DesktopServices::env(std::string_view name) {
    const char *v = std::getenv(std::string(name).c_str());
    if (!v)
        return std::nullopt;
    return std::string(v);
}

std::vector<std::string> DesktopServices::ui_languages() {
    return {std::string(i18n::system_language().code())};
}

bool DesktopServices::prefers_dark() {
    return desktop::gtk_theme_is_dark(env("GTK_THEME"));
}

void DesktopServices::open_url(std::string_view url) {
    // The desktop says nothing when it cannot open it either.
    if (auto p = desktop::spawn({"xdg-open", std::string(url)}); p.ok())
        openers_.push_back(*p);
}

} // namespace cv::gui
