/*
 * Changes an environment variable of the whole process on construction and puts its earlier state
 * back on destruction, so objects alive together must end in the reverse order of their making.
 */
#pragma once
// A test's own configuration folder: CV_CONFIG_DIR points at a fresh
// temporary folder for the test's life, and is restored afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace cv::test {

class TempConfig {
public:
    TempConfig() {
        static int n = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("cv-test-config-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        // A folder of this name can remain from an ended process whose id has come round again.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The value is copied before `setenv`, which may invalidate the pointer that `getenv`
        // returned.
        if (const char *old = std::getenv("CV_CONFIG_DIR"))
            old_ = old;
        ::setenv("CV_CONFIG_DIR", dir_.c_str(), 1);
    }
    ~TempConfig() {
        if (old_)
            ::setenv("CV_CONFIG_DIR", old_->c_str(), 1);
        else
            ::unsetenv("CV_CONFIG_DIR");
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempConfig(const TempConfig &) = delete;
    TempConfig &operator=(const TempConfig &) = delete;

    const std::filesystem::path &dir() const { return dir_; }

    void write(const std::filesystem::path &rel, std::string_view text) const {
        std::filesystem::path p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    std::filesystem::path dir_;
    std::optional<std::string> old_;
};

} // namespace cv::test
