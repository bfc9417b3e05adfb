// FBX and COLLADA read by the model reader program in a child process.
// Assimp recurses and allocates as a file tells it, and no scan of ours can
// promise to foresee every way a file makes it overflow its stack or take
// all memory; in a child under limits such a file costs the child, not the
// program that asked, and comes back as an error.
//
// The child is started by fork and exec: between the two only calls that
// are safe in a child of a process with threads (the editor's server and
// workers run beside the caller), with everything they need made before.
//
// The child leads a process group of its own, and the group is what is
// ended: whatever the reader started goes with it, so that no process of a
// read outlives it, and one that holds the answer's pipe open cannot keep
// the caller waiting once the reader has ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/base/utf8.hpp"
#include "cv/mesh/formats.hpp"
#include "reader_answer.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace fs = std::filesystem;

namespace {

std::mutex g_reader_mutex;
std::optional<fs::path> g_reader; // set by `set_model_reader`

std::optional<fs::path> beside_executable() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe.parent_path() / kModelReaderName;
}

std::string signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGKILL:
        return "SIGKILL";
    case SIGTERM:
        return "SIGTERM";
    case SIGSYS:
        return "SIGSYS";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return fmt::format("signal {}", sig);
    }
}

// The child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_reader(const char *program, char *const argv[], int out, int null_in,
                                int max_fd, rlimit cpu_limit) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGXCPU, SIGSEGV, SIGBUS, SIGABRT, SIGPIPE})
        sigaction(sig, &dfl, nullptr);
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0)
        _exit(126);
    if (dup2(null_in, 0) < 0 || dup2(out, 1) < 0)
        _exit(126);
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
        for (int fd = 3; fd < max_fd; ++fd)
            close(fd);
    execv(program, argv);
    _exit(127);
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Result<Child> start_reader(const fs::path &program, const fs::path &path,
                           const ReaderLimits &limits) {
    std::string program_text = program.string(), path_text = path.string();
    std::string memory = fmt::format("--memory-mb={}", limits.memory_mb);
    char *argv[] = {program_text.data(), memory.data(), path_text.data(), nullptr};
    // The soft limit sends SIGXCPU, the hard one SIGKILL; neither above
    // a hard limit this process has.
    const auto cpu = static_cast<rlim_t>(std::max(1, limits.cpu_seconds));
    rlimit cpu_limit{cpu, cpu + 1}, ours{};
    if (getrlimit(RLIMIT_CPU, &ours) == 0 && ours.rlim_max != RLIM_INFINITY) {
        cpu_limit.rlim_max = std::min(cpu_limit.rlim_max, ours.rlim_max);
        cpu_limit.rlim_cur = std::min(cpu_limit.rlim_cur, ours.rlim_max);
    }
    rlimit files{};
    const int max_fd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                           ? static_cast<int>(files.rlim_cur)
                           : 65536;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail(fmt::format("cannot make a pipe: {}", std::strerror(errno)));
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_in < 0) {
        const int err = errno;
        close(fds[0]), close(fds[1]);
        return fail(fmt::format("cannot open /dev/null: {}", std::strerror(err)));
    }
    const pid_t pid = fork();
    if (pid == 0)
        become_reader(program_text.c_str(), argv, fds[1], null_in, max_fd, cpu_limit);
    const int err = errno;
    // Here as well as in the child, so that the group is there before this
    // process may signal it; the child's own call may have come first.
    if (pid > 0)
        setpgid(pid, pid);
    close(fds[1]);
    close(null_in);
    if (pid < 0) {
        close(fds[0]);
        return fail(fmt::format("cannot start {}: {}", program_text, std::strerror(err)));
    }
    return Child{pid, fds[0]};
}

// The largest answer a reader may give: the bound mesh and its header.
constexpr std::uint64_t kMaxAnswerBytes =
    64 + 24 * detail::kMaxElements + 12 * detail::kMaxElements;

struct Ended {
    std::string out;
    int status = 0; // as waitpid gives it
    bool timed_out = false;
    bool too_long = false; // the answer outgrew its bound
    bool stopped = false;  // asked to stop by the caller
};

using Clock = std::chrono::steady_clock;

// How long a reader that is asked to end (SIGTERM) has before its group is
// killed; the reader holds nothing that needs more.
constexpr auto kTermGrace = std::chrono::milliseconds(100);
// How often a read looks at the caller's stop request while it waits.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

// True once the child has ended; it is left unreaped, so that its process
// group stays its own until the group is killed.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends the child's group and reaps the child, its status into `status`:
// a child still running is asked to end and killed after the grace; what
// it started is killed in any case.
void end_group(pid_t pid, int &status) {
    if (!has_ended(pid)) {
        kill(-pid, SIGTERM);
        const auto until = Clock::now() + kTermGrace;
        while (!has_ended(pid) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            status = 0;
            break;
        }
}

// What is left in the pipe, read without waiting.
void drain(int fd, std::string &out, bool &too_long) {
    char buffer[1 << 16];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        if (out.size() + static_cast<std::size_t>(got) > kMaxAnswerBytes) {
            too_long = true;
            return;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reads the child's answer to its end and reaps it, ending its group at
// the deadline, when the answer grows past its bound, or on `stop`. The
// answer ends where the pipe closes or, when something the child started
// holds it open, where the child has ended.
Ended finish(const Child &c, int wall_seconds, const std::stop_token &stop) {
    const auto deadline = Clock::now() + std::chrono::seconds(wall_seconds);
    const auto slice = stop.stop_possible() ? kStopPoll : std::chrono::milliseconds(1000);
    Ended e;
    char buffer[1 << 16];
    for (;;) {
        if (stop.stop_requested()) {
            e.stopped = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            e.timed_out = true;
            break;
        }
        pollfd p{c.out, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min(left, slice).count()));
        if (n < 0 && errno != EINTR)
            break;
        if (n == 0 && has_ended(c.pid)) {
            drain(c.out, e.out, e.too_long);
            break;
        }
        if (n <= 0)
            continue;
        const ssize_t got = read(c.out, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (got == 0)
            break;
        if (e.out.size() + static_cast<std::size_t>(got) > kMaxAnswerBytes) {
            e.too_long = true;
            break;
        }
        e.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(c.out);
    // A child that closed its output may still be running; it gets until
    // the deadline to end.
    while (!e.timed_out && !e.too_long && !e.stopped && !has_ended(c.pid)) {
        if (stop.stop_requested())
            e.stopped = true;
        else if (Clock::now() >= deadline)
            e.timed_out = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end_group(c.pid, e.status);
    return e;
}

} // namespace

void set_model_reader(std::filesystem::path program) {
    std::lock_guard lock(g_reader_mutex);
    g_reader = std::move(program);
}

std::optional<std::filesystem::path> model_reader() {
    {
        std::lock_guard lock(g_reader_mutex);
        if (g_reader)
            return g_reader;
    }
    return beside_executable();
}

Result<MeshInUnits> read_with_assimp_in_child(const fs::path &path, const ReaderLimits &limits,
                                              std::stop_token stop) {
    const std::string shown = utf8::replace_invalid(path_text(path));
    const std::optional<fs::path> program = model_reader();
    if (!program || access(program->c_str(), X_OK) != 0)
        return fail(
            fmt::format("{}: the model reader {} is not installed{}", shown, kModelReaderName,
                        program ? " beside the program (" + path_text(*program) + ")" : ""));
    CV_ASSIGN_OR_RETURN(const Child child, start_reader(*program, path, limits));
    const Ended e = finish(child, limits.wall_seconds, stop);
    if (e.stopped)
        return fail(shown + ": " + std::string(kReadCancelled));
    auto stopped = [&](const std::string &why) {
        return fail(fmt::format(
            "{}: the model reader stopped ({}): the file is damaged or too large", shown, why));
    };
    if (e.timed_out)
        return stopped(fmt::format("it took longer than {} s", limits.wall_seconds));
    if (e.too_long)
        return stopped("its answer is larger than any mesh read here");
    const int cpu = std::max(1, limits.cpu_seconds);
    if (WIFSIGNALED(e.status)) {
        const int sig = WTERMSIG(e.status);
        if (sig == SIGXCPU)
            return stopped(fmt::format("over the CPU time limit of {} s", cpu));
        return stopped(signal_name(sig));
    }
    if (WIFEXITED(e.status) && WEXITSTATUS(e.status) == 127)
        return fail(fmt::format("{}: the model reader {} could not be started", shown,
                                path_text(*program)));
    if (WIFEXITED(e.status) && WEXITSTATUS(e.status) == detail::kExitCannotOpen)
        return fail(fmt::format("{}: the model reader cannot open it", shown));
    if (WIFEXITED(e.status) && WEXITSTATUS(e.status) != 0)
        return stopped(fmt::format("exit status {}", WEXITSTATUS(e.status)));
    auto answer = detail::decode_answer(e.out);
    if (!answer.ok())
        return stopped(answer.error());
    if (answer->out_of_memory)
        return stopped(fmt::format("over the memory limit of {} MB", limits.memory_mb));
    return std::move(answer->read);
}

} // namespace cv::mesh::formats
