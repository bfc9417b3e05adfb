#pragma once
// The print window's decisions: the options its menu items open it with,
// the page grid the window counts and the canvas draws (made once per plan
// revision and options), the pages a click on the plan leaves out, and the
// four drawings it writes through `save_output`, made and written off
// the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/desktop/platform.hpp"
#include "app/core/job.hpp"
#include "cv/edit/print.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

using PrintOptions = edit::PrintOptions;

class Editor;
struct WindowsJobs;
struct WindowsState;

// The options of a freshly opened window: one page (or 1:1), A4
// landscape, empty pages skipped, part numbers on, nothing left out,
// margin and overlap 10 mm, 1:n at 1:10.
edit::PrintOptions fresh_print_options(bool one_to_one);

// The grid of the options it was made for, on the layout without its
// hidden layers, or the printing's refusal of a grid too large to make;
// with what the window says of it, worked out with it: the pages that
// will print, and the labels of the pages left out that show track.
struct PrintPageCache {
    std::uint64_t revision = 0;
    edit::PrintOptions options;
    std::vector<edit::PrintPage> pages;
    std::optional<std::string> error;
    std::size_t printed = 0;
    std::vector<std::string> lost;
    bool operator==(const PrintPageCache &) const = default;
};

// Which clicks on the plan the page grid takes. A click on the plan moves
// the focus away from the window, so the focus is read as it was when the
// button went down.
struct PrintPicking {
    bool pages = false;            // the window's "Pick pages on the plan"
    bool focused = false;          // the window had the focus in its last frame
    bool focused_at_press = false; // it had it when the button last went down on the plan
    bool operator==(const PrintPicking &) const = default;
};

// Whether this frame's click on the plan goes to the page grid rather than
// to the tools: in edit mode only, while the window picks pages or had the
// focus when the click began.
bool print_takes_click(const Editor &ed);

// The labels of the pages left out by a click that still show part of the
// plan, in grid order: what the PDF loses.
std::vector<std::string> left_out_with_track(const edit::PrintOptions &o,
                                             const std::vector<edit::PrintPage> &pages);

// The open options' grid, made anew only when the plan's revision or the
// options changed since the last call (a click that leaves a page out
// changes them). Empty without options.
const PrintPageCache &print_pages(Editor &ed);
// The pages that will print: not left out, and not empty while empty
// pages are skipped.
std::size_t printed_page_count(const edit::PrintOptions &o,
                               const std::vector<edit::PrintPage> &pages);

// A click at `at` (plan mm) on the grid: every page holding it (corners
// included) is left out, or taken back when it was. Nothing in the
// one-page mode. True when a page changed.
bool toggle_print_pages(edit::PrintOptions &o, const std::vector<edit::PrintPage> &pages, Vec2 at);

// A drawing under way: made on a thread of its own from a copy of the
// printed plan, then, once the save dialog named the file, written on
// another. The window shows which step runs and for how long; Cancel drops
// the making.
struct PrintJob {
    std::string name, extension; // the proposed file's name and extension
    Instant started{};
    std::unique_ptr<Job<Result<std::string>>> making;
    std::optional<Path> target; // while it is written
    std::unique_ptr<Job<Status>> writing;
};

// Hands on the step that ended: a drawing made goes to the save dialog
// (its failure to the status line), a write ends as `save_output`
// says. Once a frame.
void poll_print_job(Editor &ed);
// Until no drawing is made or written: for callers without a frame loop.
void finish_print_job(Editor &ed);
// "Drawing the PDF… 3 s" or "Writing plan.pdf…".
std::string print_job_text(const PrintJob &job, Instant now);

// The window's buttons, each on the layout without hidden layers.
void print_pages_pdf(Editor &ed);
void print_copy_shop_sheet(Editor &ed);
void print_plan_png(Editor &ed);
void print_plan_svg(Editor &ed);

// The window opened afresh, replacing any options it had.
void open_print(Editor &ed, bool one_to_one);
// The window closed: no options, the canvas shows no pages.
void close_print(WindowsState &windows, WindowsJobs &jobs);
// A drawing `make` returns of the layout without its hidden layers, on a
// copy and a thread of its own (`print_job`); a drawing that was made (else
// its message goes to the status line) is written where the save dialog
// says, proposed as `name`.`extension`, on a thread too; then "Saved
// {path}" or the system's error on the status line. A PDF is then shown
// with the desktop's viewer (a failure to start it is ignored). Nothing
// while another drawing is under way.
void save_output(Editor &ed, std::function<Result<std::string>(const Layout &)> make,
                 std::string_view name, std::string_view extension);

} // namespace cv::gui
