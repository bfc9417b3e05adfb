#include "app/core/desktop/readme.hpp"

#include <system_error>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"

// The install's documents folder as seen from its programs' folder, set by
// the build from the install directories ("../share/doc/corvane/README.md").
#ifndef CV_README_FROM_BIN
#error "CV_README_FROM_BIN names the README relative to the programs' folder"
#endif

namespace cv::gui {

std::filesystem::path readme::from_editor() { return CV_README_FROM_BIN; }

std::optional<std::filesystem::path> readme::beside(const std::optional<std::filesystem::path> &exe_dir) {
    if (!exe_dir)
        return std::nullopt;
    return (*exe_dir / from_editor()).lexically_normal();
}

void App::open_readme() {
    const std::optional<Path> path = readme::beside(platform.exe_dir());
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        status = i18n::tr("status-no-readme", {{"path", (path ? *path : readme::from_editor()).string()}});
        return;
    }
    platform.open_url(path->string());
    status = i18n::tr("status-readme", {{"path", path->string()}});
}

} // namespace cv::gui
