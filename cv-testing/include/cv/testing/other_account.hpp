#pragma once
// A shell script run by another user account of this computer, for tests
// of what a client of such an account may do to the user's programs. Only
// root may change its user here: the callers skip without it.

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

} // namespace cv::test
