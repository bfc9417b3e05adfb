// The new-module wizard: the values it hands the module functions, the kind
// buttons' size rules, its warnings and board count, the id of a new module,
// and the window from the menu to the one undo step.

#include <gtest/gtest.h>

#include "app/modules/module_wizard.hpp"
#include "cv/edit/modules.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using edit::modules::WizardKind;

TEST(ModuleWizardSpec, SizesGoByKindAndABlankNameTakesTheDefault) {
    ModuleWizard w;
    // Blanks and a tab count as no name, so spec() falls back to its second argument, "Module 4".
    // The owner's outer spaces are cut off as well, which gives "Club" below.
    w.name = "  \t ";
    w.owner = " Club ";
    w.left = true;
    // The sizes all differ, so a value taken from the wrong field shows up in the comparison. For
    // the same reason left is true from the start: a kind that has no use for it must still hand
    // over false.
    w.length_mm = 1200, w.radius_mm = 2500, w.angle_deg = 45, w.offset_mm = -80, w.turn_deg = 10;
    w.depth_mm = 900, w.track_front_mm = 300;
    struct Case {
        ModuleKind kind;
        WizardKind lib;
        double s1, s2, s3;
        bool left;
    };
    // What the three sizes mean depends on the kind. A curve hands over radius and angle (2500,
    // 45) and leaves the length out; a station hands over length, depth and front track (1200,
    // 900, 300). A size the kind doesn't use must arrive as 0, and of these kinds just the curve
    // and the corner pass the left flag on.
    for (const Case &c : {
             Case{ModuleKind::Straight, WizardKind::straight, 1200, 0, 0, false},
             Case{ModuleKind::Curve, WizardKind::curve, 2500, 45, 0, true},
             Case{ModuleKind::Ends, WizardKind::ends_only, 1200, -80, 10, false},
             Case{ModuleKind::Station, WizardKind::station, 1200, 900, 300, false},
             Case{ModuleKind::Corner, WizardKind::corner, 1200, 900, 0, true},
         }) {
        w.kind = c.kind;
        const edit::modules::ModuleWizard s = w.spec("module4", "Module 4");
        EXPECT_EQ(s.kind, c.lib);
        EXPECT_EQ((std::array{s.size1, s.size2, s.size3}), (std::array{c.s1, c.s2, c.s3}))
            << int(c.kind);
        EXPECT_EQ(s.flag, c.left) << int(c.kind);
        EXPECT_EQ(s.id, "module4");
        EXPECT_EQ(s.name, "Module 4");
        EXPECT_EQ(s.owner, "Club");
        EXPECT_EQ(s.profile_a, "H0-F96");
    }
    // A name with text in it wins over the default and loses its outer spaces.
    w.name = " Bf Nord ";
    EXPECT_EQ(w.spec("m", "Module 1").name, "Bf Nord");
}

TEST(ModuleWizardKinds, CornerAndStationAdjustSizesOnTheWayIn) {
    struct Case {
        ModuleKind to;
        double length, depth;
        double length_after, depth_after;
        bool plates_emptied;
    };
    // A corner adjusts the depth and leaves the length alone: 2000 long takes the depth from 800
    // to 1200, while 600 long keeps 800. A station has a least length of 2400, so 1000 is raised
    // and 3000 stays. The corner also clears both end profiles.
    for (const Case &c : {
             Case{ModuleKind::Corner, 2000, 800, 2000, 1200, true},
             Case{ModuleKind::Corner, 600, 800, 600, 800, true},
             Case{ModuleKind::Station, 1000, 800, 2400, 800, false},
             Case{ModuleKind::Station, 3000, 800, 3000, 800, false},
             Case{ModuleKind::Curve, 1000, 800, 1000, 800, false},
         }) {
        ModuleWizard w;
        w.length_mm = c.length, w.depth_mm = c.depth;
        choose_module_kind(w, c.to);
        EXPECT_EQ(w.kind, c.to);
        EXPECT_EQ(w.length_mm, c.length_after) << int(c.to) << " " << c.length;
        EXPECT_EQ(w.depth_mm, c.depth_after) << int(c.to) << " " << c.length;
        // The flag stands for both ends being empty at once; false would also hold if one of them
        // had been cleared.
        EXPECT_EQ(w.end_a.empty() && w.end_b.empty(), c.plates_emptied);
    }
    // Pressing the button of the current kind must not run the size rules again. Otherwise a
    // station the user had shortened to 1000 would jump back to 2400.
    ModuleWizard w;
    w.kind = ModuleKind::Station;
    w.length_mm = 1000;
    choose_module_kind(w, ModuleKind::Station);
    EXPECT_EQ(w.length_mm, 1000) << "the current kind changes nothing";
}

TEST(ModuleWizardChecks, WarningsInTheirOrder) {
    struct Case {
        ModuleKind kind;
        double length, radius, depth;
        std::uint32_t segments;
        std::vector<std::string> warnings;
    };
    const std::string tight =
        "A radius under 2000 mm looks tight on a module and limits long coaches";
    auto segs = [](std::string mm) {
        return "Segments of " + mm + " mm: FREMO finds more than 1300 mm unpractical to carry";
    };
    const std::string deep = "A station more than 1400 mm deep is hard to reach across";
    // Zero segments means automatic. A straight or a station is then split to fit and gets no
    // segment warning, while ends-only and corner modules count as one piece of the full length.
    // The limit has a little slack: 2602 in two is 1301 and passes, 2604 in two is 1302 and warns.
    // Radius and depth are strict: 2000 and 1400 pass. When both apply, the segment warning comes
    // before the depth warning.
    for (const Case &c : {
             Case{ModuleKind::Curve, 1000, 1999.9, 800, 0, {tight}},
             Case{ModuleKind::Curve, 1000, 2000, 800, 0, {}},
             Case{ModuleKind::Straight, 3000, 0, 800, 0, {}},
             Case{ModuleKind::Straight, 3000, 0, 800, 2, {segs("1500")}},
             Case{ModuleKind::Straight, 2602, 0, 800, 2, {}},
             Case{ModuleKind::Straight, 2604, 0, 800, 2, {segs("1302")}},
             Case{ModuleKind::Straight, 2000, 0, 800, 1, {segs("2000")}},
             Case{ModuleKind::Ends, 2000, 0, 800, 0, {segs("2000")}},
             Case{ModuleKind::Corner, 1400, 0, 800, 0, {segs("1400")}},
             Case{ModuleKind::Station, 2400, 0, 1500, 0, {deep}},
             Case{ModuleKind::Station, 2400, 0, 1400, 0, {}},
             Case{ModuleKind::Station, 2800, 0, 1500, 1, {segs("2800"), deep}},
         }) {
        ModuleWizard w;
        w.kind = c.kind, w.length_mm = c.length, w.radius_mm = c.radius, w.depth_mm = c.depth;
        w.segments = c.segments;
        EXPECT_EQ(wizard_warnings(w), c.warnings)
            << int(c.kind) << " " << c.length << " " << c.segments;
    }
}

TEST(ModuleWizardChecks, WidthRowAndAutomaticSegments) {
    ModuleWizard w;
    EXPECT_FALSE(wizard_shows_width(w));
    // An end with an empty profile has no standard to give the width, so the module's own width is
    // asked for. A corner hides the row even though its end is still empty here.
    w.end_b.clear();
    EXPECT_TRUE(wizard_shows_width(w)) << "one end of no standard";
    w.kind = ModuleKind::Corner;
    EXPECT_FALSE(wizard_shows_width(w));

    ModuleWizard s;
    // Switching automatic off writes the count it had worked out into segments, so the user goes
    // on from there: 2700 at no more than 1300 each needs 3. Switching it on again stores 0, not a
    // number.
    s.length_mm = 2700;
    set_wizard_segments_auto(s, false);
    EXPECT_EQ(s.segments, 3u);
    set_wizard_segments_auto(s, true);
    EXPECT_EQ(s.segments, 0u);
    // Exactly 2 x 1300 must stay at two segments and not round up to three.
    s.length_mm = 2600;
    EXPECT_EQ(wizard_auto_segments(s), 2u);
}

TEST(ModuleWizardIds, TheFirstFreeNumber) {
    Layout l;
    // The ids are out of order and leave a gap. The result is the gap, 2, and neither the module
    // count plus one nor the highest number plus one, which would be 4.
    for (const char *id : {"module3", "module1"}) {
        Module m;
        m.id = id;
        l.modules.push_back(m);
    }
    EXPECT_EQ(next_module_id(l), (std::pair<std::string, std::size_t>{"module2", 2}));
    EXPECT_EQ(next_module_id(Layout{}).first, "module1");
}

class ModuleWizardWindow : public PlanAppTest {};

TEST_F(ModuleWizardWindow, FromTheMenuToOneStepWithItsFirstBoardSelected) {
    App &a = with(Layout{});
    Driver d(a);
    d.frames(2);
    d.click("menu-layout");
    d.frames(1);
    d.click("menu-new-module");
    d.frames(2);
    ASSERT_TRUE(a.module_wizard);
    EXPECT_EQ(d.widget("wiz-module-segments-count").value, "1");
    d.click("wiz-module-create");
    d.frames(2);
    // The optional in the app is the window itself: holding a value means open, and creating the
    // module empties it.
    EXPECT_FALSE(a.module_wizard);
    ASSERT_EQ(a.session.undo_steps(), 1u);
    // No name was typed, so the default "Module 1" ends up in the undo label.
    EXPECT_EQ(a.session.undo_labels().back(), "New module Module 1");
    ASSERT_EQ(a.layout().modules.size(), 1u);
    EXPECT_EQ(a.layout().modules[0].id, "module1");
    EXPECT_EQ(a.selection.kind, Selection::Kind::Board);
    EXPECT_EQ(a.layout().boards.at(a.selection.index).module, "module1");
}

TEST_F(ModuleWizardWindow, TwoSixHundredMillimetresOfFremoB96AreTwoBoardsAwayFromTheFirst) {
    App &a = with(Layout{});
    ModuleWizard w;
    w.end_a = w.end_b = "H0-B96";
    w.length_mm = 2600;
    // The same wizard value is used twice on purpose. The id, the default name and the position
    // come from the plan at the time of each call, so the second call finds module1 taken and its
    // place occupied.
    ASSERT_EQ(create_module_from_wizard(a, w), "module1");
    ASSERT_EQ(create_module_from_wizard(a, w), "module2");
    // With automatic segments 2600 gives two boards of 1300 each.
    EXPECT_EQ(edit::modules::boards_of_module(a.layout(), "module2").size(), 2u);
    const auto first =
        edit::modules::outline_bounds(edit::modules::module_outlines(a.layout(), "module1"));
    const auto second =
        edit::modules::outline_bounds(edit::modules::module_outlines(a.layout(), "module2"));
    ASSERT_TRUE(first && second);
    // A gap of 100 along one axis is enough for the two bounding boxes to be clear of each other,
    // so one of the four directions has to hold.
    const bool apart = second->min.x >= first->max.x + 100 || second->max.x <= first->min.x - 100 ||
                       second->min.y >= first->max.y + 100 || second->max.y <= first->min.y - 100;
    EXPECT_TRUE(apart) << "at a free spot";
    EXPECT_EQ(a.layout().modules[1].name, "Module 2");
}

TEST_F(ModuleWizardWindow, SegmentsWarningShowsAndCancelAddsNothing) {
    App &a = with(Layout{});
    ModuleWizard w;
    w.length_mm = 2000;
    w.segments = 1;
    // Putting a value in the optional opens the window with these settings, without going through
    // the menu.
    a.module_wizard = w;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("wiz-module-warning-0").value,
              "Segments of 2000 mm: FREMO finds more than 1300 mm unpractical to carry");
    d.click("wiz-module-segments-auto");
    d.frames(1);
    // The stored count is 0 for automatic while the window shows the number it leads to: 2000
    // needs 2 segments of 1000, which also takes the warning away.
    EXPECT_EQ(a.module_wizard->segments, 0u);
    EXPECT_EQ(d.widget("wiz-module-segments-count").value, "2");
    EXPECT_FALSE(d.shown("wiz-module-warning-0"));
    d.click("wiz-module-cancel");
    d.frames(2);
    EXPECT_FALSE(a.module_wizard);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_TRUE(a.layout().modules.empty());
}

TEST_F(ModuleWizardWindow, AnEndPlateTakesABuiltInProfileOrNoStandard) {
    App &a = with(Layout{});
    a.module_wizard = ModuleWizard{};
    Driver d(a);
    d.frames(2);
    // Row 0 is end_a and row 1 is end_b, as the checks below show. Both start with a standard, so
    // there is no width row yet.
    EXPECT_EQ(d.widget("wizard-profile-1").value, "H0-F96");
    EXPECT_FALSE(d.shown("wiz-module-width"));
    d.click("wizard-profile-1");
    d.frames(1);
    EXPECT_EQ(d.widget("profile-list:H0-B96").value, "FREMO H0 H0-B96");
    // The "own" entry stores an empty profile name for this end and must leave the other end as it
    // was.
    d.click("profile-list:own");
    d.frames(2);
    EXPECT_EQ(a.module_wizard->end_b, "");
    EXPECT_EQ(a.module_wizard->end_a, "H0-F96");
    EXPECT_EQ(d.widget("wizard-profile-1").value, "No standard (track at the edge)");
    EXPECT_TRUE(d.shown("wiz-module-width")) << "no standard: the module's width is asked";
    d.click("wizard-profile-0");
    d.frames(1);
    d.click("profile-list:H0-B96");
    d.frames(2);
    EXPECT_EQ(a.module_wizard->end_a, "H0-B96");
}

} // namespace
} // namespace cv::gui::test
