// Building the library from folders of the user's files. The input is a
// few files, each "<path>\n<content>" and separated by a line "=====":
// the path (letters, digits, ".", "-", "_" and "/") is taken inside a
// fresh temporary folder holding the extra directory and the packs. The
// build must finish with the built-in systems at least, whatever the files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "cv/tracklib/library.hpp"

namespace fs = std::filesystem;

namespace {

bool safe_path(std::string_view p) {
    if (p.empty() || p.size() > 80 || p.front() == '/' || p.find("..") != std::string_view::npos)
        return false;
    for (char c : p)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_' || c == '/'))
            return false;
    return true;
}

const std::vector<cv::tracklib::SystemFile> &builtin() {
    static const auto files = cv::tracklib::Library::parse_builtin();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char *>(data), size);
    static const fs::path root = [] {
        char tmpl[] = "/tmp/cv-fuzz-library-XXXXXX";
        return fs::path(::mkdtemp(tmpl));
    }();
    std::error_code ec;
    fs::remove_all(root / "u", ec);
    fs::create_directories(root / "u" / "extra");
    fs::create_directories(root / "u" / "config" / "packs");
    std::size_t files = 0;
    while (!in.empty() && files < 8) {
        std::size_t end = in.find("\n=====\n");
        std::string_view chunk = in.substr(0, end);
        in = end == std::string_view::npos ? std::string_view() : in.substr(end + 7);
        std::size_t nl = chunk.find('\n');
        if (nl == std::string_view::npos)
            continue;
        std::string_view path = chunk.substr(0, nl);
        if (!safe_path(path))
            continue;
        fs::path p = root / "u" / fs::path(std::string(path));
        fs::create_directories(p.parent_path(), ec);
        std::ofstream(p, std::ios::binary) << chunk.substr(nl + 1);
        ++files;
    }
    auto [lib, msgs] = cv::tracklib::Library::build_from(builtin(), root / "u" / "extra",
                                                         root / "u" / "config");
    if (lib.systems().size() < builtin().size())
        std::abort(); // the build never loses the built-in systems
    return 0;
}
