#pragma once
// What the status bar counts and which links it may follow.

#include <cstddef>
#include <span>
#include <string_view>

#include "cv/layout/issue.hpp"

namespace cv::gui {

class App;

// The status colours of a theme, 0-255 each.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};
struct StatusColours {
    Rgb accent; // links
    Rgb green;  // complete, passed, shared
    Rgb amber;  // warnings
    Rgb red;    // errors
    Rgb gray;   // notes and hints
};
StatusColours status_colours(bool dark);

// The findings the problems count shows: the errors and warnings among the
// plan's problems (`edit::is_problem`: the open ends are counted on their
// own). Hints are not counted.
struct ProblemCount {
    std::size_t errors = 0, warnings = 0;
    std::size_t total() const { return errors + warnings; }
};
ProblemCount count_problems(std::span<const Issue> issues);

// Whether the update notice's link may be opened: an https address on the
// host of the address the update check asked (`base`).
bool update_link_allowed(std::string_view url, std::string_view base);

// The notices at the left of the status bar (and above the start page's
// cards), each gone at its dismiss button; the restore offer's discards
// the kept changes it offered (`App::discard_restore_offer`).
void dismiss_update(App &ed);
void dismiss_file_error(App &ed);
void dismiss_restore_offer(App &ed);

} // namespace cv::gui
