#pragma once
// A shell script run by another user account of this computer, for tests
// of what a client of such an account may do to the user's programs. Only
// root may change its user here: the callers skip without it.

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace cv::test {

// The account the script runs as (nobody's).
inline constexpr long kOtherAccount = 65534;

// The wait status of `/bin/bash -c script` run as kOtherAccount, or -1
// when no child could be made. `while_running` is called over and over
// until the script ends (the frames of a program under test that runs in
// this process); without it the call waits.
inline int run_as_other_account(const std::string &script, const std::function<void()> &while_running = {}) {
    const char *argv[] = {"/bin/bash", "-c", script.c_str(), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Only system calls between the fork and the program: the kernel's
        // own, for this one thread.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, kOtherAccount, kOtherAccount, kOtherAccount) != 0 ||
            ::syscall(SYS_setresuid, kOtherAccount, kOtherAccount, kOtherAccount) != 0)
            ::_exit(2);
        ::execv(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    int status = 0;
    if (!while_running)
        return ::waitpid(child, &status, 0) == child ? status : -1;
    while (::waitpid(child, &status, WNOHANG) != child) {
        while_running();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// A relay run by kOtherAccount: it listens on a loopback port of its own
// and joins the one connection it takes there to the server on `port`, so
// that a test's own line client on `port()` is a client of that account to
// the server. Lives until the relayed connection ends both ways, or two
// minutes when no client came.
class OtherAccountRelay {
  public:
    // `dir`: a folder the other account may write into (its port goes there).
    OtherAccountRelay(std::uint16_t port, const std::filesystem::path &dir)
        : file_(dir / "relay-port.txt") {
        const std::string script = "exec /usr/bin/python3 -c '\n"
                                   "import socket, threading\n"
                                   "srv = socket.socket()\n"
                                   "srv.bind((\"127.0.0.1\", 0))\n"
                                   "srv.listen(1)\n"
                                   "srv.settimeout(120)\n"
                                   "open(\"" +
                                   file_.string() +
                                   ".part\", \"w\").write(str(srv.getsockname()[1]))\n"
                                   "import os\n"
                                   "os.rename(\"" +
                                   file_.string() + ".part\", \"" + file_.string() +
                                   "\")\n"
                                   "mine, _ = srv.accept()\n"
                                   "mine.settimeout(None)\n"
                                   "server = socket.create_connection((\"127.0.0.1\", " +
                                   std::to_string(port) +
                                   "))\n"
                                   "def pump(a, b):\n"
                                   "    try:\n"
                                   "        while True:\n"
                                   "            d = a.recv(1 << 16)\n"
                                   "            if not d:\n"
                                   "                break\n"
                                   "            b.sendall(d)\n"
                                   "        b.shutdown(socket.SHUT_WR)\n"
                                   "    except OSError:\n"
                                   "        a.close()\n"
                                   "        b.close()\n"
                                   "t = threading.Thread(target=pump, args=(mine, server))\n"
                                   "t.start()\n"
                                   "pump(server, mine)\n"
                                   "t.join()\n"
                                   "'\n";
        thread_ = std::thread([this, script] { status_ = run_as_other_account(script); });
    }
    ~OtherAccountRelay() { thread_.join(); }
    OtherAccountRelay(const OtherAccountRelay &) = delete;
    OtherAccountRelay &operator=(const OtherAccountRelay &) = delete;

    // The relay's port once it listens; 0 when it did not come within `wait`.
    std::uint16_t port(std::chrono::milliseconds wait = std::chrono::seconds(20)) const {
        for (const auto until = std::chrono::steady_clock::now() + wait;
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            std::ifstream in(file_);
            unsigned p = 0;
            if (in >> p)
                return static_cast<std::uint16_t>(p);
        }
        return 0;
    }

  private:
    std::filesystem::path file_;
    std::thread thread_;
    int status_ = -1;
};

} // namespace cv::test
