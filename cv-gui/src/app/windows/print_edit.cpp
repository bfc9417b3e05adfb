/*
 * Works out the pages of a print, lets clicks leave pages out, and produces the PDF, PNG and SVG
 * files without holding up the frame. An output passes through two jobs: save_output starts the
 * drawing, poll_print_job takes it and asks for a file, the answer starts the writing, and a later
 * poll reports the end. Both stages share the one print_job slot, which is empty while the file
 * dialog waits. Closing the window drops a drawing but lets a writing finish.
 */
#include "app/windows/print_edit.hpp"

#include <algorithm>
#include <chrono>

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/windows/window_id.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui {

namespace {

// What is printed: the plan without its hidden layers.
template <class F> auto on_printed_layout(const Editor &ed, F &&make) {
    // When no reduced plan is given the layout itself is used, without a copy. The reduced plan
    // lives only until make returns, so the result must not refer to it.
    const std::optional<Layout> shown = without_hidden_layers(ed.layout());
    return make(shown ? *shown : ed.layout());
}

std::string file_stem(const Editor &ed) {
    return ed.layout().name;
}

} // namespace

edit::PrintOptions fresh_print_options(bool one_to_one) {
    edit::PrintOptions o;
    if (one_to_one)
        o.mode = edit::PrintOneToOne{};
    return o;
}

// The pages are made again only when the plan's revision or the options change, so this may be
// called every frame. The reference is to the cache itself: a later call can replace what it
// holds.
const PrintPageCache &print_pages(Editor &ed) {
    PrintPageCache &c = ed.windows_state().print_pages_cache;
    // Without options the cache is emptied, so pages of a closed window do not linger.
    if (!ed.windows_state().print_options) {
        c = PrintPageCache{};
        return c;
    }
    // Matching revision and options are not enough, as an untouched cache could match by chance;
    // pages or an error prove that a result was stored.
    const bool fresh = c.revision == ed.core_state().layout_revision &&
                       c.options == *ed.windows_state().print_options &&
                       (!c.pages.empty() || c.error);
    if (fresh)
        return c;
    c.revision = ed.core_state().layout_revision;
    c.options = *ed.windows_state().print_options;
    auto made = on_printed_layout(
        ed, [&c](const Layout &l) { return edit::print::pages(l, c.options); });
    // Both are cleared before one is set, so an old error never stands beside new pages, nor old
    // pages beside a new error.
    c.pages.clear();
    c.error.reset();
    if (made.ok())
        c.pages = std::move(*made);
    else
        c.error = made.error();
    return c;
}

std::size_t printed_page_count(const edit::PrintOptions &o,
                               const std::vector<edit::PrintPage> &pages) {
    // An empty page that is also left out is subtracted once. With 12 pages, 4 of them empty and
    // skipped, and 1 of the others left out, 7 are printed.
    return static_cast<std::size_t>(
        std::count_if(pages.begin(), pages.end(), [&o](const edit::PrintPage &p) {
            if (o.skip_empty && p.empty)
                return false;
            return std::find(o.left_out.begin(), o.left_out.end(),
                             edit::PageCell{p.column, p.row}) == o.left_out.end();
        }));
}

bool print_takes_click(const Editor &ed) {
    // Without options there are no pages to pick, and in run mode clicks are not taken for them.
    return ed.windows_state().print_options && !ed.run_state().run_mode &&
           (ed.windows_state().print_picking.pages ||
            ed.windows_state().print_picking.focused_at_press);
}

std::vector<std::string> left_out_with_track(const edit::PrintOptions &o,
                                             const std::vector<edit::PrintPage> &pages) {
    std::vector<std::string> out;
    // Fitted to the paper, no page can be left out (toggle_print_pages refuses there too), so
    // cells remembered from another mode raise no warning.
    if (std::holds_alternative<edit::PrintFit>(o.mode))
        return out;
    for (const edit::PrintPage &p : pages)
        if (!p.empty && std::find(o.left_out.begin(), o.left_out.end(),
                                  edit::PageCell{p.column, p.row}) != o.left_out.end())
            out.push_back(p.label);
    return out;
}

bool toggle_print_pages(edit::PrintOptions &o, const std::vector<edit::PrintPage> &pages, Vec2 at) {
    if (std::holds_alternative<edit::PrintFit>(o.mode))
        return false;
    bool changed = false;
    for (const edit::PrintPage &p : pages) {
        // A page's corners may come in either order, hence min and max. The edges count as inside,
        // so a click on a border shared by two pages, or where pages overlap, toggles each of
        // them.
        const bool inside = std::min(p.x0, p.x1) <= at.x && at.x <= std::max(p.x0, p.x1) &&
                            std::min(p.y0, p.y1) <= at.y && at.y <= std::max(p.y0, p.y1);
        if (!inside)
            continue;
        const edit::PageCell key{p.column, p.row};
        // Pages are remembered by column and row, not by index, and a second click on the same
        // page takes its cell out again.
        if (std::find(o.left_out.begin(), o.left_out.end(), key) == o.left_out.end())
            o.left_out.push_back(key);
        else
            std::erase(o.left_out, key);
        changed = true;
    }
    return changed;
}

void print_pages_pdf(Editor &ed) {
    if (!ed.windows_state().print_options)
        return;
    // Title and key label go into a copy: the window's own options stay equal to the cached ones,
    // so the pages are not made again. The text is also looked up here, before the work moves to
    // the job's thread.
    edit::PrintOptions o = *ed.windows_state().print_options;
    o.title = ed.layout().name;
    o.key_label = i18n::tr("print-key-label");
    save_output(
        ed, [o](const Layout &l) { return edit::print::pages_pdf(l, o); }, file_stem(ed),
        "pdf");
}

void print_copy_shop_sheet(Editor &ed) {
    save_output(
        ed,
        [](const Layout &l) {
            edit::Paper sheet = edit::Paper::sheet(0, 0);
            return edit::print::plan_pdf(l, sheet, true);
        },
        file_stem(ed) + "-1-1", "pdf");
}

void print_plan_png(Editor &ed) {
    save_output(
        ed, [](const Layout &l) { return edit::print::plan_png(l, 1.0f, true); },
        file_stem(ed), "png");
}

void print_plan_svg(Editor &ed) {
    save_output(
        ed,
        [](const Layout &l) {
            edit::PlanSvgOptions svg;
            svg.part_labels = true;
            // Wrapped in a Result only to fit the function type save_output takes.
            return Result<std::string>(edit::plan_svg(l, svg));
        },
        file_stem(ed), "svg");
}

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change, "pdf" to "PDF"; other bytes pass through as they are.
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The made drawing written to `target` on a thread, `bytes` let go there.
void start_writing(Editor &ed, const Path &target, std::shared_ptr<std::string> bytes,
                   std::string extension) {
    PrintJob job;
    job.extension = std::move(extension);
    job.started = ed.desktop().now();
    // A set target is also how print_job_text tells writing from drawing.
    job.target = target;
    job.writing = std::make_unique<Job<Status>>(
        "writing " + target.string(),
        [target, bytes = std::move(bytes)]() mutable {
            Status written = write_atomic(target, *bytes);
            bytes.reset();
            // The wake at the end makes the frame run again, so that poll_print_job sees the
            // finished job even when no input arrives.
            return written;
        },
        [&platform = ed.desktop()] { platform.wake(); });
    ed.windows_jobs().print_job = std::move(job);
}

} // namespace

void poll_print_job(Editor &ed) {
    if (!ed.windows_jobs().print_job)
        return;
    PrintJob &job = *ed.windows_jobs().print_job;
    if (job.making) {
        std::optional<Result<std::string>> made = job.making->take();
        if (!made)
            return;
        // Copied out first, because job refers into the slot that the next line empties.
        const std::string name = job.name, ext = job.extension;
        // Emptied before the dialog opens: a dialog that answers at once puts the writing job
        // here, and a cancelled one leaves the slot free for the next output.
        ed.windows_jobs().print_job.reset();
        if (!made->ok()) {
            ed.core_state().status = made->error();
            return;
        }
        // Shared, so that the dialog's callback and the writing job hold the same bytes; copying
        // the callback does not copy the drawing.
        auto bytes = std::make_shared<std::string>(std::move(**made));
        FileDialog d{
            i18n::tr("print-title"), {{ext, {ext}}}, Path(proposed_file_name(name, ext))};
        ed.choose_save_file(d, [&ed, bytes, ext](const Path &target) {
            start_writing(ed, target, bytes, ext);
        });
        // The reference job is no longer valid here, and the slot may already hold the writing
        // job, so nothing below may run.
        return;
    }
    if (!job.writing)
        return;
    std::optional<Status> written = job.writing->take();
    if (!written)
        return;
    // Target and extension are needed for the message and the viewer after the slot is emptied, so
    // they are copied before it.
    const Path target = *job.target;
    const std::string ext = job.extension;
    ed.windows_jobs().print_job.reset();
    if (!written->ok()) {
        ed.core_state().status = written->error();
        return;
    }
    ed.core_state().status = i18n::tr("status-saved", {{"path", target.string()}});
    if (ext != "pdf")
        return;
    // Reaped by the frame once it ends; one that cannot start leaves the
    // file written and says nothing.
    if (Result<ProcessId> p = ed.desktop().spawn({"xdg-open", target.string()}); p.ok())
        ed.windows_state().output_openers.push_back(*p);
}

void finish_print_job(Editor &ed) {
    // Two rounds when the dialog answers within the poll, one for the drawing and one for the
    // writing. If it is cancelled or answers later, the slot is empty after the first and the loop
    // ends.
    while (ed.windows_jobs().print_job) {
        if (ed.windows_jobs().print_job->making)
            ed.windows_jobs().print_job->making->wait();
        else if (ed.windows_jobs().print_job->writing)
            ed.windows_jobs().print_job->writing->wait();
        poll_print_job(ed);
    }
}

std::string print_job_text(const PrintJob &job, Instant now) {
    if (job.target)
        return i18n::tr("print-writing", {{"name", job.target->filename().string()}});
    // Whole seconds, cut off and not rounded: after 3.9 s the text says 3.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - job.started).count();
    return i18n::tr("print-making",
                    {{"kind", upper(job.extension)}, {"seconds", static_cast<std::int64_t>(seconds)}});
}

void open_print(Editor &ed, bool one_to_one) {
    open_window(ed, WindowId::Print);
    // Set after the window is opened, so these options replace whatever was there; otherwise the
    // options are left alone.
    if (one_to_one)
        ed.windows_state().print_options = fresh_print_options(true);
}

void close_print(WindowsState &windows, WindowsJobs &jobs) {
    // With the options gone, print_takes_click turns false and the next print_pages empties its
    // cache.
    windows.print_options.reset();
    windows.print_picking = {};
    // A drawing not made yet goes with its window; one being written ends.
    if (jobs.print_job && jobs.print_job->making)
        jobs.print_job.reset();
}

void save_output(Editor &ed, std::function<Result<std::string>(const Layout &)> make,
                 std::string_view name, std::string_view extension) {
    std::optional<PrintJob> &print_job = ed.windows_jobs().print_job;
    // One at a time: the window offers no output while one is under way.
    if (print_job)
        return;
    std::optional<Layout> shown = without_hidden_layers(ed.layout());
    // The job gets a plan of its own, so the user can go on editing while it draws; the file shows
    // the plan as it was at the click.
    Layout plan = shown ? std::move(*shown) : ed.layout();
    PrintJob job;
    // The name is fixed here as well, so renaming the layout during the drawing does not change
    // the file name proposed.
    job.name = std::string(name);
    job.extension = std::string(extension);
    job.started = ed.desktop().now();
    job.making = std::make_unique<Job<Result<std::string>>>(
        "drawing the " + job.extension,
        [make = std::move(make), plan = std::move(plan)] { return make(plan); },
        [&platform = ed.desktop()] { platform.wake(); });
    print_job = std::move(job);
}

} // namespace cv::gui
