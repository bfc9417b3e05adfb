#pragma once
// The processes of a process group as /proc lists them, for tests that
// start programs which must not outlive what started them. Processes that
// have ended and wait to be reaped (zombies) are not counted: they run
// nothing and hold nothing but their entry.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

// The ids of the running processes whose group is `group`.
inline std::vector<long> processes_in_group(long group) {
    std::vector<long> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (comm) state ppid pgrp ...": the name may hold spaces and
        // parentheses, so the fields are counted from its last ")".
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != "Z")
            out.push_back(std::stol(name));
    }
    return out;
}

// Waits until no process of `group` runs; false when some still ran at
// the deadline.
inline bool group_ends(long group, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!processes_in_group(group).empty()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace cv::test
