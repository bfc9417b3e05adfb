// The turntable and transfer table panel and the stops it offers.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/canvas/track/parts.hpp"
#include "app/plan_objects/tables.hpp"
#include "app/run/run.hpp"
#include "app/windows/problems.hpp"
#include "app_fixture.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/join.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"
#include "ui/plan_objects/turntable_ui.hpp"

namespace cv::gui::test {
namespace {

// A table by itself: stops s0, s1 and so on, 30° apart, on tracks p9.b0, p9.b1 and so on that no
// layout here holds. Address and speed stay unset, for the tests to fill in.
Table table_of(std::size_t stops, TableKind kind = TableKind::turn) {
    Table t;
    t.id = "tt1";
    t.part_no = "T1";
    t.kind = kind;
    for (std::size_t k = 0; k < stops; ++k)
        t.positions.push_back({fmt::format("s{}", k), fmt::format("p9.b{}", k), 30.0 * k});
    if (stops > 0)
        t.default_position = "s0";
    return t;
}

TEST(TableStops, RingTracksAndTurns) {
    Layout l = chain(1);
    // Without stops there is no bridge track whose "p9." could lead to the name of a ring track.
    const Table none = table_of(0);
    EXPECT_EQ(tables::ring_track_of(none, 0), std::nullopt);
    EXPECT_TRUE(tables::table_edges(l, none).empty());

    Table t = table_of(3);
    EXPECT_EQ(tables::ring_track_of(t, 2), "p9.ring2");
    // Only the id matters here, so a copy of e1 does. push_back of a vector's own element is
    // allowed even when the vector has to grow.
    l.edges.push_back(l.edges.front());
    l.edges.back().id = "p9.ring1";
    // The bridge tracks are taken from the stops, whether or not the plan has them; ring tracks
    // count only when the plan has them, so ring0 and ring2 are absent.
    EXPECT_EQ(tables::table_edges(l, t),
              (std::set<std::string>{"p9.b0", "p9.b1", "p9.b2", "p9.ring1"}));
    EXPECT_EQ(tables::ring_stops_present(l, t), std::vector<std::size_t>{1});
    // Taken out when present, appended (not sorted back in) when not.
    EXPECT_EQ(tables::toggled_stops({2, 0}, 2), std::vector<std::uint64_t>{0});
    EXPECT_EQ(tables::toggled_stops({2, 0}, 1), (std::vector<std::uint64_t>{2, 0, 1}));

    using tables::Turn;
    struct Case {
        std::size_t stops;
        // The current stop is given by its id, the results are indexes into the positions.
        std::string current;
        std::size_t back, on, half;
    };
    // Steps wrap around the ring: from s1 of 4, back is 0, on is 2 and half is 1 + 2 = 3. An
    // unknown stop counts as 0, so back from it is 3.
    const Case cases[] = {
        {4, "s1", 0, 2, 3},
        {2, "s0", 1, 1, 1}, // "180°" and "⟳" agree
        {1, "s0", 0, 0, 0},
        {4, "gone", 3, 1, 2}, // counted from stop 0
    };
    for (const Case &c : cases) {
        const Table x = table_of(c.stops);
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::Back), c.back) << c.stops;
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::On), c.on) << c.stops;
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::Half), c.half) << c.stops;
    }
    // The table has no speed of its own, so this is the fallback for a transfer table.
    EXPECT_EQ(tables::table_speed(table_of(1, TableKind::transfer)), 15);
}

using TablePanel = AppTest;

TEST_F(TablePanel, EditsTheTableOutsideTheSimulator) {
    App &a = start({"--no-start"});
    Layout l = chain(2);
    Table t = table_of(2);
    t.positions[0].edge = "e1";
    t.positions[1].edge = "e2";
    t.address = 12;
    // Degrees per second: 360 / 0.1 gives the 3600 s expected below.
    t.speed = 0.1;
    l.tables.push_back(t);
    Table bare = table_of(0, TableKind::transfer);
    bare.id = "tt2";
    l.tables.push_back(bare);
    a.replace_layout(std::move(l), std::nullopt);
    // Which table the panel shows. The lambda below holds a reference to it, so a new value takes
    // effect with the next frames; it is declared before the driver and so outlives it.
    std::size_t shown = 0;
    Driver d(a, {1400, 900});
    d.extra = [&] { tables::table_panel(a, live_sim(a), a.ov_link.registry, shown); };
    d.frames(3);
    EXPECT_EQ(d.widget("tt-title").value, "Turntable, 2 stops");
    EXPECT_EQ(d.widget("tt-start-label").value, "Starts at");
    EXPECT_EQ(d.widget("tt-full-turn").value, "a whole turn in 3600 s");
    EXPECT_FALSE(d.shown("tt-turn-0")); // not in step with a simulator

    // The first click opens the choice of stops; the frame after it lets the entries appear before
    // one is clicked. Entries are numbered by index, so tt-stop-1 is stop "s1".
    d.click("tt-stop");
    d.frame();
    d.click("tt-stop-1");
    d.frame();
    EXPECT_EQ(a.layout().tables[0].default_position, "s1");

    // Dragged down to 0: no address.
    d.frames(30);
    d.drag("tt-address", {-200, 0});
    d.frame();
    // Passes for an empty address as well as for a stored 0.
    EXPECT_FALSE(a.layout().tables[0].address.value_or(0));

    shown = 1;
    d.frames(2);
    EXPECT_EQ(d.widget("tt-title").value, "Transfer table, 0 stops");
    EXPECT_FALSE(d.shown("tt-turn-0"));
    EXPECT_FALSE(d.shown("tt-track-0"));
}

TEST_F(TablePanel, InspectorShowsItForAPieceOfTheTable) {
    App &a = start({"--no-start"});
    Layout l = chain(3);
    l.tables.push_back(table_of(0, TableKind::transfer)); // no stops: never matched
    Table t = table_of(2);
    t.id = "tt2";
    // An edge of piece e2: the lookup below asks for "e2" and must match the part before the dot.
    t.positions[0].edge = "e2.1";
    t.positions[1].edge = "e3";
    l.tables.push_back(t);
    a.replace_layout(std::move(l), std::nullopt);
    // Index 1, as the table without stops takes index 0.
    EXPECT_EQ(tables::table_of_piece(a.layout(), "e2"), 1u);
    EXPECT_EQ(tables::table_of_piece(a.layout(), "e1"), std::nullopt);

    Driver d(a, {1400, 900});
    a.selected_edges = {"e3"};
    d.frames(2);
    EXPECT_EQ(d.widget("tt-title").value, "Turntable, 2 stops");
    EXPECT_TRUE(d.shown("insp-length")); // the piece's own rows follow
    a.selected_edges = {"e1"};
    d.frames(2);
    EXPECT_FALSE(d.shown("tt-title"));
    EXPECT_TRUE(d.shown("insp-length"));
}

constexpr const char *kH0C = "Maerklin H0 C";

// A Märklin 74861 about (1000, 1000), tp1 of piece p1, with loco L on the
// bridge of stop 13.
std::pair<Layout, TrainsFile> table_with_a_loco() {
    Layout l = turntable_74861({1000, 1000});
    // Bridge tracks count from 0, so bridge12 belongs to stop 13. The trains are made while the
    // layout is still here, before the return moves it out.
    TrainsFile trains = loco_on_bridge(l, "p1.bridge12");
    return {std::move(l), std::move(trains)};
}

// Selects the table's bridge and ring tracks. It only adds to the selection, so a test that may
// have something selected clears it first.
void select_table(App &a, std::size_t index) {
    for (const std::string &id : tables::table_edges(a.layout(), a.layout().tables[index]))
        a.selected_edges.insert(id);
}

// A turntable laid at an open end, as the palette lays it: a stop added in
// the inspector keeps the track joined to the ring, and the plan has no
// open end that is not listed.
TEST_F(TablePanel, AStopAddedKeepsTheTrackJoinedToTheRing) {
    App &a = start({"--no-start"});
    a.replace_layout(chain(1), std::nullopt);
    // The open end the new part is to be joined to.
    a.marked_end = EdgeEnd{"e1", End::B};
    tools::add_part(a, kH0C, "74861", std::nullopt, std::nullopt);
    ASSERT_EQ(a.layout().tables.size(), 1u) << a.status;
    const Edge &e1 = *edge_by_id(a.layout(), "e1");
    // A copy, since the edit below may replace the edges and leave the reference e1 dangling.
    const std::string joint = e1.b;
    // Finds the ring track that shares e1's node, or gives an empty string. It reads the layout
    // afresh at each call, so the answers before and after the edit can be compared.
    auto joined_ring = [&]() -> std::string {
        for (const Edge &e : a.layout().edges)
            if (e.id.find(".ring") != std::string::npos && (e.a == joint || e.b == joint))
                return e.id;
        return {};
    };
    const std::string ring = joined_ring();
    ASSERT_FALSE(ring.empty()) << "e1 ends at " << joint;

    Driver d(a, {1400, 900});
    a.clear_selection();
    select_table(a, 0);
    d.frames(3);
    const std::vector<std::size_t> present =
        tables::ring_stops_present(a.layout(), a.layout().tables[0]);
    // The lowest stop without a ring track: with tracks at 0 and 12 it would be 1. The click below
    // toggles, so on a stop that has its track it would take that track out.
    std::size_t free = 0;
    while (std::find(present.begin(), present.end(), free) != present.end())
        ++free;
    d.click(fmt::format("tt-track-{}", free));
    d.frames(2);
    ASSERT_EQ(tables::ring_stops_present(a.layout(), a.layout().tables[0]).size(),
              present.size() + 1)
        << a.status;
    // The same id at the same node: adding a stop must neither rename the ring track nor move its
    // end to another node.
    EXPECT_EQ(joined_ring(), ring) << "the ring track still ends where e1 does";
    EXPECT_FALSE(open_end_at(a.layout(), joint));
    // Brings the issues up to date with the edit before they are read.
    a.settle_checks();
    for (const Issue *i : problems::listed(a.issues))
        EXPECT_NE(i->key, "issue-end-unlisted") << i->object << ": " << i->message;
}

// Deleting a turntable with a loco on its bridge takes the loco off the
// track with it, said in the user's words; Undo puts both back, Redo takes
// them off again. The trains file never names track the plan lacks.
TEST_F(TablePanel, ATurntableDeletedTakesItsLocoOffAndUndoPutsItBack) {
    struct Case {
        i18n::Language lang;
        std::string off, back;
    };
    const Case cases[] = {
        {i18n::Language::En,
         "L stood on the removed track and is off the track now; Undo puts it back",
         "L back on the track"},
        {i18n::Language::De,
         "L stand auf dem entfernten Gleis und ist nun vom Gleis genommen; Rückgängig stellt den "
         "Zug zurück",
         "L wieder auf dem Gleis"},
    };
    for (const Case &c : cases) {
        // Set before the app starts, so that the whole pass runs in one language.
        i18n::set_language(c.lang);
        App &a = start({"--no-start"});
        auto [plan, trains] = table_with_a_loco();
        // The plan is moved in, but the trains are not: they are compared with the placements
        // after Undo.
        a.replace_layout(std::move(plan), std::nullopt, trains);
        Driver d(a, {1400, 900});
        d.frames(2);
        select_table(a, 0);
        d.frames(2);
        d.key(Key::Delete);
        d.frames(2);
        ASSERT_TRUE(a.layout().tables.empty()) << a.status;
        EXPECT_TRUE(a.trains.placements.empty());
        // The placements changed along with the plan, so the trains have to be marked as unsaved
        // too.
        EXPECT_TRUE(a.trains_dirty);
        // The status begins with the message of the edit itself; only the note on the loco after
        // the dash is checked.
        EXPECT_TRUE(a.status.ends_with(" — " + c.off)) << a.status;

        d.key(Key::Z, Mods{.ctrl = true});
        d.frames(2);
        ASSERT_EQ(a.layout().tables.size(), 1u) << a.status;
        // One Undo restores both the table and the placements.
        EXPECT_EQ(a.trains.placements, trains.placements);
        EXPECT_TRUE(a.status.ends_with(" — " + c.back)) << a.status;

        d.key(Key::Z, Mods{.ctrl = true, .shift = true});
        d.frames(2);
        EXPECT_TRUE(a.layout().tables.empty()) << a.status;
        EXPECT_TRUE(a.trains.placements.empty());
    }
    // The language is shared by the whole process, and the loop leaves it at German.
    i18n::set_language(i18n::Language::En);
}

// Catenary over the whole plan leaves the turntable's bridges out and
// says so; the ring tracks take it, and no wire spans the pit.
TEST_F(TablePanel, CatenaryOverAllLeavesTheBridgesOut) {
    for (const auto &[lang, note] : std::vector<std::pair<i18n::Language, std::string>>{
             {i18n::Language::En,
              "No contact wire over the bridge of tp1 (74861): the wire ends at the pit"},
             {i18n::Language::De,
              "Kein Fahrdraht über der Bühne von tp1 (74861): der Fahrdraht endet an der Grube"}}) {
        i18n::set_language(lang);
        App &a = start({"--no-start"});
        a.replace_layout(table_with_a_loco().first, std::nullopt);
        Driver d(a, {1400, 900});
        d.frames(2);
        // Selects everything, bridges included, so it is the catenary command that has to leave
        // them out.
        d.key(Key::A, Mods{.ctrl = true});
        d.frames(2);
        ASSERT_FALSE(a.selected_edges.empty());
        d.click("insp-catenary");
        d.frames(2);
        EXPECT_TRUE(a.status.ends_with(" — " + note)) << a.status;
        // Holds both ways: each track that is not a bridge has catenary, and no bridge has it.
        for (const Edge &e : a.layout().edges)
            EXPECT_EQ(e.catenary, e.id.find(".bridge") == std::string::npos) << e.id;
        // The bridges can't take a wire, so their lack of one must not make the button show a
        // mixed state.
        EXPECT_EQ(d.widget("insp-catenary").state.find("mixed"), std::string::npos)
            << d.widget("insp-catenary").state;
        const CatenaryPlan wires = catenary_masts(a.layout());
        const Vec2 centre = *a.layout().tables[0].centre;
        // The pit's radius, measured from the centre to the first point of the outline.
        const double pit = Vec2::distance(a.layout().tables[0].outline.front(), centre);
        // Without masts the loop below would check nothing and pass.
        EXPECT_FALSE(wires.masts.empty()) << "the ring tracks have catenary";
        // A span between two masts of one run: none crosses the pit.
        for (std::size_t i = 0; i + 1 < wires.masts.size(); ++i) {
            // Neighbours in the list that belong to different runs have no wire between them.
            if (wires.masts[i].run != wires.masts[i + 1].run)
                continue;
            // Tests the middle of the span: for masts on opposite sides of the pit it would fall
            // near the centre, at a distance of about 0. The factor 0.9 leaves room for spans that
            // cut slightly inside the edge.
            EXPECT_GT(Vec2::distance((wires.masts[i].wire + wires.masts[i + 1].wire) * 0.5, centre),
                      0.9 * pit)
                << "a wire over the pit, run " << wires.masts[i].run;
        }
    }
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test
