// Whatever the dialog program prints is refused or read as files that are
// absolute and UTF-8: one file is the whole output less its final line
// end (LF or CR LF), and of several none holds a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/desktop/desktop.hpp"
#include "cv/base/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string out(reinterpret_cast<const char *>(data), size);
    for (bool multiple : {false, true}) {
        auto files = cv::gui::desktop::zenity_files(cv::gui::desktop::RunResult{0, out}, "zenity",
                                                    multiple);
        if (!files.ok())
            continue;
        if (!multiple && files->size() > 1)
            std::abort();
        for (const cv::gui::Path &p : *files) {
            const std::string s = p.string();
            if (!p.is_absolute() || !cv::utf8::valid(s))
                std::abort();
            if (multiple && s.find('\n') != std::string::npos)
                std::abort();
            if (!multiple && s != out && s + "\n" != out && s + "\r\n" != out)
                std::abort();
        }
    }
    return 0;
}
