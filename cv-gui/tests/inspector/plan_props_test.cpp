// The plan settings window: shown values and ranges at other scales, the
// steps its fields leave.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/inspector/plan_props.hpp"
#include "cv/base/text.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/plan_objects/catenary_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

using PlanProps = PlanAppTest;

// File → Properties…, as the user opens the plan settings window.
void open_plan_settings(Driver &d) {
    d.frames(2);
    d.click("menu-file");
    d.frame();
    d.click("menu-properties");
    d.frames(2);
    ASSERT_TRUE(d.app.props_open);
}

const plan_props::LimitRow &limit_row(std::string_view key) {
    for (const auto &r : plan_props::kLimitRows)
        if (r.label_key == key)
            return r;
    return plan_props::kLimitRows.front();
}

TEST(PlanPropsRows, DefaultsAndRangesFollowTheScale) {
    LayoutSettings s;
    const struct {
        std::optional<double> scale;
        const char *row;
        double shown, lo, hi;
    } cases[] = {
        {std::nullopt, "set-clearance", 80, 10, 300},
        {160, "set-tolerance-mm", 5 * 87.0 / 160, 0.1 * 87 / 160, 50 * 87.0 / 160},
        {22.5, "set-clearance", 80 * 87 / 22.5, 10 * 87 / 22.5, 300 * 87 / 22.5},
        {22.5, "set-max-grade", 4, 0.1, 10}, // not a length
    };
    for (const auto &c : cases) {
        s.scale = c.scale;
        const auto &row = limit_row(c.row);
        EXPECT_DOUBLE_EQ(plan_props::shown_value(row, s), c.shown) << c.row;
        EXPECT_DOUBLE_EQ(plan_props::range_of(row, s).lo, c.lo) << c.row;
        EXPECT_DOUBLE_EQ(plan_props::range_of(row, s).hi, c.hi) << c.row;
    }
    s.scale = std::nullopt;
    EXPECT_DOUBLE_EQ(plan_props::blend_default(s), 60);
}

TEST_F(PlanProps, ShowsDefaultsUnclampedAndStoresNothingUntilChanged) {
    Layout l = chain(1);
    l.settings.scale = 22.5;
    App &a = with(std::move(l));
    Driver d(a);
    open_plan_settings(d);
    EXPECT_EQ(d.widget("set-clearance").value, "309.3 mm");
    EXPECT_EQ(d.widget("plan-rails").value, "In use");
    EXPECT_EQ(d.widget("props-scale").value, "1:22.5 (II, IIm/G)");
    EXPECT_FALSE(a.layout().settings.clearance_mm);
    EXPECT_EQ(a.session.undo_steps(), 0u);

    // Typed values are clamped to the scaled range.
    d.click("set-tolerance-deg");
    d.frame();
    d.type("0");
    d.key(Key::Enter);
    d.frame();
    EXPECT_EQ(a.layout().settings.tolerance_deg, 0.1);
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

TEST_F(PlanProps, AScaleChosenFromTheFileMenuIsOneStep) {
    App &a = with(chain(1));
    Driver d(a);
    open_plan_settings(d);
    d.click("props-scale");
    d.frame();
    d.click("props-scale-0");
    d.frames(2);
    ASSERT_TRUE(a.layout().settings.scale);
    EXPECT_EQ(*a.layout().settings.scale, 220);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(d.widget("props-scale").value, ui::scale_text(*a.layout().settings.scale));
    (void)a.undo();
    EXPECT_FALSE(a.layout().settings.scale);
}

TEST_F(PlanProps, ADragWithPausesIsOneStepAndNotesKeepTheName) {
    App &a = with(chain(1));
    Driver d(a);
    open_plan_settings(d);
    ImGuiIO &io = ImGui::GetIO();
    const ui::ProbeEntry &f = d.widget("set-vradius");
    io.MousePos = ImVec2(f.x + f.w / 2, f.y + f.h / 2);
    d.frame();
    io.MouseDown[0] = true;
    d.frame();
    for (int i = 1; i <= 6; ++i) {
        io.MousePos.x += 10;
        // Pauses of 1.5 s, longer than the merge window.
        io.DeltaTime = 1.5f;
        d.frame();
    }
    io.MouseDown[0] = false;
    io.DeltaTime = 1.0f / 60;
    d.frames(2);
    ASSERT_TRUE(a.layout().settings.min_vertical_radius_mm);
    EXPECT_GT(*a.layout().settings.min_vertical_radius_mm, 2500);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    d.click("props-notes");
    d.type("Shelf");
    d.frames(2);
    EXPECT_EQ(a.layout().notes, "Shelf");
    EXPECT_EQ(a.layout().name, "chain");
    a.props_open = false;
    d.frames(2);
    EXPECT_FALSE(d.shown("set-vradius"));
}

// A damaged file's name of many MB: the name field holds it cut, says so,
// and what is typed there replaces the whole name.
TEST_F(PlanProps, AHugeNameFromAFileIsEditedCut) {
    Layout l = chain(1);
    l.name = std::string(std::size_t{16} << 20, 'n');
    const Path file = dir.path() / "huge.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    App &a = start({"--layout", file.string()});
    ASSERT_EQ(a.layout_path(), file) << a.status;
    Driver d(a);
    open_plan_settings(d);
    const std::string shown = std::string(kShownChars, 'n') + "\u2026";
    EXPECT_EQ(d.widget("props-name").value, shown);
    EXPECT_EQ(d.widget("props-name-cut").value,
              "The name is longer than the field: it shows the first 300 characters, and a change "
              "here replaces the whole name.");

    // The ellipsis and two characters taken away and two typed, in one
    // step: the name is what the field holds.
    const std::string edited = std::string(kShownChars - 2, 'n') + "ab";
    d.click("props-name");
    d.key(Key::End);
    for (int i = 0; i < 3; ++i)
        d.key(Key::Backspace);
    d.type("ab");
    d.frames(2);
    EXPECT_EQ(a.layout().name, edited);
    EXPECT_FALSE(d.shown("props-name-cut"));
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // Undo and Redo in the field itself, then from the Edit menu: each
    // Undo brings the whole name back, byte for byte, and the field shows
    // it cut again; each Redo the edited name.
    const auto undone = [&](const char *how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(a.layout().name.size(), l.name.size());
        EXPECT_TRUE(a.layout().name == l.name);
        EXPECT_EQ(d.widget("props-name").value, shown);
        EXPECT_TRUE(d.shown("props-name-cut"));
    };
    // The field undoes a key at a time, down to where the edit began.
    for (int i = 0; i < 8; ++i)
        d.key(Key::Z, Mods{.ctrl = true});
    d.frames(2);
    undone("the field's own undo");
    for (int i = 0; i < 8; ++i)
        d.key(Key::Y, Mods{.ctrl = true});
    d.frames(2);
    EXPECT_EQ(a.layout().name, edited);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // A client's undo while the field still holds the keyboard: the field
    // shows the name undone and writes nothing of its own back over it.
    ASSERT_TRUE(a.undo().ok());
    d.frames(3);
    undone("a client's undo");
    EXPECT_EQ(a.session.redo_steps(), 1u);

    for (const char *action : {"act-redo", "act-undo"}) {
        d.click("menu-edit");
        d.frame();
        d.click(action);
        d.frames(3);
    }
    undone("Edit, Undo");
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_EQ(a.session.redo_steps(), 1u);
    d.click("menu-edit");
    d.frame();
    d.click("act-redo");
    d.frames(3);
    EXPECT_EQ(a.layout().name, edited);
}

// Up to the field's length a name is edited whole, whatever its bytes.
TEST_F(PlanProps, ANameThatFitsIsShownWhole) {
    const struct {
        std::string name;
        bool cut;
    } cases[] = {
        {std::string(kShownChars, 'n'), false},
        {[] {
             std::string s;
             for (std::size_t i = 0; i < kShownChars; ++i)
                 s += "\u00e9"; // two bytes each
             return s;
         }(),
         false},
        {std::string(kShownChars + 1, 'n'), true},
    };
    for (const auto &c : cases) {
        Layout l = chain(1);
        l.name = c.name;
        App &a = with(std::move(l));
        Driver d(a);
        open_plan_settings(d);
        EXPECT_EQ(d.widget("props-name").value, c.cut ? shown_text(c.name) : c.name) << c.name.size();
        EXPECT_EQ(d.shown("props-name-cut"), c.cut) << c.name.size();
    }
}

TEST_F(PlanProps, CarSystemBlockOnAPlanWithAGuide) {
    const tracklib::CarCatalogue &cars = tracklib::CarCatalogue::global();
    ASSERT_FALSE(cars.profiles.empty());
    const tracklib::CarProfile &second = cars.profiles.back();
    {
        // Without a guide strip the block is absent.
        App &a = with(chain(1));
        Driver d(a);
        open_plan_settings(d);
        EXPECT_FALSE(d.shown("props-car-system"));
    }
    Layout l = chain(1);
    l.edges[0].guide = true;
    App &a = with(std::move(l));
    RoadVehicle unknown, known;
    unknown.profile = "no-such-profile";
    known.profile = second.id;
    a.trains.road_vehicles = {unknown, known};
    Driver d(a);
    open_plan_settings(d);
    // The automatic entry names the first profile the trucks use that is known.
    const std::string automatic = "As the trucks (" + second.name + ")";
    EXPECT_EQ(d.widget("props-car-system").value, automatic);
    // Picking the automatic entry again sends nothing; a profile is one step.
    d.click("props-car-system");
    d.click("props-car-system-0");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    d.click("props-car-system");
    d.click("props-car-system-" + std::to_string(cars.profiles.size()));
    d.frames(2);
    EXPECT_EQ(a.layout().settings.car_profile, second.id);
    EXPECT_EQ(d.widget("props-car-system").value, second.name);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    d.click("props-car-painted");
    d.frames(1);
    EXPECT_TRUE(a.layout().settings.car_guide_painted);
    EXPECT_EQ(a.layout().settings.car_profile, second.id);
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(PlanProps, CatenaryRowsStoreOnlyWhatIsChosen) {
    Layout l = chain(1);
    l.settings.scale = 76;
    App &a = with(std::move(l));
    Driver d(a);
    open_plan_settings(d);
    // Nothing stored: the own system, the default span at 1:76.
    EXPECT_EQ(d.widget("props-catenary-system").value, "Own (NEM 201)");
    EXPECT_EQ(d.widget("props-catenary-span").value, "412.1 mm");
    EXPECT_EQ(d.widget("props-catenary-mast").value, "Drawn");
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // "Add…" beside the mast model opens the own-models window.
    d.click("own-add-short");
    d.frames(1);
    EXPECT_TRUE(a.own_models_open);
    a.own_models_open = false;
    d.frames(1);

    d.click("props-catenary-system");
    d.click("props-catenary-system-1");
    d.frames(2);
    ASSERT_TRUE(a.layout().settings.catenary);
    const CatenarySettings &c = *a.layout().settings.catenary;
    EXPECT_EQ(c.system, CatenarySystem::all()[1].id);
    EXPECT_FALSE(c.span_mm);
    EXPECT_FALSE(c.mast_side_mm);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    // The side distance cannot be dragged below the NEM least distance.
    d.drag("props-catenary-side", ImVec2(-2000, 0));
    d.frames(2);
    const double nem = plan_props::nem_mast_distance(a.layout());
    EXPECT_DOUBLE_EQ(plan_props::shown_mast_side(a.layout(), *a.layout().settings.catenary), nem);

    // Back to the own system with nothing else set: no catenary stored.
    Layout odd = chain(1);
    odd.settings.catenary = CatenarySettings{};
    odd.settings.catenary->system = "no-such-system";
    a.replace_layout(std::move(odd), std::nullopt);
    d.frames(2);
    EXPECT_EQ(d.widget("props-catenary-system").value, "Own (NEM 201)");
    d.click("props-catenary-system");
    d.click("props-catenary-system-0");
    d.frames(2);
    EXPECT_FALSE(a.layout().settings.catenary);
}

// A typed side distance can go down again: the field's floor and the NEM
// figure beside it are the clearance's alone, never the stored distance.
TEST_F(PlanProps, TypedMastDistanceCanBeLoweredToTheNemLeast) {
    App &a = with(chain(1));
    Driver d(a);
    open_plan_settings(d);
    EXPECT_EQ(d.widget("props-catenary-side").value, "25.5 mm");
    const std::string nem = d.widget("props-catenary-nem").value;
    EXPECT_EQ(nem, "NEM: at least 25.5 mm on straight track");
    const auto type_side = [&](std::string_view typed) {
        d.click("props-catenary-side");
        d.frames(2);
        d.type(typed);
        d.key(Key::Enter);
        d.frames(2);
    };
    const struct {
        const char *typed, *shown;
        std::optional<double> stored;
    } steps[] = {
        {"40", "40.0 mm", 40}, {"30", "30.0 mm", 30}, {"26", "26.0 mm", 26},
        {"20", "25.5 mm", std::nullopt}, // below the least: the default, stored as none
    };
    for (const auto &s : steps) {
        type_side(s.typed);
        EXPECT_EQ(d.widget("props-catenary-side").value, s.shown) << s.typed;
        EXPECT_EQ(d.widget("props-catenary-nem").value, nem) << s.typed;
        const auto &cat = a.layout().settings.catenary;
        EXPECT_EQ(cat ? cat->mast_side_mm : std::nullopt, s.stored) << s.typed;
    }
}

TEST_F(PlanProps, MastModelItemsOfferDrawnFirstAndStoreTheChoice) {
    App &a = with(Layout{});
    Driver d(a);
    std::optional<KitRef> model = KitRef{"Mine", "m1"};
    std::vector<plan_props::MastEntry> models;
    d.extra = [&] { (void)catenary_ui::mast_model_items(model, models); };
    d.frames(2);
    EXPECT_TRUE(d.shown("props-catenary-mast-drawn"));
    EXPECT_FALSE(d.shown("props-catenary-mast-0")) << "no own models: Drawn alone";
    d.click("props-catenary-mast-drawn");
    EXPECT_FALSE(model);
    models.push_back({KitRef{"Mine", "m1"}, "Lattice mast"});
    d.frames(1);
    EXPECT_TRUE(d.widget("props-catenary-mast-drawn").state.starts_with("selected"));
    EXPECT_EQ(d.widget("props-catenary-mast-0").value, "Lattice mast");
    d.click("props-catenary-mast-0");
    EXPECT_EQ(model, (KitRef{"Mine", "m1"}));
}

} // namespace
} // namespace cv::gui::test
