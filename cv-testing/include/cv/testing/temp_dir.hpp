#pragma once
// A fresh folder of a test's own under the system's temporary folder,
// removed with everything in it when the test is done.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace cv::test {

class TempDir {
public:
    // `prefix` begins the folder's name, so that a folder left behind by a
    // crash tells which tests made it.
    explicit TempDir(std::string_view prefix = "cv-test")
        : TempDir(prefix, std::filesystem::temp_directory_path()) {}
    // The same in `parent` (a tmpfs, a disk's folder) instead.
    TempDir(std::string_view prefix, const std::filesystem::path &parent) {
        std::string tmpl = (parent / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort(); // no test can run without its folder
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace cv::test
