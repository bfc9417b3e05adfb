/*
 * Draws the print options as immediate-mode rows and lays the resulting page grid over the plan.
 * Both halves work on the optional `print_options` in the windows state and do nothing while it is
 * empty. The rows write the options in place, then `print_pages` supplies the matching page cache,
 * from which the window takes its count, error and lost labels. The canvas functions read the same
 * cache for frames and clicks, so the grid and the window agree.
 */
#include "ui/windows/print_ui.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace print_ui {

namespace {

void scale_row(edit::PrintOptions &o) {
    ui::text("print-scale", i18n::tr("print-scale"));
    ImGui::SameLine();
    // Each choice is given the width of its own text, which leaves room for the next one on the
    // same line.
    if (ui::selectable(i18n::tr("print-fit"), "print-fit",
                       std::holds_alternative<edit::PrintFit>(o.mode), {},
                       ImVec2(ImGui::CalcTextSize(i18n::tr("print-fit").c_str()).x, 0)))
        o.mode = edit::PrintFit{};
    ImGui::SameLine();
    // Going back to 1:n restores the ratio last used: 1:50, then fit, then 1:n gives 1:50 again.
    if (ui::selectable("1:n", "print-ratio", std::holds_alternative<edit::PrintRatio>(o.mode), {},
                       ImVec2(ImGui::CalcTextSize("1:n").x, 0)))
        o.mode = edit::PrintRatio{o.last_ratio};
    ImGui::SameLine();
    if (ui::selectable("1:1", "print-1to1", std::holds_alternative<edit::PrintOneToOne>(o.mode), {},
                       ImVec2(ImGui::CalcTextSize("1:1").x, 0)))
        o.mode = edit::PrintOneToOne{};
    // Looked up after the choices above, so the field appears in the very frame in which 1:n is
    // picked.
    if (auto *r = std::get_if<edit::PrintRatio>(&o.mode)) {
        ImGui::TextUnformatted("1:");
        ImGui::SameLine(0, 0);
        (void)ui::number_field("print-ratio-n", r->n, 1, 200, 1.0f, ui::format_ratio);
        // Clamped again after the field, so neither the mode nor `last_ratio` keeps a value
        // outside 1 to 200: 250 becomes 200.
        r->n = std::clamp(r->n, 1.0, 200.0);
        o.last_ratio = r->n;
    }
}

void paper_row(edit::PrintOptions &o) {
    ui::text("print-paper", i18n::tr("print-paper"));
    for (edit::Paper::Size size :
         {edit::Paper::Size::A4, edit::Paper::Size::A3, edit::Paper::Size::Letter}) {
        // The whole paper value is compared and assigned, so picking a size replaces everything
        // `o.paper` held.
        const edit::Paper paper{size};
        const std::string text = paper.label();
        ImGui::SameLine();
        if (ui::selectable(text, "print-paper-" + text, o.paper == paper, {},
                           ImVec2(ImGui::CalcTextSize(text.c_str()).x, 0)))
            o.paper = paper;
    }
    ImGui::SameLine();
    (void)ui::checkbox(i18n::tr("print-landscape"), "print-landscape", o.landscape);
}

// While a drawing is made or written: what runs and for how long, and
// Cancel while it is made.
void job_row(Editor &ed) {
    // Needs a job to be present; `output_row` checks that before it calls here.
    const PrintJob &job = *ed.windows_jobs().print_job;
    ImGui::AlignTextToFramePadding();
    ui::text("print-job", print_job_text(job, ed.desktop().now()));
    if (!job.making)
        return;
    ImGui::SameLine();
    // The reset destroys what `job` refers to, so nothing may read `job` after this.
    if (ui::button(i18n::tr("act-cancel"), "print-cancel"))
        ed.windows_jobs().print_job.reset();
}

// The buttons of the last row, wrapping when the window is narrow.
void output_row(Editor &ed) {
    // A running job takes the place of the buttons, so no second output can be started from here
    // meanwhile.
    if (ed.windows_jobs().print_job) {
        job_row(ed);
        return;
    }
    struct Output {
        const char *key;
        // May be null; the button then gets an empty tip.
        const char *tip;
        void (*write)(Editor &);
    };
    static constexpr std::array<Output, 4> outputs{{
        {"print-pdf", nullptr, print_pages_pdf},
        {"print-copy-shop", "print-copy-shop-tip", print_copy_shop_sheet},
        {"print-png", nullptr, print_plan_png},
        {"print-svg", nullptr, print_plan_svg},
    }};
    // The right edge in screen coordinates, to compare with the cursor's screen position below.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output &out = outputs[i];
        const std::string text = i18n::tr(out.key);
        if (i > 0) {
            const float width =
                ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
            // The cursor is first put beside the last button to see where this one would end. With
            // the edge at 400, a button 90 wide starting at 330 would reach 420, so it moves to a
            // new line.
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + width > right)
                ImGui::NewLine();
        }
        if (ui::button(text, out.key, out.tip ? i18n::tr(out.tip) : std::string()))
            out.write(ed);
    }
}

} // namespace

void body(Editor &ed) {
    if (!ed.windows_state().print_options)
        return;
    edit::PrintOptions &o = *ed.windows_state().print_options;
    // Taken anew each frame, so renaming the layout changes the printed title while the window is
    // open.
    o.title = ed.layout().name;
    scale_row(o);
    paper_row(o);
    (void)ui::checkbox(i18n::tr("print-part-numbers"), "print-part-numbers", o.part_numbers);
    (void)ui::checkbox(i18n::tr("print-skip-empty"), "print-skip-empty", o.skip_empty);

    // Asked for after the rows above have written their changes, so the count and errors belong to
    // the options as they now stand.
    const PrintPageCache &pages = print_pages(ed);
    const ImVec4 weak = style::theme(ui::context().dark).weak_text;
    if (pages.error) {
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).error);
        ui::text_wrapped("print-pages", *pages.error);
        ImGui::PopStyleColor();
    } else {
        // The semibold font may be missing; push and pop test the same pointer so that they stay
        // paired.
        ImFont *strong = ui::context().fonts.semibold;
        if (strong)
            ImGui::PushFont(strong);
        ui::text("print-pages", i18n::tr("print-pages", {{"n", pages.printed}}));
        if (strong)
            ImGui::PopFont();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, weak);
    ui::text_wrapped("print-grid-hint", i18n::tr("print-grid-hint"));
    ImGui::PopStyleColor();
    (void)ui::checkbox(i18n::tr("print-pick-pages"), "print-pick-pages",
                       ed.windows_state().print_picking.pages,
                       i18n::tr("print-pick-pages-tip"));
    // Labels are joined with commas, none before the first: two labels A and B read "A, B".
    if (const std::vector<std::string> &lost = pages.lost; !lost.empty()) {
        std::string list;
        for (const std::string &label : lost)
            list += (list.empty() ? "" : ", ") + label;
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).error);
        ui::text_wrapped("print-left-out-track",
                         i18n::tr("print-left-out-track", {{"n", lost.size()}, {"pages", list}}));
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    output_row(ed);
}

void window(Editor &ed) {
    if (!ed.windows_state().print_options)
        return;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(360, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("print-title"), "print-title");
    ui::place_window(window_name.c_str());
    const bool shown = ImGui::Begin(window_name.c_str(), &open);
    // Asks about the current window, so it has to stand between Begin and End; it is refreshed
    // even when the window is collapsed.
    ed.windows_state().print_picking.focused =
        ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (shown)
        body(ed);
    ImGui::End();
    // Closing waits until End, because the body above works on a reference into the options.
    if (!open)
        close_print(ed.windows_state(), ed.windows_jobs());
}

} // namespace print_ui

namespace canvas {

bool print_pages_shown(const Editor &ed) {
    return ed.windows_state().print_options.has_value();
}

std::pair<std::uint64_t, edit::PrintOptions> print_pages_inputs(Editor &ed) {
    // Revision and options both come from the cache, so the pair describes the pages really held
    // there.
    const PrintPageCache &cache = print_pages(ed);
    return {cache.revision, cache.options};
}

void paint_print_pages(Editor &ed, ui::Painter &painter) {
    if (!ed.windows_state().print_options)
        return;
    const bool dark = ui::context().dark;
    const ImU32 page_colour = dark ? ui::rgba(96, 150, 250) : ui::rgba(37, 99, 235);
    const ImU32 out_colour = dark ? ui::rgba(72, 76, 84) : ui::rgba(200, 204, 210);
    const ImU32 out_fill = dark ? ui::rgba(72, 76, 84, 64) : ui::rgba(200, 204, 210, 64);
    const PrintPageCache &cache = print_pages(ed);
    // The options the pages were made with, not the window's own copy, decide what is greyed.
    const edit::PrintOptions &o = cache.options;
    for (const edit::PrintPage &p : cache.pages) {
        const bool left_out = std::find(o.left_out.begin(), o.left_out.end(),
                                        edit::PageCell{p.column, p.row}) != o.left_out.end();
        // A page is greyed when it was left out by hand, or when it is empty and empty pages are
        // skipped; an empty page keeps its normal colour otherwise.
        const bool greyed = left_out || (o.skip_empty && p.empty);
        const ImU32 colour = greyed ? out_colour : page_colour;
        const ImVec2 a = painter.to_screen(Vec2{p.x0, p.y0}),
                     b = painter.to_screen(Vec2{p.x1, p.y1});
        // The corners are sorted after the conversion, since an axis may run the other way on
        // screen: y values 300 and 100 give a top of 100.
        const ImVec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)},
            hi{std::max(a.x, b.x), std::max(a.y, b.y)};
        painter.box(lo, hi, 0, std::nullopt, ui::Stroke{1.5f, colour});
        if (greyed)
            painter.box(lo, hi, 0, out_fill);
        painter.text(ImVec2(lo.x + 6, lo.y + 4), p.label,
                     ui::TextStyle{.size = 13, .colour = colour});
    }
}

// Without options, without a click, or when `print_takes_click` declines, the click is left to
// others and the options stay untouched.
bool print_page_click(Editor &ed, const std::optional<Vec2> &click) {
    if (!ed.windows_state().print_options || !click || !print_takes_click(ed))
        return false;
    // The grid the frames show is the one a click acts on; the cache then
    // makes it anew for the changed options.
    const std::vector<edit::PrintPage> shown = print_pages(ed).pages;
    return toggle_print_pages(*ed.windows_state().print_options, shown, *click);
}

} // namespace canvas

} // namespace cv::gui
