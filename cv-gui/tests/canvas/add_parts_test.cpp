// Placing library parts, turning them, turntables lined up with an open
// end and the flex tool's second click, on the built-in library.

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/canvas/track/helix_window.hpp"
#include "app/canvas/track/parts.hpp"
#include "cv/edit/modules.hpp"
#include "cv/i18n/language.hpp"
#include "cv/layout/join.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr const char *kSystem = "Maerklin H0 C";

using AddParts = PlanAppTest;

// Module "lone" on a board from x = 2000 to its end plate "B" (profile
// H0-2B00) at x = 3000, with the plate's two track points.
Layout plated_module() {
    Layout l;
    Module m;
    m.id = "lone";
    m.plates = {EndPlate{"B", {3000, 0}, {3000, 546}, "H0-2B00", false, std::nullopt}};
    l.modules = {m};
    Board b;
    b.module = "lone";
    b.outline = {{2000, 0}, {3000, 0}, {3000, 546}, {2000, 546}};
    l.boards = {b};
    return l;
}

double turned(double deg) {
    return std::fmod(deg + 180.0, 360.0);
}

TEST_F(AddParts, APartGoesOnAtTheMarkedEndAndTheMarkMovesOn) {
    App &a = with(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    tools::add_part(a, kSystem, "24188", std::nullopt, std::nullopt);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.last_part, (PartKey{kSystem, "24188"}));
    ASSERT_TRUE(a.marked_end);
    EXPECT_NE(a.marked_end->edge, "e1");
    // The new piece hangs on n1.
    const Edge &added = a.layout().edges.back();
    EXPECT_TRUE(added.a == "n1" || added.b == "n1");

    tools::add_part(a, kSystem, "no-such-part", std::nullopt, std::nullopt);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.last_part, (PartKey{kSystem, "24188"}));
    EXPECT_FALSE(a.status.empty());
}

TEST_F(AddParts, WithoutAnEndAPartLandsInTheMiddleOfBoardOrView) {
    {
        Layout l;
        l.boards.resize(1);
        l.boards[0].outline = {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}};
        App &a = with(l);
        tools::add_part(a, kSystem, "24188", std::nullopt, std::nullopt);
        ASSERT_FALSE(a.layout().plan_edits.added.empty()) << a.status;
        ASSERT_TRUE(a.layout().plan_edits.added[0].pose);
        EXPECT_EQ(a.layout().plan_edits.added[0].pose->pos, (Vec2{500, 300}));
    }
    {
        App &a = with(Layout{});
        a.view.pan = {100, 200};
        a.view.zoom = 0.5f;
        a.canvas_rect = {0, 0, 800, 400};
        tools::add_part(a, kSystem, "24188", std::nullopt, std::nullopt);
        ASSERT_FALSE(a.layout().plan_edits.added.empty()) << a.status;
        EXPECT_EQ(a.layout().plan_edits.added[0].pose->pos, (Vec2{900, 600}));
        // A drop point wins over the marked end.
        tools::add_part(a, kSystem, "24188", std::nullopt, Vec2{-500, -500});
        EXPECT_EQ(a.layout().plan_edits.added.back().pose->pos, (Vec2{-500, -500}));
    }
}

TEST_F(AddParts, ADropNearAnEndPlateLandsOnItsTrackPoint) {
    App &a = with(plated_module());
    a.view.zoom = 1;
    const auto points = edit::modules::plate_track_points(a.layout());
    ASSERT_EQ(points.size(), 2u);
    const edit::modules::PlatePoint &p = points.front();
    tools::add_part(a, kSystem, "24188", std::nullopt, p.at + Vec2{-10, 1});
    ASSERT_EQ(a.layout().plan_edits.added.size(), 1u) << a.status;
    const auto &placed = a.layout().plan_edits.added[0];
    ASSERT_TRUE(placed.pose);
    EXPECT_EQ(placed.pose->pos, p.at);
    EXPECT_DOUBLE_EQ(placed.pose->heading, turned(p.heading_deg));
    // Beyond 24 screen points the drop stays where it was let go.
    tools::add_part(a, kSystem, "24188", std::nullopt, p.at + Vec2{-30, 0});
    EXPECT_EQ(a.layout().plan_edits.added.back().pose->pos, (p.at + Vec2{-30, 0}));
}

TEST_F(AddParts, FlexStartsAndEndsAtEndPlates) {
    App &a = with(plated_module());
    Driver d(a);
    d.frames(2);
    a.view.pan = {2500, -100};
    a.view.zoom = 1;
    d.key(Key::F);
    const auto points = edit::modules::plate_track_points(a.layout());
    ASSERT_EQ(points.size(), 2u);
    const edit::modules::PlatePoint &p = points.front();
    d.click_plan(p.at + Vec2{-5, 3});
    ASSERT_TRUE(a.flex_plate_start) << a.status;
    EXPECT_EQ((*a.flex_plate_start)[0], p.at.x);
    EXPECT_EQ((*a.flex_plate_start)[1], p.at.y);
    EXPECT_DOUBLE_EQ((*a.flex_plate_start)[2], turned(p.heading_deg));
    d.click_plan(p.at + Vec2{-400, 0});
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 1u) << a.status;
    const FlexEdit &f = a.layout().plan_edits.flex.front();
    ASSERT_TRUE(f.free_start);
    EXPECT_EQ((Vec2{f.free_start->x, f.free_start->y}), p.at);

    // Laid from inside the module to the plate: the end takes the track
    // point, square to the plate.
    a.flex_plate_start = std::array<double, 4>{2500, p.at.y, 0, 0};
    tools::lay_flex(a, std::nullopt, points.back().at + Vec2{-8, 0});
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 2u) << a.status;
    const FlexEdit &g = a.layout().plan_edits.flex.back();
    ASSERT_TRUE(g.free_end);
    EXPECT_EQ((Vec2{g.free_end->x, g.free_end->y}), points.back().at);
    EXPECT_DOUBLE_EQ(g.free_end->heading, points.back().heading_deg);
}

TEST_F(AddParts, TurningAPieceRemembersItsPortForTheNextOne) {
    App &a = with(Layout{});
    tools::add_part(a, kSystem, "24188", std::nullopt, Vec2{0, 0});
    ASSERT_EQ(a.layout().plan_edits.added.size(), 1u) << a.status;
    a.selected_edges = {a.layout().edges.front().id};
    tools::turn_piece(a);
    EXPECT_EQ(a.part_port(kSystem, "24188"), a.layout().plan_edits.added[0].port);
    EXPECT_EQ(a.part_port(kSystem, "24188"), 1u);
    EXPECT_FALSE(a.selected_edges.empty());

    // A turnout's edges are one piece.
    a.clear_selection();
    tools::add_part(a, kSystem, "24611", std::nullopt, Vec2{-800, -800});
    for (const Edge &e : a.layout().edges)
        if (e.source.part_no == "24611")
            a.selected_edges.insert(e.id);
    ASSERT_GT(a.selected_edges.size(), 1u);
    const auto before_turn = a.session.undo_steps();
    tools::turn_piece(a);
    EXPECT_EQ(a.session.undo_steps(), before_turn + 1) << a.status;

    // Two pieces, or nothing at all: nothing to turn.
    tools::add_part(a, kSystem, "24188", std::nullopt, Vec2{500, 500});
    for (const Edge &e : a.layout().edges)
        a.selected_edges.insert(e.id);
    const auto steps = a.session.undo_steps();
    tools::turn_piece(a);
    EXPECT_EQ(a.status, "Select one piece to turn, or place one first");
    a.clear_selection();
    tools::turn_piece(a);
    EXPECT_EQ(a.session.undo_steps(), steps);
}

TEST_F(AddParts, ATurntableIsJoinedToTheMarkedEndInOneStep) {
    App &a = with(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    tools::add_part(a, kSystem, "74861", std::nullopt, std::nullopt);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_FALSE(a.selected_edges.empty());
    EXPECT_FALSE(a.marked_end);
    EXPECT_FALSE(open_end_at(a.layout(), "n1")) << "the end is joined to the ring";
    EXPECT_FALSE(a.layout().tables.empty());
    // Recently used, and A adds it again.
    ASSERT_FALSE(a.palette_recent.empty());
    EXPECT_EQ(a.palette_recent.front(), PartKey(kSystem, "74861"));
    EXPECT_EQ(a.last_part, PartKey(kSystem, "74861"));
}

// Layout → Add helix opens the helix's values on what it takes on this
// plan: a radius of the plan's system that fits the board.
TEST_F(AddParts, TheHelixMenuOpensItsValuesAndAddLaysThem) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 2440, 1220));
    l.settings.systems = {"PIKO A"};
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    d.click("menu-layout");
    d.frame();
    d.click_menu_item("menu-helix");
    d.frames(2);
    ASSERT_TRUE(a.helix_params);
    EXPECT_TRUE(d.window_shown("helix-title"));
    EXPECT_EQ(d.widget("helix-system").value, "PIKO A");
    const json::Value *radius = a.helix_params->find("radius");
    ASSERT_TRUE(radius && radius->is_number());
    EXPECT_EQ(d.widget("tpl-param-radius").value, tools::radius_text(radius->to_double()) + " mm");
    EXPECT_TRUE(a.layout().edges.empty());

    d.click("helix-add");
    d.frame();
    EXPECT_FALSE(a.helix_params);
    EXPECT_GT(a.layout().edges.size(), 3u) << a.status;
    ASSERT_EQ(a.layout().templates.size(), 1u);
    EXPECT_EQ(a.layout().edges.front().source.part_no.empty(), false);

    // Cancel lays nothing.
    tools::open_helix(a);
    d.frames(2);
    d.click("helix-cancel");
    d.frame();
    EXPECT_FALSE(a.helix_params);
    EXPECT_EQ(a.layout().templates.size(), 1u);
}

// The helix window offers only curves the helix can be laid on. A TT plan
// left at 1:87 (as plans were made before they took their system's scale)
// asks a rise no TT curve climbs within the grade: the widest is offered
// with the grade it climbs, in the interface's language; on a board no
// curve fits, the reason stands in the radius's place and nothing can be
// added. The total rise is the turns times the rise, the tracks a count.
TEST_F(AddParts, TheHelixWindowSaysWhyNoCurveServes) {
    i18n::set_language(i18n::Language::De);
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 2440, 1220));
    l.settings.systems = {"Tillig TT Modellgleis"};
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    tools::open_helix(a);
    d.frames(2);
    ASSERT_TRUE(d.window_shown("helix-title"));
    const json::Value *radius = a.helix_params->find("radius");
    ASSERT_TRUE(radius && radius->is_number());
    EXPECT_GT(radius->to_double(), 0);
    EXPECT_EQ(d.widget("tpl-param-radius").value, tools::radius_text(radius->to_double()) + " mm");
    const std::string note = d.widget("helix-note").value;
    EXPECT_TRUE(note.starts_with("R" + tools::radius_text(radius->to_double()) + " steigt ")) << note;
    EXPECT_NE(note.find("kein größerer Radius von Tillig TT Modellgleis passt auf die Platte"), std::string::npos)
        << note;
    EXPECT_EQ(d.widget("tpl-param-total_rise").value, "208,0 mm");
    EXPECT_EQ(d.widget("tpl-param-tracks").value, "1");
    d.frames(8); // the window settles where it fits, its note wrapped
    d.click("helix-add");
    d.frame();
    EXPECT_GT(a.layout().edges.size(), 3u) << a.status;

    Layout small;
    small.boards.push_back(Board::rectangle("Board", 500, 500));
    small.settings.systems = {"Tillig TT Modellgleis"};
    small.settings.scale = 120;
    App &b = with(std::move(small));
    Driver e(b);
    e.frames(2);
    tools::open_helix(b);
    e.frames(2);
    EXPECT_EQ(e.widget("tpl-param-radius").value, "\u2013");
    EXPECT_EQ(e.widget("helix-note").value,
              "Keine Kurve von Tillig TT Modellgleis passt als Wendel auf eine Platte von 500 × 500 mm.");
    e.click("helix-add");
    e.frame();
    EXPECT_TRUE(b.layout().edges.empty());
    EXPECT_TRUE(b.helix_params);
    i18n::set_language(i18n::Language::En);
}

// The helix's values read whole in both languages: each number with its
// unit fits its field, and each label ends before its field begins.
TEST_F(AddParts, TheHelixValuesKeepTheirRoomInBothLanguages) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 2440, 1220));
    l.settings.systems = {"PIKO A"};
    App &a = with(std::move(l));
    Driver d(a);
    for (const i18n::Language lang : {i18n::Language(i18n::Language::En), i18n::Language(i18n::Language::De)}) {
        SCOPED_TRACE(lang.code());
        i18n::set_language(lang);
        d.frames(2);
        d.click("menu-layout");
        d.frame();
        d.click_menu_item("menu-helix");
        d.frames(2);
        ASSERT_TRUE(d.window_shown("helix-title"));
        const float padding = ImGui::GetStyle().FramePadding.x;
        for (const char *key : {"radius", "turns", "rise_per_turn", "total_rise", "tracks"}) {
            const ui::ProbeEntry &field = d.widget(std::string("tpl-param-") + key);
            const ui::ProbeEntry &label = d.widget(std::string("tpl-param-") + key + "-label");
            EXPECT_GE(field.w, ImGui::CalcTextSize(field.value.c_str()).x + 2 * padding)
                << key << " shows \"" << field.value << "\" in " << field.w << " points";
            EXPECT_LE(label.x + label.w, field.x) << key << ": \"" << label.value << "\"";
        }
        d.click("helix-cancel");
        d.frame();
    }
    i18n::set_language(i18n::Language::En);
}

TEST_F(AddParts, ChosenPartNeedsAChoice) {
    App &a = with(chain(1));
    tools::add_chosen_part(a, EdgeEnd{"e1", End::B});
    EXPECT_EQ(a.status, "Choose a part in the palette first");
    EXPECT_EQ(a.session.undo_steps(), 0u);
    a.chosen_part = "24188";
    tools::add_chosen_part(a, EdgeEnd{"e1", End::B});
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
}

TEST_F(AddParts, LayingFlex) {
    {
        // From an open end to a point ahead: one step, the new edges selected.
        App &a = with(chain(1));
        a.flex_start = EdgeEnd{"e1", End::B};
        tools::lay_flex(a, std::nullopt, Vec2{400, 50});
        EXPECT_EQ(a.status, "Flex laid");
        EXPECT_EQ(a.session.undo_steps(), 1u);
        EXPECT_FALSE(a.flex_start);
        ASSERT_FALSE(a.selected_edges.empty());
        EXPECT_TRUE(a.selected_edges.begin()->starts_with("flex1")) << *a.selected_edges.begin();
        ASSERT_TRUE(a.undo().ok());
        EXPECT_EQ(a.layout(), chain(1));
    }
    {
        // A free start and a point behind it: nothing changes, not even the
        // start node.
        App &a = with(chain(1));
        a.flex_plate_start = std::array<double, 4>{1000, 0, 0, 0};
        tools::lay_flex(a, std::nullopt, Vec2{500, 0});
        EXPECT_TRUE(a.status.starts_with("Cannot lay flex: ")) << a.status;
        EXPECT_EQ(a.session.undo_steps(), 0u);
        EXPECT_EQ(a.layout(), chain(1));
        EXPECT_FALSE(a.flex_plate_start);
    }
    {
        App &a = with(chain(1));
        tools::lay_flex(a, std::nullopt, Vec2{500, 0}); // no pending start
        EXPECT_EQ(a.session.undo_steps(), 0u);
        a.flex_start = EdgeEnd{"gone", End::A};
        tools::lay_flex(a, std::nullopt, Vec2{500, 0});
        EXPECT_TRUE(a.flex_start) << "an end that is gone keeps the start pending";
    }
}

} // namespace
} // namespace cv::gui::test
