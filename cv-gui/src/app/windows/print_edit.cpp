#include "app/windows/print_edit.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/inspector/panel_support.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui {

namespace {

// What is printed: the plan without its hidden layers.
template <class F> auto on_printed_layout(const App &app, F &&make) {
    const std::optional<Layout> shown = without_hidden_layers(app.layout());
    return make(shown ? *shown : app.layout());
}

std::string file_stem(const App &app) {
    return app.layout().name;
}

} // namespace

edit::PrintOptions fresh_print_options(bool one_to_one) {
    edit::PrintOptions o;
    if (one_to_one)
        o.mode = edit::PrintOneToOne{};
    return o;
}

const PrintPageCache &print_pages(App &app) {
    PrintPageCache &c = app.print_pages_cache;
    if (!app.print_options) {
        c = PrintPageCache{};
        return c;
    }
    const bool fresh = c.revision == app.layout_revision && c.options == *app.print_options &&
                       (!c.pages.empty() || c.error);
    if (fresh)
        return c;
    c.revision = app.layout_revision;
    c.options = *app.print_options;
    auto made = on_printed_layout(
        app, [&c](const Layout &l) { return edit::print::pages(l, c.options); });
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
    return static_cast<std::size_t>(
        std::count_if(pages.begin(), pages.end(), [&o](const edit::PrintPage &p) {
            if (o.skip_empty && p.empty)
                return false;
            return std::find(o.left_out.begin(), o.left_out.end(),
                             edit::PageCell{p.column, p.row}) == o.left_out.end();
        }));
}

bool print_takes_click(const App &app) {
    return app.print_options && !app.run_mode &&
           (app.print_picking.pages || app.print_picking.focused_at_press);
}

std::vector<std::string> left_out_with_track(const edit::PrintOptions &o,
                                             const std::vector<edit::PrintPage> &pages) {
    std::vector<std::string> out;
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
        const bool inside = std::min(p.x0, p.x1) <= at.x && at.x <= std::max(p.x0, p.x1) &&
                            std::min(p.y0, p.y1) <= at.y && at.y <= std::max(p.y0, p.y1);
        if (!inside)
            continue;
        const edit::PageCell key{p.column, p.row};
        if (std::find(o.left_out.begin(), o.left_out.end(), key) == o.left_out.end())
            o.left_out.push_back(key);
        else
            std::erase(o.left_out, key);
        changed = true;
    }
    return changed;
}

void print_pages_pdf(App &app) {
    if (!app.print_options)
        return;
    edit::PrintOptions o = *app.print_options;
    o.title = app.layout().name;
    app.save_output(
        on_printed_layout(app, [&o](const Layout &l) { return edit::print::pages_pdf(l, o); }),
        file_stem(app), "pdf");
}

void print_copy_shop_sheet(App &app) {
    app.save_output(on_printed_layout(app,
                                      [](const Layout &l) {
                                          edit::Paper sheet = edit::Paper::sheet(0, 0);
                                          return edit::print::plan_pdf(l, sheet, true);
                                      }),
                    file_stem(app) + "-1-1", "pdf");
}

void print_plan_png(App &app) {
    app.save_output(on_printed_layout(
                        app, [](const Layout &l) { return edit::print::plan_png(l, 1.0f, true); }),
                    file_stem(app), "png");
}

void print_plan_svg(App &app) {
    app.save_output(on_printed_layout(app,
                                      [](const Layout &l) {
                                          edit::PlanSvgOptions svg;
                                          svg.part_labels = true;
                                          return Result<std::string>(edit::plan_svg(l, svg));
                                      }),
                    file_stem(app), "svg");
}

void App::open_print(bool one_to_one) {
    print_options = fresh_print_options(one_to_one);
    print_picking = {};
}

void App::close_print() {
    print_options.reset();
    print_picking = {};
}

void App::save_output(const Result<std::string> &made, std::string_view name,
                      std::string_view extension) {
    if (!made.ok()) {
        status = made.error();
        return;
    }
    const std::string ext(extension);
    FileDialog d{
        i18n::tr("print-title"), {{ext, {ext}}}, Path(proposed_file_name(name, extension))};
    choose_save_file(d, [this, bytes = *made, ext](const Path &target) {
        if (Status written = write_atomic(target, bytes); !written.ok()) {
            status = written.error();
            return;
        }
        status = i18n::tr("status-saved", {{"path", target.string()}});
        if (ext != "pdf")
            return;
        // Reaped by the frame once it ends; one that cannot start leaves the
        // file written and says nothing.
        if (Result<ProcessId> p = platform.spawn({"xdg-open", target.string()}); p.ok())
            output_openers.push_back(*p);
    });
}

} // namespace cv::gui
