// The import report window: what the last import brought over, and
// joining the gaps it left at one click.

#include "ui/windows/report_window.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/editor.hpp"
#include "app/windows/import_summary.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/scales.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// The key keeps the header's identity apart from its translated title. `open_at_first` sets the
// initial state; after that the user's own folding counts. Callers skip their rows when this
// returns false.
bool header(std::string_view key, const std::string &title, bool open_at_first) {
    const bool open = ImGui::CollapsingHeader(ui::label(title, key).c_str(),
                                              open_at_first ? ImGuiTreeNodeFlags_DefaultOpen
                                                            : ImGuiTreeNodeFlags_None);
    ui::probe_item(key, title, open ? "open" : "");
    return open;
}

void systems_rows(const ImportSummary &s) {
    if (!header("rep-systems", i18n::tr("rep-systems"), true))
        return;
    // Numbers the probe keys, since the map-like entries carry no index of their own.
    std::size_t i = 0;
    for (const auto &[system, count] : s.systems)
        ui::text(fmt::format("rep-system-{}", i++),
                 fmt::format("{} × {}", count, tracklib::display_system_name(system)));
}

void level_rows(const ImportSummary &s) {
    // A single level is worth a section when it rises above zero: one level from 0 to 80 mm is
    // listed, one lying flat at 0 is not. Testing for an empty list first keeps `front()` valid.
    if (s.levels.size() < 2 && (s.levels.empty() || !(s.levels.front().z_max > 0)))
        return;
    if (!header("rep-levels", i18n::tr("rep-levels"), false))
        return;
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
        const LevelRow &r = s.levels[i];
        // A nameless level shows a dash. A level called Yard with 12 edges between 0 and 80 reads
        // "Yard — 12 · 0–80 mm", with heights rounded to whole millimetres.
        ui::text(fmt::format("rep-level-{}", i),
                 fmt::format("{} — {} · {}–{} mm", r.name.empty() ? "—" : r.name, r.edges,
                             i18n::fmt_decimal(r.z_min, 0), i18n::fmt_decimal(r.z_max, 0)));
    }
}

void line_section(const ImportSummary &s, ReportSection section, std::string_view key) {
    // Counted ahead of drawing because the header shows the number and an empty section has no
    // header at all. Each comparison adds 0 or 1.
    std::size_t n = 0;
    for (const ReportLine &line : s.lines)
        n += line.section == section;
    if (n == 0)
        return;
    // Notes start folded, while the sections about losses and approximations start open.
    if (!header(key, fmt::format("{} ({})", i18n::tr(key), n), section != ReportSection::Note))
        return;
    // Counts within the section, so the keys run from 0 without holes even when lines of other
    // sections lie between.
    std::size_t i = 0;
    for (const ReportLine &line : s.lines)
        if (line.section == section)
            ui::text_wrapped(fmt::format("{}-{}", key, i++),
                             line.piece.empty() ? line.text
                                                : fmt::format("{} {}", line.piece, line.text));
}

// Where the title bar's close button lies, as the toolkit places it, for
// the probe: the window itself is no item.
void probe_close_button(std::string_view key) {
    ui::Probe *probe = ui::context().probe;
    const ImGuiWindow *w = ImGui::GetCurrentWindowRead();
    // While ImGui keeps a new window hidden to measure it, its place is not settled, so nothing is
    // logged in those frames. Without a probe there is nobody to tell.
    if (!probe || !w || w->HiddenFramesCannotSkipItems > 0)
        return;
    const ImGuiStyle &style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    const ImRect bar = w->TitleBarRect();
    // A square of the font size, set in from the right by the frame padding: a bar ending at 800
    // with padding 4 and font size 13 puts its left edge at 783.
    probe->log(ui::ProbeEntry{std::string(key), bar.Max.x - style.FramePadding.x - size,
                              bar.Min.y + style.FramePadding.y, size, size, {}, {}, {}});
}

// The body; true when "Join all" was clicked.
bool report_body(const ImportSummary &s) {
    {
        // The block ends the semibold scope after the summary line; the rest is drawn in the
        // normal font.
        style::FontScope strong(style::Family::Semibold, style::kBody);
        ui::text("rep-summary", i18n::tr("rep-summary", {{"format", s.format},
                                                         {"pieces", s.pieces},
                                                         {"objects", s.objects}}));
    }
    ui::text("rep-ends", i18n::tr("rep-ends", {{"connected", s.ends_connected},
                                               {"total", s.ends_total},
                                               {"open", s.open_ends}}));
    systems_rows(s);
    level_rows(s);
    line_section(s, ReportSection::NotUnderstood, "rep-unknown");
    line_section(s, ReportSection::NotBroughtOver, "rep-skipped");
    line_section(s, ReportSection::Approximate, "rep-approx");
    line_section(s, ReportSection::Note, "rep-notes");
    // With no gaps there is nothing to join, so the button is missing and the answer is false.
    // `report_window` sets the count to 0 after joining, which brings the body here in the next
    // frame.
    if (s.gaps == 0)
        return false;
    ImGui::Separator();
    ui::text_wrapped("rep-gaps", i18n::tr("rep-gaps", {{"n", s.gaps}}));
    ui::note("rep-gaps-text", i18n::tr("rep-gaps-text"));
    return ui::button(i18n::tr("rep-join-all"), "rep-join-all");
}

} // namespace

void ui::report_window(Editor &ed, const std::function<void()> &join_all) {
    if (!ed.windows_state().import_summary)
        return;
    const ImportSummary summary =
        *ed.windows_state().import_summary; // "Join all" changes the stored one
    const ImGuiViewport *screen = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    bool join = false;
    const std::string title = i18n::tr("rep-title");
    const std::string window_name = ui::label(title, "rep-title");
    // The proposed spot is at the upper right: 480 from the right edge is the initial width of 460
    // plus a margin of 20. In a work area 1920 wide starting at 0, the window begins at 1440.
    ui::place_window(window_name.c_str(),
                     ImVec2(screen->WorkPos.x + screen->WorkSize.x - 480, screen->WorkPos.y + 80));
    if (ImGui::Begin(window_name.c_str(), &open)) {
        probe_close_button("rep-close");
        join = report_body(summary);
    }
    ImGui::End();
    // Joining waits for End, so the layout does not change in the middle of drawing the window.
    if (join) {
        join_all();
        // Looked up again because `join_all` is the caller's code and may have dropped the
        // summary.
        if (ed.windows_state().import_summary)
            ed.windows_state().import_summary->gaps = 0;
    }
    // Comes last, so closing the window wins over whatever joining did to the summary.
    if (!open)
        ed.windows_state().import_summary.reset();
}

} // namespace cv::gui
