// Placed buildings: their footprints and picking, the palette's buildings
// view (kits and the placeholder button), and the inspector's rows.

#include <array>

#include <gtest/gtest.h>

#include "app/plan_objects/buildings.hpp"
#include "cv/i18n/language.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Drives placed buildings from three sides: the geometry functions called directly, the palette
// that adds buildings, and the inspector that edits the selected one. The small builders make
// records that go into a Layout, the fixtures install that layout in an App, and a Driver then
// clicks and types on the drawn widgets. Results are read back from the App's layout, selection
// and undo steps, and from the values the widgets show. Frames have to run between an input and
// the check of what it changed on screen.
Building bld_kit(std::string id, Vec2 pos, std::string maker = "Faller",
                      std::string part_no = "110099") {
    Building b;
    b.id = std::move(id);
    b.maker = std::move(maker);
    b.part_no = std::move(part_no);
    b.pos = pos;
    return b;
}

// The name stays empty and the height is fixed at 50, so a test that cares about either has to set
// or edit it itself. No maker or part number is given, which is how a placeholder differs from a
// kit.
Building bld_block(std::string id, Vec2 pos, double l, double w, bool round = false) {
    Building b;
    b.id = std::move(id);
    b.pos = pos;
    b.placeholder = Placeholder{.name = {}, .length_mm = l, .width_mm = w, .height_mm = 50,
                                .round = round};
    return b;
}

// The pointer leads into the layout's own vector, so look the building up again after an edit
// instead of keeping it. An id that is not there gives null, which the callers below dereference
// without asking; they pass ids they have just stored.
const Building *bld_stored(const App &ed, std::string_view id) {
    for (const Building &b : ed.layout().buildings)
        if (b.id == id)
            return &b;
    return nullptr;
}

using Buildings = PlanAppTest;

TEST_F(Buildings, PickingTakesTheTopmostFootprintOnAnOpenLayer) {
    Layout l;
    // The order of the list is the order of stacking: the oval comes after this square, so it wins
    // where the two overlap.
    l.buildings.push_back(bld_block("under", {0, 0}, 400, 400));
    l.buildings.push_back(bld_block("oval", {0, 0}, 200, 100, true));
    l.buildings.push_back(bld_kit("lost", {1000, 0}, "Nobody", "000"));
    l.buildings.push_back(bld_kit("station", {0, 1000})); // 240 × 125
    Building locked = bld_block("locked", {2000, 0}, 100, 100);
    locked.layer = "Town";
    l.buildings.push_back(locked);
    Building hidden = bld_block("hidden", {3000, 0}, 100, 100);
    hidden.layer = "Attic";
    l.buildings.push_back(hidden);
    l.layers.push_back(Layer{.name = "Town", .plan = {}, .hidden = false, .locked = true});
    l.layers.push_back(Layer{.name = "Attic", .plan = {}, .hidden = true, .locked = false});
    const App &a = with(l);
    struct Case {
        Vec2 p;
        std::optional<std::string> id;
    };
    // The oval's half axes are 100 and 50, so (90, 45) gives 0.81 + 0.81 = 1.62, more than 1 and
    // outside the ellipse, and the 400 × 400 square beneath takes the hit. The station reaches 120
    // by 62.5 from (0, 1000): an offset of (115, 60) is inside and one of (125, 0) is not.
    const Case cases[] = {
        {{0, 0}, "oval"},               // the later of two overlapping ones
        {{90, 45}, "under"},            // in the oval's bounding box, outside the ellipse
        {{1090, 50}, "lost"},           // the 200 × 120 stand-in of an unknown kit
        {{1110, 0}, std::nullopt},      // beside it
        {{115, 1060}, "station"},       // the kit's own footprint
        {{125, 1000}, std::nullopt},
        {{2000, 0}, std::nullopt},      // locked
        {{3000, 0}, std::nullopt},      // hidden
    };
    for (const Case &c : cases)
        EXPECT_EQ(buildings::building_at(a, c.p), c.id) << c.p.x << " " << c.p.y;
    // The stand-in turns with the record, which stays as stored.
    Building turned = bld_kit("lost", {0, 0}, "Nobody", "000");
    turned.heading = 90;
    const std::vector<Vec2> fp = buildings::footprint(a.layout(), turned);
    ASSERT_EQ(fp.size(), 4u);
    // A quarter turn swaps the half sizes 100 × 60 to 60 × 100. Absolute values leave open which
    // corner comes first, and the tolerance takes up the rounding of the rotation.
    EXPECT_NEAR(std::abs(fp[0].x), 60, 1e-9);
    EXPECT_NEAR(std::abs(fp[0].y), 100, 1e-9);
    EXPECT_EQ(a.layout().buildings[2], bld_kit("lost", {1000, 0}, "Nobody", "000"));
}

TEST(BuildingPoses, FaceEachOtherOnlyWhenEachLiesAheadOfTheOther) {
    struct Case {
        Pose a, b;
        bool facing;
    };
    // Heading 0 looks along +x and 90 along +y. In the second case b lies ahead of a, but b looks
    // away along +x and has a at its back, so one direction alone is not enough.
    const Case cases[] = {
        {{{0, 0}, 0}, {{100, 0}, 180}, true},
        {{{0, 0}, 0}, {{100, 0}, 0}, false},   // one behind the other
        {{{0, 0}, 180}, {{100, 0}, 0}, false}, // back to back
        {{{0, 0}, 90}, {{0, 100}, -90}, true},
        {{{0, 0}, 0}, {{0, 100}, 180}, false}, // side by side: neither ahead
    };
    for (const Case &c : cases)
        EXPECT_EQ(buildings::poses_face_each_other(c.a, c.b), c.facing)
            << c.a.heading << " " << c.b.pos.x << "," << c.b.pos.y;
}

// ---- the palette's buildings view, driven --------------------------------------------

class BuildingsView : public PlanAppTest {
  protected:
    App &open(Layout l = {}) {
        App &a = with(std::move(l));
        a.palette_tab = PaletteTab::Buildings;
        return a;
    }
};

TEST_F(BuildingsView, AKitLandsAtTheViewsMiddleSelectedInOneStep) {
    App &a = open();
    Driver d(a);
    d.frames(3);
    const std::string key = "kit/Faller/110099";
    ASSERT_TRUE(d.shown(key));
    EXPECT_EQ(d.widget(key).value, "Station  \u00B7  Faller 110099  \u00B7  240 \u00D7 125 mm");
    // Taken before the click, so the expected place is the middle as it was when the kit was asked
    // for.
    const Vec2 middle = a.view_middle();
    d.click(key);
    d.frames(1);
    ASSERT_EQ(a.layout().buildings.size(), 1u);
    const Building &b = a.layout().buildings[0];
    EXPECT_EQ(b.maker, "Faller");
    EXPECT_EQ(b.part_no, "110099");
    EXPECT_EQ(b.pos, middle);
    EXPECT_EQ(b.heading, 0);
    EXPECT_FALSE(b.placeholder);
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Building, b.id, 0}));
    // Adding and selecting together cost one step, so a single undo takes the kit away again.
    EXPECT_EQ(a.session.undo_steps(), 1u);
    // The inspector shows it with its size at the plan's scale.
    EXPECT_EQ(d.widget("bld-title").value, "Station");
    EXPECT_EQ(d.widget("bld-size").value, "240 \u00D7 125 \u00D7 135 mm (the maker's size)");

    // The placeholder button: the default block, selected in its turn.
    d.click("bld-placeholder-add");
    d.frames(1);
    ASSERT_EQ(a.layout().buildings.size(), 2u);
    const Building &p = a.layout().buildings[1];
    ASSERT_TRUE(p.placeholder);
    EXPECT_EQ(*p.placeholder, buildings::default_placeholder());
    EXPECT_TRUE(p.maker.empty() && p.part_no.empty());
    EXPECT_EQ(a.selection.id, p.id);
    EXPECT_EQ(d.widget("bld-title").value, "Placeholder");
    // In German the maker's own name, and the note in German too.
    a.selection = Selection{Selection::Kind::Building, a.layout().buildings[0].id, 0};
    i18n::set_language(i18n::Language::De);
    a.developer = true;
    d.frames(2);
    EXPECT_EQ(d.widget("bld-title").value, "Bahnhof");
    EXPECT_EQ(d.widget(key).value, "Bahnhof  \u00B7  Faller 110099  \u00B7  240 \u00D7 125 mm");
    EXPECT_EQ(d.widget("bld-note").value,
              "Außenmaße des gebauten Bausatzes; das Modell ist ein schlichter Block dieser Größe.");
    // The language is set for the whole process, not for this App, so it has to go back to English
    // or later tests would read German texts.
    i18n::set_language(i18n::Language::En);
    d.frames(1);
    EXPECT_EQ(d.widget("bld-note").value,
              "Outer size of the assembled kit; the model is a plain block of that size.");
    a.developer = false;
}

// Kits clicked while track lies under the view's middle land beside it, on
// the board, and each beside the one before: none stands on the track or
// on another, and the check finds nothing to name.
TEST_F(BuildingsView, KitsLandBesideTheTrackAndEachOther) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 2000, 1000));
    // The tracks are 60 apart and the station is 125 deep, so it cannot stay at the view's middle
    // between them and has to be moved aside.
    add_straight(l, "main", {0, 500}, {2000, 500});
    add_straight(l, "loop", {0, 560}, {2000, 560});
    App &a = open(l);
    Driver d(a);
    d.frames(3);
    // The view's middle between the two tracks.
    a.view.pan = a.view.pan + (Vec2{1000, 530} - a.view_middle());
    d.frames(2);
    ASSERT_LT(Vec2::distance(a.view_middle(), Vec2{1000, 530}), 1.0);
    // The first kit comes again as the third, so a building also has to keep clear of an earlier
    // one of its own kind.
    for (const char *key : {"kit/Faller/110099", "kit/Faller/120099", "kit/Faller/110099"}) {
        d.click(key);
        d.frames(1);
    }
    ASSERT_EQ(a.layout().buildings.size(), 3u);
    // The issues are read after the checks have been settled, so that they belong to the layout
    // with all three kits in it.
    a.settle_checks();
    for (const Issue &i : a.issues)
        EXPECT_NE(i.check, "buildings") << i.message;
    const auto box = [&](const Building &b) {
        // The limits start inside out, so the first corner replaces all four of them.
        double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
        for (Vec2 p : buildings::footprint(a.layout(), b)) {
            lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
            lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
        return std::array{lo_x, lo_y, hi_x, hi_y};
    };
    const auto &placed = a.layout().buildings;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto [lo_x, lo_y, hi_x, hi_y] = box(placed[i]);
        // A box has to lie wholly on one side of both tracks. One reaching from 490 to 600 fails
        // both halves of the condition, and so does one squeezed in between them.
        EXPECT_TRUE(hi_y < 500 || lo_y > 560) << placed[i].id << " lies over the track";
        EXPECT_TRUE(lo_x >= 0 && hi_x <= 2000 && lo_y >= 0 && hi_y <= 1000) << placed[i].id << " off the board";
        // Going up to i compares each pair once. Two boxes are apart when one ends before the
        // other begins in x or in y; sharing an edge is allowed.
        for (std::size_t j = 0; j < i; ++j) {
            const auto o = box(placed[j]);
            EXPECT_TRUE(hi_x <= o[0] || lo_x >= o[2] || hi_y <= o[1] || lo_y >= o[3])
                << placed[i].id << " on " << placed[j].id;
        }
    }
}

TEST_F(BuildingsView, GroupsNarrowTheListAndSpecialShowsNoKits) {
    App &a = open();
    Driver d(a);
    d.frames(3);
    EXPECT_TRUE(d.shown("bld-placeholder-add"));
    EXPECT_TRUE(d.shown("kit-heading-station"));
    EXPECT_FALSE(d.shown("kit-heading-bridge")); // not a building kit
    d.click("kit-group-house");
    d.frames(2);
    EXPECT_EQ(a.kit_group, "house");
    EXPECT_FALSE(d.shown("bld-placeholder-add"));
    EXPECT_FALSE(d.shown("kit-heading-station"));
    EXPECT_TRUE(d.shown("kit/Faller/130270"));
    EXPECT_FALSE(d.shown("palette-cable-car"));
    d.click("kit-group-special");
    d.frames(2);
    EXPECT_EQ(a.kit_group, "special");
    EXPECT_FALSE(d.shown("kit/Faller/130270"));
    // The entries that belong to this group stand in the list, so the pal-nothing entry must stay
    // away although the kits are gone.
    EXPECT_FALSE(d.shown("pal-nothing"));
    EXPECT_TRUE(d.shown("palette-cable-car"));
    EXPECT_TRUE(d.shown("own-add-palette"));
    // A second click on the chosen group lifts the choice, which leaves kit_group without a value
    // and brings the full list back.
    d.click("kit-group-special");
    d.frames(2);
    EXPECT_EQ(a.kit_group, std::nullopt);
    EXPECT_TRUE(d.shown("bld-placeholder-add"));
}

// ---- the inspector -------------------------------------------------------------------

// Types over the number field under `key` and leaves it with Enter.
void bld_enter(Driver &d, std::string_view key, std::string_view text) {
    d.click(key);
    // A frame runs between the click and the text, so that the field is already being edited when
    // the characters arrive.
    d.frame();
    d.type(text);
    d.key(Key::Enter);
    d.frames(2);
}

class BuildingPanel : public PlanAppTest {
  protected:
    App &select(Building b) {
        Layout l;
        // The id is copied first because the building is moved into the layout on the next line,
        // and the selection still needs it.
        const std::string id = b.id;
        l.buildings.push_back(std::move(b));
        App &a = with(std::move(l));
        a.selection = Selection{Selection::Kind::Building, id, 0};
        return a;
    }
};

TEST_F(BuildingPanel, TurnsNormaliseAndTypedNonNumbersAreRefused) {
    Building b = bld_kit("b1", {0, 0});
    b.heading = 350;
    App &a = select(b);
    Driver d(a);
    d.frames(2);
    const auto heading = [&] { return bld_stored(a, "b1")->heading; };
    d.click("bld-turn-right");
    // Headings wrap into one full turn: 350 + 90 = 440 becomes 80, two turns left give 80 - 180 =
    // -100, which becomes 260, and a typed -30 becomes 330.
    EXPECT_EQ(heading(), 80);
    d.click("bld-turn-left");
    d.click("bld-turn-left");
    EXPECT_EQ(heading(), 260);
    bld_enter(d, "bld-heading-value", "-30");
    EXPECT_EQ(heading(), 330);
    // Both words can be read as floating-point values, so a field that merely parses its text
    // would take them. The heading has to stay at 330.
    for (const char *bad : {"nan", "inf"}) {
        bld_enter(d, "bld-heading-value", bad);
        EXPECT_EQ(heading(), 330) << bad;
    }

    // The click switches the height on, starting at 0, and a second click further down takes it
    // off again. No value and a height of 0 are therefore different states of z.
    d.click("bld-height");
    EXPECT_EQ(bld_stored(a, "b1")->z, std::optional<double>(0));
    bld_enter(d, "bld-height-value", "inf");
    EXPECT_EQ(bld_stored(a, "b1")->z, std::optional<double>(0));
    bld_enter(d, "bld-height-value", "42");
    EXPECT_EQ(bld_stored(a, "b1")->z, std::optional<double>(42));
    d.click("bld-height");
    EXPECT_FALSE(bld_stored(a, "b1")->z);
}

TEST_F(BuildingPanel, LightOutputIsSetAndZeroTakesItOff) {
    App &a = select(bld_kit("b1", {0, 0}));
    Driver d(a);
    d.frames(2);
    bld_enter(d, "bld-light-value", "17");
    const Output *o = buildings::light_of(a.layout(), "b1");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->port.address, 17);
    EXPECT_TRUE(d.shown("bld-light-name"));
    // The test clock moves on by two seconds, which sets the second entry in this field apart in
    // time from the first.
    platform.advance(std::chrono::seconds(2));
    bld_enter(d, "bld-light-value", "0");
    // The output is looked up afresh here; the pointer from before the edit must not be used any
    // more.
    EXPECT_FALSE(buildings::light_of(a.layout(), "b1"));
    EXPECT_EQ(d.widget("bld-light-value").value, "0");
}

TEST_F(BuildingPanel, PlaceholderFieldsAreOneStepPerGestureAndTheNameWaitsForFocusLoss) {
    App &a = select(bld_block("b1", {0, 0}, 200, 120));
    Driver d(a);
    d.frames(2);
    // Each call copies the placeholder out of the current layout, so a check after an edit sees
    // the new values. The building must have a placeholder for this to be valid.
    const auto ph = [&] { return *bld_stored(a, "b1")->placeholder; };
    d.drag("bld-length-value", ImVec2(200, 0));
    d.frames(2);
    EXPECT_GT(ph().length_mm, 200);
    // The drag changes the length as it goes, yet it must leave a single step, so that one undo
    // brings back 200.
    EXPECT_EQ(a.session.undo_steps(), 1u);

    platform.advance(std::chrono::seconds(2));
    d.click("bld-name");
    d.type("Mill");
    d.frames(2);
    EXPECT_EQ(ph().name, "") << "only when the field is left";
    d.key(Key::Enter);
    d.click("bld-shape-round"); // takes the focus away
    d.frames(2);
    EXPECT_EQ(ph().name, "Mill");
    EXPECT_TRUE(ph().round);
    EXPECT_EQ(d.widget("bld-title").value, "Mill");
    // Choosing the shape already set issues nothing.
    const std::size_t steps = a.session.undo_steps();
    d.click("bld-shape-round");
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), steps);
}

TEST_F(BuildingPanel, AnUnknownKitShowsItsNameAndCanBeRemoved) {
    App &a = select(bld_kit("b1", {0, 0}, "Nobody", "000"));
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bld-kit").value, "Nobody 000");
    EXPECT_FALSE(d.shown("bld-size"));
    d.click("bld-turn-right");
    EXPECT_EQ(bld_stored(a, "b1")->heading, 90);
    EXPECT_EQ(bld_stored(a, "b1")->maker, "Nobody") << "the record stays as stored";
    d.click("bld-remove");
    EXPECT_TRUE(a.layout().buildings.empty());
    // The selection goes together with the building, so the inspector is not left pointing at an
    // id the layout no longer holds.
    EXPECT_EQ(a.selection, Selection{});
    d.frames(1);
    EXPECT_FALSE(d.shown("bld-kit"));
}

} // namespace
} // namespace cv::gui::test
