// The problems panel at the foot of the plan: the longest-train button,
// the grade results and one row per finding.

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/core/status.hpp"
#include "app/windows/problems.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/windows/problems_ui.hpp"

namespace cv::gui {

namespace {

ImVec4 vec(Rgb c) { return ui::rgb(c.r, c.g, c.b); }

constexpr char32_t kTrainIcon = 0xE496;

// Hints leave the switch and share the gray return at the end, which also serves any value outside
// the listed cases.
ImVec4 bullet_colour(const StatusColours &c, Severity s) {
    switch (s) {
    case Severity::contradiction:
        return vec(c.red);
    case Severity::warning:
        return vec(c.amber);
    case Severity::hint:
        break;
    }
    return vec(c.gray);
}

// Runs before the panel collects its pointers to issues, so the actions of these buttons come
// before the list is read.
void problems_header(Editor &ed) {
    ui::text("prob-title", i18n::tr("menu-problems"));
    ImGui::SameLine();
    if (ui::button(i18n::tr("prob-longest-train"), "prob-longest-train",
                   i18n::tr("prob-longest-train-tip")))
        problems::run_longest_train(ed);
    // The button exists while something is ignored; with three entries in the settings its text is
    // given n = 3.
    if (const std::size_t n = ed.layout().settings.ignored_issues.size(); n > 0) {
        ImGui::SameLine();
        if (ImGui::SmallButton(
                ui::label(i18n::tr("prob-unignore", {{"n", n}}), "prob-unignore").c_str()))
            problems::unignore_issues(ed);
        ui::probe_item("prob-unignore", i18n::tr("prob-unignore", {{"n", n}}));
    }
    // The close glyph of the icon font, as the other panels' close buttons.
    const std::string tip = i18n::tr("close-tip");
    // The glyph is measured in the icon font at its own size, and the scope restores the text font
    // before the button is placed.
    const style::RichText glyph = style::icon_text(style::icon(0xE4F6), 12);
    float width = 0;
    {
        style::FontScope font(glyph.family, glyph.size);
        width = ImGui::CalcTextSize(glyph.text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    }
    // The offset counts from the window's left edge, so the button ends at the content's right
    // edge: 400 less a width of 20 starts it at 380.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - width);
    if (style::labelled_button("prob-close", glyph, true, tip))
        problems::close_panel(ed.windows_state());
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
}

} // namespace

void ui::problems_panel(Editor &ed) {
    const StatusColours colours = status_colours(ed.dark_mode());
    problems_header(ed);
    // These pointers lead into the editor's issue list, so that list must not change until the
    // rows are drawn.
    const std::vector<const Issue *> shown =
        problems::listed(ed.core_state().issues);
    // Filled by a row whose Ignore was clicked. It is a copy, so it stays valid when the issue
    // list is changed afterwards.
    std::optional<Issue> ignored;
    if (ImGui::BeginChild("problems-list")) {
        for (std::size_t i = 0; i < ed.terrain_state().grade_results.size(); ++i) {
            const sim::GradeRun &g = ed.terrain_state().grade_results[i];
            // A run that stalled is shown in red, one that got through in the normal text colour.
            const ImVec4 c =
                g.stalled_at_mm ? vec(colours.red) : style::theme(ed.dark_mode()).text;
            ImGui::PushStyleColor(ImGuiCol_Text, c);
            // The train of the icon font: the text fonts hold no emoji.
            const bool clicked =
                ui::selectable(fmt::format("{} {}", style::icon(kTrainIcon),
                                           problems::grade_result_text(
                                               g, ed.layout().settings.limits().scale)),
                               fmt::format("prob-grade:{}", i), false);
            ImGui::PopStyleColor();
            if (clicked)
                problems::go_to(ed.canvas_state(),
                                problems::go_to_run(ed.layout(), g.edge));
        }
        // The all-clear needs both lists empty; a grade result alone is enough to suppress it.
        if (shown.empty() && ed.terrain_state().grade_results.empty())
            ui::text("status-no-problems", i18n::tr("status-no-problems"));
        // Rows are one line each: only those in view are drawn.
        ImGuiListClipper clipper;
        // The clipper counts on rows of equal height. With 500 findings and room for 12, the loop
        // visits little more than those 12, and the scroll bar still covers all 500.
        clipper.Begin(static_cast<int>(shown.size()));
        while (clipper.Step())
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                // The position in the full list, not among the visible rows, so a finding's keys
                // stay the same while scrolling.
                const auto i = static_cast<std::size_t>(k);
                ImGui::PushID(k);
                ui::problem_row(ed, bullet_colour(colours, shown[i]->severity), *shown[i], i,
                                ignored);
                ImGui::PopID();
            }
    }
    // ImGui wants EndChild even when BeginChild returned false, hence its place outside the if.
    ImGui::EndChild();
    // Done after the loop, because ignoring may change the issues that `shown` points to.
    if (ignored)
        problems::ignore_issue(ed, *ignored);
}

namespace ui {

void problem_row(Editor &ed, ImVec4 bullet, const Issue &issue, std::size_t index,
                 std::optional<Issue> &ignored) {
    ui::text(fmt::format("prob-bullet:{}", index), "•", bullet);
    ImGui::SameLine();
    const std::string text = problems::row_text(issue, ed.core_state().developer);
    // The row takes the width that Ignore leaves.
    const ImGuiStyle &style = ImGui::GetStyle();
    // The button's text, its padding on both sides and the gap before it. A text of 40 with
    // padding 4 and spacing 8 reserves 56, so 300 available leaves the row 244.
    const float reserve = problems::can_ignore(issue)
                              ? ImGui::CalcTextSize(i18n::tr("prob-ignore").c_str()).x +
                                    2 * style.FramePadding.x + style.ItemSpacing.x
                              : 0.0f;
    // At least 1, since zero and negative sizes have special meanings in ImGui and would not give
    // a narrow row.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x - reserve);
    if (ui::selectable(text, fmt::format("prob-row:{}", index), false, {}, ImVec2(width, 0)))
        problems::go_to(ed.canvas_state(),
                        problems::go_to(ed.layout(), issue.object, issue.at));
    if (!problems::can_ignore(issue))
        return;
    ImGui::SameLine();
    const std::string key = fmt::format("prob-ignore:{}", index);
    // The finding is handed to the caller instead of being ignored here, as the caller is still
    // walking its list.
    if (ImGui::SmallButton(ui::label(i18n::tr("prob-ignore"), key).c_str()))
        ignored = issue;
    // Refers to the item drawn last, so no other item may come between the button and this test.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("prob-ignore-tip").c_str());
    ui::probe_item(key, i18n::tr("prob-ignore"), {}, i18n::tr("prob-ignore-tip"));
}

} // namespace ui

} // namespace cv::gui
