// The developer panel's sections clicked through as a user would.

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "app/inspector/developer.hpp"
#include "app_fixture.hpp"
#include "app/palette/palette.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "plan_fixtures.hpp"
#include "ui/inspector/developer_ui.hpp"

namespace cv::gui::test {
namespace {

// chain(2) with turnout t1 at n1 that sets its own trailing rule.
Layout plan_with_turnout() {
    Layout l = chain(2);
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    // The turnout gets a rule of its own so that TrailingDefault can tell it apart from the plan's
    // setting: clearing the setting must leave this value alone.
    t.trailing = Trailing::short_;
    l.turnouts.push_back(t);
    return l;
}

// Fixture that opens a plan with the developer view on. The driver works on the app by reference;
// as a member of the derived class it is destroyed before anything AppTest holds.
class DeveloperPanel : public AppTest {
  protected:
    // Takes the plan by value and moves it into the app. The reference returned belongs to the
    // fixture, so a second call in the same test would destroy the driver behind the first one.
    Driver &open(Layout l, ImVec2 window = {1500, 950}) {
        start({"--no-start"});
        app->developer = true;
        // Replacing the plan leaves no undo step, so the tests below can count their steps from
        // zero.
        app->replace_layout(std::move(l), std::nullopt);
        driver = std::make_unique<Driver>(*app, window);
        driver->frames(2);
        // The developer section opens with the developer view.
        EXPECT_EQ(driver->widget("dev-panel").state, "open");
        return *driver;
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(DeveloperPanel, TheFlexToolChoosesItsType) {
    Driver &d = open(on_flex_system(free_flex(600)));
    EXPECT_FALSE(d.shown("dev-flex-type"));
    d.key(Key::F);
    d.frames(1);
    ASSERT_EQ(app->tool, Tool::Flex);
    EXPECT_EQ(d.widget("dev-flex-type").value, "any length (one piece) \u23f7");
    const auto offered = flex_type_systems(app->session.library(), app->layout_systems());
    ASSERT_FALSE(offered.empty());
    const FlexChoice &type = offered.front().rows.front().choice;
    d.click("dev-flex-type");
    d.click("dev-flex-type/" + offered.front().system + "/" + type.part_no);
    // The palette's choice, which the tool lays.
    EXPECT_EQ(app->flex_card, (FlexCard{type.part_no, type.max_len_mm}));
    d.frames(1);
    d.click("dev-flex-type");
    d.click("dev-flex-type/any");
    EXPECT_FALSE(app->flex_card);
    // Choosing a type changes what the tool will lay, not the plan, so there is nothing to undo.
    EXPECT_EQ(app->session.undo_steps(), 0u);
}

TEST_F(DeveloperPanel, GapsConfirmedOneByOne) {
    Driver &d = open(chain(3, 5)); // e1 | e2 | e3, 5 mm apart
    EXPECT_EQ(d.widget("gaps_section").value, "Gaps to confirm (2)");
    EXPECT_EQ(d.widget("gaps_section").state, "open");
    EXPECT_EQ(d.widget("gap-0").value, "e1 24188 ↔ e2 24188: 5.0 mm, 0.0°, 0 mm height");
    EXPECT_FALSE(d.shown("gaps-closed"));

    d.click("gap-show-0");
    d.frames(1);
    d.click("gap-open-0");
    d.frames(1);
    EXPECT_EQ(app->layout().plan_edits.open_gaps.size(), 1u);
    EXPECT_EQ(d.widget("gaps_section").value, "Gaps to confirm (1)");

    // Rows are numbered over the gaps still to confirm. With e1 | e2 confirmed as open, the gap e2
    // | e3 has moved up from row 1 to row 0.
    d.click("gap-close-0");
    d.frames(1);
    EXPECT_EQ(app->status, "gap closed");
    EXPECT_EQ(app->session.undo_steps(), 2u);
    // Only a closure left: the section stays, closed, with 0 in its title.
    EXPECT_EQ(d.widget("gaps_section").value, "Gaps to confirm (0)");
    EXPECT_EQ(d.widget("gaps_section").state, "");
    d.click("gaps_section");
    d.frames(1);
    // Only the closure counts here; the gap confirmed as open is in neither this line nor the
    // title's number.
    EXPECT_EQ(d.widget("gaps-closed").value, "1 gaps confirmed closed");
    EXPECT_FALSE(d.shown("gaps-close-all"));
}

TEST_F(DeveloperPanel, SixtyRowsAndAllListedClosed) {
    // 62 pieces in a row have 61 joints, each a gap: rows 0 to 59 are listed and one is left for
    // the "more" line.
    Driver &d = open(chain(62, 5), {1500, 4000}); // tall enough for every row
    EXPECT_TRUE(d.shown("gap-59"));
    EXPECT_FALSE(d.shown("gap-60"));
    EXPECT_EQ(d.widget("gaps-more").value, "… and 1 more");
    d.click("gaps-close-all");
    d.frames(1);
    // The button also closes the gap that has no row, hence 61 and not 60, all in a single undo
    // step.
    EXPECT_EQ(app->status, "closed 61 gaps");
    EXPECT_EQ(app->session.undo_steps(), 1u);
    EXPECT_TRUE(find_gaps(app->layout()).empty());
}

TEST_F(DeveloperPanel, NoGapsNoSection) {
    Driver &d = open(chain(3));
    EXPECT_FALSE(d.shown("gaps_section"));
    // Another part of the panel is drawn, so the missing section is not just a panel that failed
    // to show.
    EXPECT_TRUE(d.shown("blocks_panel"));
}

TEST_F(DeveloperPanel, TrailingDefault) {
    Layout l = plan_with_turnout();
    l.settings.trailing = Trailing::merge;
    Driver &d = open(l);
    d.click("layout_settings");
    d.frames(1);
    // Shown although the list does not offer it.
    EXPECT_EQ(d.widget("layout-trailing").value, "merges: nothing moves (a car system's fork)");
    d.click("layout-trailing");
    d.frames(1);
    EXPECT_FALSE(d.shown("trailing-3"));
    d.click("trailing-0"); // by part: no setting at all
    d.frames(1);
    // The first entry empties the optional instead of storing a value that means "by part".
    EXPECT_FALSE(app->layout().settings.trailing);
    EXPECT_EQ(app->layout().turnouts.front().trailing, std::optional(Trailing::short_));
    EXPECT_EQ(app->session.undo_steps(), 1u);

    d.click("layout-trailing");
    d.frames(1);
    d.click("trailing-0"); // the current entry again: nothing
    d.frames(1);
    EXPECT_EQ(app->session.undo_steps(), 1u);
    ASSERT_TRUE(app->undo().ok());
    EXPECT_EQ(app->layout().settings.trailing, std::optional(Trailing::merge));
}

TEST_F(DeveloperPanel, CheckListSelectsWhatItCan) {
    Driver &d = open(plan_with_turnout());
    app->issues = {Issue::make(Severity::contradiction, "t1", "broken"),
                   Issue::make(Severity::warning, "n0", "open"),
                   Issue::make(Severity::hint, "e1", "a piece")};
    d.frames(1);
    // Three issues are set but the title counts two: the hint is in neither number.
    EXPECT_EQ(d.widget("layout_check").value, "Check — 1 error(s), 1 warning(s), as the problems list counts them");
    d.click("layout_check");
    d.frames(1);
    EXPECT_EQ(d.widget("issue-0").value, "error: t1: broken");
    using K = Selection::Kind;
    const Selection turnout{.kind = K::Turnout, .id = "t1"}, end{.kind = K::TrackEnd, .id = "n0"};
    // Each click starts from another selection that stands, its panel drawn
    // (the list moves with what the panel above it shows).
    const std::tuple<std::string, Selection, Selection> clicks[] = {
        {"issue-0", end, turnout},
        {"issue-1", turnout, end},
        {"issue-2", turnout, {}}, // a piece is not looked up
    };
    for (const auto &[key, before, want] : clicks) {
        app->selection = before;
        d.frames(2);
        // Without this check the last case could pass for the wrong reason: it expects an empty
        // selection, which a selection dropped before the click would give as well.
        ASSERT_EQ(app->selection, before) << key;
        d.click(key);
        d.frames(1);
        EXPECT_EQ(app->selection, want) << key;
    }
}

TEST_F(DeveloperPanel, PickersTakeTheKeyboardAndKeepTheirText) {
    start({"--no-start"});
    Driver d(*app);
    bool second = false;
    std::vector<panels::PickerInput> got;
    // The picker's result is recorded at each draw; the flag, captured by reference, switches
    // which picker is drawn.
    d.extra = [&] { got.push_back(panels::picker(second ? "other" : "blocks")); };
    d.frames(2);
    d.type("  Block  7 "); // no click: the open list's field has the keyboard
    d.frames(1);
    // The text is split at blanks, with the extra ones dropped, and put in lower case.
    EXPECT_EQ(got.back().terms, (std::vector<std::string>{"block", "7"}));
    EXPECT_FALSE(got.back().enter);
    // Enter may be reported in a draw that is not the last, so the record is emptied first and
    // then searched as a whole.
    got.clear();
    d.key(Key::Enter);
    EXPECT_TRUE(
        std::any_of(got.begin(), got.end(), [](const panels::PickerInput &p) { return p.enter; }));

    second = true;
    d.frames(2);
    // Each picker keeps text under its own name: "other" starts empty, and "blocks" still has its
    // terms after frames in which it was not drawn.
    EXPECT_TRUE(got.back().terms.empty());
    second = false;
    d.frames(2);
    EXPECT_EQ(got.back().terms, (std::vector<std::string>{"block", "7"}));
}

TEST_F(DeveloperPanel, AddressDragIsOneStep) {
    Layout l = chain(2);
    Section s;
    s.id = "s1";
    s.intervals.push_back({"e1", 0, 100});
    l.sections.push_back(s);
    PointSensor p;
    p.id = "p1";
    p.address = 3;
    p.edge = "e2";
    p.offset_mm = 50;
    l.point_sensors.push_back(p);
    Driver &d = open(l);
    for (const auto &[kind, id] : {std::pair{Selection::Kind::Section, "s1"},
                                   std::pair{Selection::Kind::PointSensor, "p1"}}) {
        // Counted afresh for each object, so each drag must add exactly one step however many
        // values it passes through.
        const std::size_t steps = app->session.undo_steps();
        app->selection = Selection{.kind = kind, .id = id};
        d.frames(30); // a press soon after the last one would be a double click
        d.drag("sensor-address", {40, 0});
        d.frames(1);
        EXPECT_EQ(app->session.undo_steps(), steps + 1) << id << ": " << app->status;
    }
    const auto *sec = section_by_id(app->layout(), "s1");
    const auto *sensor = point_sensor_by_id(app->layout(), "p1");
    ASSERT_TRUE(sec && sensor);
    // The section began without an address and the sensor with 3; a missing address reads as 0 and
    // fails either check.
    EXPECT_GT(sec->address.value_or(0), 0);
    EXPECT_GT(sensor->address.value_or(0), 3);

    d.click("contact-green"); // unticked with address 0: still no action
    d.frames(1);
    EXPECT_FALSE(point_sensor_by_id(app->layout(), "p1")->action);
    d.frames(30);
    d.drag("contact-address", {40, 0});
    d.frames(1);
    const auto *after = point_sensor_by_id(app->layout(), "p1");
    ASSERT_TRUE(after->action);
    // The drag away from address 0 is what creates the action. It takes green, the box's state
    // while there is no action, so the earlier untick has left nothing behind.
    EXPECT_EQ(after->action->position, PortColor::green); // ticked while there was none
}

TEST(DeveloperRows, GapEndOfAVanishedEdge) {
    // chain(1) has no edge "gone", so the part number after the id is empty and only the
    // separating blank remains; a known edge reads like "e1 24188".
    EXPECT_EQ(developer::gap_end_text(chain(1), {"gone", End::A}), "gone ");
}

} // namespace
} // namespace cv::gui::test
