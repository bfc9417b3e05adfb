// The substructure window: its cached substructure, the construction
// values as merged steps with their presets, the frames' problem lines,
// the exports, and the window as the user clicks it.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <imgui.h>

#include "app/windows/substructure_edit.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/windows/substructure_ui.hpp"

namespace cv::gui::test {
namespace {

using SubstructureWindow = PlanAppTest;

// Three pieces 60 mm above the floor, with no board under them: raised
// track that needs roadbed.
Layout raised_chain() {
    Layout l = chain(3);
    l.name = "Bf Nord";
    for (Node &n : l.nodes)
        n.pos.z = 60;
    for (Edge &e : l.edges)
        e.height_a = e.height_b = 60;
    return l;
}

std::string file_text(const Path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(SubstructureWindow, FrameProblemTexts) {
    EXPECT_EQ(frame_problem_text("F1", {1, 1200.4}),
              "F1 is 1200 mm long: longer than the sheet, cut it in pieces");
    EXPECT_EQ(frame_problem_text("F2b", {0, 92.6}), "F2b is 93 mm high: taller than the sheet");
}

TEST_F(SubstructureWindow, ComputedOncePerRevision) {
    App &a = with(chain(3));
    EXPECT_TRUE(cached_substructure(a).roadbed.empty());
    const std::uint64_t at = a.layout_revision;
    EXPECT_EQ(a.substructure->revision, at);
    a.replace_layout(raised_chain(), std::nullopt);
    EXPECT_FALSE(cached_substructure(a).roadbed.empty());
    EXPECT_GT(a.substructure->revision, at);
}

TEST_F(SubstructureWindow, ValuesBecomeOneMergedStepAndLeaveThePreset) {
    App &a = with(chain(3));
    ASSERT_FALSE(a.layout().settings.construction);
    const Construction start = construction_of(a);
    EXPECT_EQ(start, Construction::standard());
    EXPECT_EQ(preset_label_key(start.preset), "sub-preset-stationary");

    // Unchanged: no step.
    set_construction(a, start, start, false, 10.0);
    EXPECT_EQ(a.session.undo_steps(), 0u);

    // The first change writes the whole construction, without the preset's
    // name; a second within 1 s folds into the same step.
    Construction thicker = start;
    thicker.roadbed_thickness_mm = 15;
    set_construction(a, thicker, start, false, 10.0);
    ASSERT_TRUE(a.layout().settings.construction);
    Construction want = thicker;
    want.preset.clear();
    EXPECT_EQ(*a.layout().settings.construction, want);
    EXPECT_EQ(preset_label_key(a.layout().settings.construction->preset), "sub-preset-own");
    Construction back = *a.layout().settings.construction;
    back.roadbed_thickness_mm = 12; // the preset's value again: the name stays off
    set_construction(a, back, *a.layout().settings.construction, false, 10.5);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.layout().settings.construction->preset, "");

    // A preset chosen keeps its name; more than 1 s later it is a new step.
    const Construction metal = *Construction::preset_named("metal");
    set_construction(a, metal, *a.layout().settings.construction, true, 12.0);
    EXPECT_EQ(*a.layout().settings.construction, metal);
    EXPECT_TRUE(metal.metal_profiles);
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(SubstructureWindow, ExportsThroughTheSaveDialog) {
    App &a = with(raised_chain());
    const Path csv = dir.path() / "cuts.csv", svg = dir.path() / "roadbed.svg",
               pdf = dir.path() / "roadbed.pdf";
    platform.answers.push_back(std::optional<Path>{csv});
    export_substructure(a, SubstructureExport::CutListCsv);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("Bf Nord-cut-list.csv"));
    EXPECT_EQ(platform.dialogs_shown.back().filters, (std::vector<FileFilter>{{"CSV", {"csv"}}}));
    EXPECT_EQ(a.status, "Saved " + csv.string());
    EXPECT_TRUE(file_text(csv).starts_with("kind;id;material;size_mm;note\nroadbed;R1;"));

    platform.answers.push_back(std::optional<Path>{svg});
    export_substructure(a, SubstructureExport::TemplatesSvg);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("Bf Nord-roadbed.svg"));
    EXPECT_NE(file_text(svg).find("<svg"), std::string::npos);

    platform.answers.push_back(std::optional<Path>{pdf});
    export_substructure(a, SubstructureExport::TemplatesPdf);
    EXPECT_TRUE(file_text(pdf).starts_with("%PDF")) << a.status;

    // Cancelled: nothing; a folder in the file's place: the system's text.
    a.status = "before";
    platform.answers.push_back(std::optional<Path>{});
    export_substructure(a, SubstructureExport::CutListCsv);
    EXPECT_EQ(a.status, "before");
    std::filesystem::create_directories(dir.path() / "taken.csv" / "inside");
    platform.answers.push_back(std::optional<Path>{dir.path() / "taken.csv"});
    export_substructure(a, SubstructureExport::CutListCsv);
    EXPECT_FALSE(a.status.starts_with("Saved")) << a.status;
}

TEST_F(SubstructureWindow, AsTheUserSeesIt) {
    App &a = with(chain(3));
    a.menu_command(MenuCommand::of(MenuCommand::Kind::Substructure));
    ASSERT_TRUE(a.substructure_open);
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.widget("sub-none").value, "No raised or graded track: nothing to build below it.");
    EXPECT_FALSE(d.shown("sub-cut-list"));
    EXPECT_FALSE(d.shown("sub-summary"));
    d.click("sub-csv"); // disabled: no dialog (the fake fails on one unscripted)
    EXPECT_TRUE(platform.dialogs_shown.empty());
    EXPECT_EQ(d.widget("sub-preset-combo").value, "Stationary (at home)");

    Layout portable = raised_chain();
    portable.settings.construction = *Construction::preset_named("portable");
    a.replace_layout(portable, std::nullopt);
    d.frames(2);
    EXPECT_FALSE(d.shown("sub-none"));
    EXPECT_NE(d.widget("sub-summary").value.find(" roadbed piece"), std::string::npos)
        << d.widget("sub-summary").value;
    EXPECT_EQ(d.widget("sub-preset-combo").value, "Portable (light, for exhibitions)");

    // A dragged value leaves the preset.
    const double before = a.layout().settings.construction->roadbed_thickness_mm;
    d.drag("sub-roadbed-thickness-value", ImVec2(30, 0));
    d.frames(1);
    EXPECT_NE(a.layout().settings.construction->roadbed_thickness_mm, before);
    EXPECT_EQ(a.layout().settings.construction->preset, "");
    EXPECT_EQ(d.widget("sub-preset-combo").value, "Own values");
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// The cut list's rows in a bare four-column grid, as the printing window
// will hold them.
TEST_F(SubstructureWindow, CutListRowsFillFourCellsInTheListsOrder) {
    App &a = with(raised_chain());
    edit::Substructure s;
    Driver d(a);
    d.extra = [&] {
        if (ImGui::BeginTable("sub-cuts", 4)) {
            substructure_ui::cut_list_rows(a.layout(), s);
            ImGui::EndTable();
        }
    };
    d.frames(2);
    for (const ui::ProbeEntry &e : d.probe().entries)
        EXPECT_FALSE(e.key.starts_with("sub-cut-")) << e.key;

    s = cached_substructure(a);
    ASSERT_FALSE(s.roadbed.empty());
    edit::SubstructureFrame frame; // a frame of an unnamed profile: no note
    frame.name = "F1";
    frame.hi = {300, 80};
    s.frames.push_back(frame);
    d.frames(2);
    const auto rows = edit::substructure::cut_list(a.layout(), s);
    ASSERT_EQ(rows.back().id, "F1");
    ASSERT_TRUE(rows.back().note.empty());
    float last_y = -1;
    for (const edit::CutListRow &r : rows) {
        const std::string key = "sub-cut-" + r.id;
        const ui::ProbeEntry &name = d.widget(key), &material = d.widget(key + "-material"),
                             &size = d.widget(key + "-size"), &note = d.widget(key + "-note");
        EXPECT_EQ(name.value, r.id);
        EXPECT_EQ(material.value, r.material);
        EXPECT_EQ(size.value, r.size_mm + " mm");
        EXPECT_EQ(note.value, r.note);
        // One row, left to right, each below the one before.
        EXPECT_GT(name.y, last_y) << key;
        EXPECT_LT(name.x, material.x);
        EXPECT_LT(material.x, size.x);
        EXPECT_LT(size.x, note.x) << key;
        last_y = name.y;
    }
}

} // namespace
} // namespace cv::gui::test
