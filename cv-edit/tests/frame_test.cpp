/*
 * Checks the frame that runs an editing operation on a layout and then judges the result. After
 * the operation the frame works out which edges and open ends are new, unless the operation
 * reported its own, and refuses changes to locked layers, ids newly held twice and new ids that
 * are too long. It also brings the terrain's track values up to date. The tests pass small lambdas
 * as operations, so that a test can provoke one rule without a real command. Layouts mostly come
 * from chain(n), a row of n edges e1, e2 and so on between the nodes n0 to n(n).
 */
#include "session/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "cv/base/text.hpp"
#include "cv/layout/long_ids.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

using test::chain;

const tracklib::Library &lib() { return tracklib::Library::global(); }

// The layout goes to the frame itself, with no copy made here. Where a test compares it with its
// earlier state after a refusal, it is the frame that must have left it unchanged.
Result<EditOutcome> run(Layout &l, const OperationFn &op, Guard g = Guard::guarded) {
    return apply_frame(l, lib(), g, op);
}

TEST(EditFrame, NewEdgesSortedAndEndsOnNewEdgesFirst) {
    Layout l = chain(2); // open at n0 and n2
    auto out = run(l, [](Layout &x) -> Result<EditOutcome> {
        // Uncovers an end at n1 (on an old edge) and lays two new pieces.
        x.track_ends.push_back({"n1", false});
        // The chain holds n0, n1 and n2, so the three nodes added here have the indices 3, 4 and 5
        // used below. z and y meet at z:b, which is therefore no open end.
        x.nodes.push_back(test::node("z:a", 0, 500));
        x.nodes.push_back(test::node("z:b", 100, 500));
        x.nodes.push_back(test::node("y:b", 200, 500));
        // z is laid before y, so the order y, z in the outcome shows that the list is sorted and
        // not in the order of laying.
        x.edges.push_back(test::straight("z", x.nodes[3], x.nodes[4], 7));
        x.edges.push_back(test::straight("y", x.nodes[4], x.nodes[5], 8));
        x.track_ends.push_back({"z:a", false});
        x.track_ends.push_back({"y:b", false});
        return EditOutcome::make("Lay");
    });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->changed, (std::vector<std::string>{"y", "z"}));
    // Node order y:b, z:a before n1, which sorts earlier but lies on an old edge.
    ASSERT_EQ(out->new_ends.size(), 3u);
    EXPECT_EQ(out->new_ends[0], (EdgeEnd{"y", End::B}));
    EXPECT_EQ(out->new_ends[1], (EdgeEnd{"z", End::A}));
    // e1 and e2 both touch n1; the end reported for it is that of e1.
    EXPECT_EQ(out->new_ends[2], (EdgeEnd{"e1", End::B}));
}

TEST(EditFrame, OperationListsAreKeptAndFailuresPassThrough) {
    Layout l = chain(2);
    // n2 was open before the operation, so the frame would not find it as a new end. The lists
    // given by the operation come back as they are, neither replaced nor added to.
    auto own = run(l, [](Layout &x) -> Result<EditOutcome> {
        x.edges[0].height_b = 5;
        auto o = EditOutcome::make("Raise");
        o.changed = {"e1"};
        o.new_ends = {EdgeEnd{"e2", End::B}};
        return o;
    });
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->changed, (std::vector<std::string>{"e1"}));
    EXPECT_EQ(own->new_ends, (std::vector<EdgeEnd>{{"e2", End::B}}));

    // The frame fills in edges with new ids. An edge that keeps its id and has another height is
    // not among them, so an operation that wants it reported must name it.
    auto none = run(l, [](Layout &x) -> Result<EditOutcome> {
        x.edges[1].height_b = 5; // changes an edge, reports nothing
        return EditOutcome::make("Raise");
    });
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->changed.empty());
    EXPECT_TRUE(none->new_ends.empty());

    auto bad = run(l, [](Layout &) -> Result<EditOutcome> { return fail("no building b7"); });
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "no building b7");
}

// e1 on the locked layer "yard"; e2 on the default layer. Table t1 has a
// stop on e1; magnet m1 and IR module ir1 stand on "yard", magnet m2 on e2
// of the default layer.
Layout locked_yard() {
    Layout l = chain(2);
    l.edges[0].layer = "yard";
    l.layers.push_back(Layer{"yard", "", false, true});
    l.boards.push_back(Board::rectangle("A", 600, 400));
    l.boards.push_back(Board::rectangle("B", 600, 400));
    for (auto &b : l.boards)
        b.layer = "yard";
    Table t;
    t.id = "t1";
    t.kind = TableKind::turn;
    // The table is given no layer of its own. The guard has to reach it through its stop on e1,
    // although its start stop is on e2.
    t.positions = {TablePosition{"1", "e2", 0.0}, TablePosition{"2", "e1", 180.0}};
    t.default_position = "1";
    l.tables.push_back(t);
    Magnet m;
    m.id = "m1";
    // The magnet stands on unlocked track while its own layer is locked. This separates the rule
    // for an object's layer from the rule for the track under it.
    m.edge = "e2";
    m.layer = "yard";
    l.magnets.push_back(m);
    // The same record is used again, so m2 also stands on e2 and differs from m1 in its id and its
    // layer.
    m.id = "m2";
    m.layer = "";
    l.magnets.push_back(m);
    IrModule ir;
    ir.id = "ir1";
    ir.layer = "yard";
    l.ir_modules.push_back(ir);
    return l;
}

TEST(EditFrame, LockedLayerGuard) {
    struct Case {
        const char *what;
        OperationFn op;
        Guard guard;
        bool refused;
    };
    const Case cases[] = {
        {"moving an end node of a locked edge",
         [](Layout &x) -> Result<EditOutcome> {
             // A node has no say over layers here; n0 is protected because the locked edge e1 ends
             // there, and even half a millimetre counts.
             x.nodes[0].pos.x += 0.5;
             return EditOutcome::make("Move");
         },
         Guard::guarded, true},
        {"moving the edge off the locked layer",
         [](Layout &x) -> Result<EditOutcome> {
             // After this edit e1 is no longer on a locked layer, so looking at the result alone
             // would let it pass. The layer it had before has to count.
             x.edges[0].layer = "";
             return EditOutcome::make("Set layer");
         },
         Guard::guarded, true},
        {"the same as an exempt layer operation",
         [](Layout &x) -> Result<EditOutcome> {
             // Exactly the edit refused above; the guard argument alone makes the difference.
             x.edges[0].layer = "";
             return EditOutcome::make("Merge layers");
         },
         Guard::exempt, false},
        {"attaching new track at a locked end node",
         [](Layout &x) -> Result<EditOutcome> {
             // The new edge shares n0 with e1, but neither e1 nor the node is altered, so track
             // may be joined to locked track.
             x.nodes.push_back(test::node("q", -100));
             x.edges.push_back(test::straight("q1", x.nodes.back(), x.nodes[0], 9));
             return EditOutcome::make("Add");
         },
         Guard::guarded, false},
        {"reordering locked boards",
         [](Layout &x) -> Result<EditOutcome> {
             // The boards keep their contents and change places, which shows that records are
             // matched by something other than their position.
             std::swap(x.boards[0], x.boards[1]);
             return EditOutcome::make("Reorder");
         },
         Guard::guarded, false},
        {"changing one number of a locked board",
         [](Layout &x) -> Result<EditOutcome> {
             x.boards[1].z_mm = 1;
             return EditOutcome::make("Raise board");
         },
         Guard::guarded, true},
        {"changing unlocked track",
         [](Layout &x) -> Result<EditOutcome> {
             x.edges[1].height_b = 3;
             return EditOutcome::make("Raise");
         },
         Guard::guarded, false},
        {"a decoder address for a table with a stop on locked track",
         [](Layout &x) -> Result<EditOutcome> {
             // Neither the address nor the start stop below touches the locked edge itself; the
             // table as a whole is closed to changes because one of its stops is there.
             x.tables[0].address = 40;
             return EditOutcome::make("Set table");
         },
         Guard::guarded, true},
        {"another start stop for it",
         [](Layout &x) -> Result<EditOutcome> {
             x.tables[0].default_position = "2";
             return EditOutcome::make("Set table");
         },
         Guard::guarded, true},
        {"a magnet placed onto the locked layer",
         [](Layout &x) -> Result<EditOutcome> {
             // The copy keeps the layer of m1. The new record is absent from the layout before the
             // edit, so here the layer in the result has to count.
             Magnet m = x.magnets[0];
             m.id = "m3";
             x.magnets.push_back(m);
             return EditOutcome::make("Place magnet");
         },
         Guard::guarded, true},
        {"a magnet of the locked layer removed",
         [](Layout &x) -> Result<EditOutcome> {
             // The opposite case: the magnet is missing from the result, and its layer can be
             // found just in the layout before.
             x.magnets.erase(x.magnets.begin());
             return EditOutcome::make("Remove magnet");
         },
         Guard::guarded, true},
        {"a magnet moved on locked track",
         [](Layout &x) -> Result<EditOutcome> {
             // This is m2, on the default layer. It is refused for the track it moves to, not for
             // its own layer.
             x.magnets[1].edge = "e1";
             return EditOutcome::make("Place magnet");
         },
         Guard::guarded, true},
        {"an IR module of the locked layer changed",
         [](Layout &x) -> Result<EditOutcome> {
             x.ir_modules[0].default_state = "red";
             return EditOutcome::make("Place IR module");
         },
         Guard::guarded, true},
        {"a magnet of the default layer on open track changed",
         [](Layout &x) -> Result<EditOutcome> {
             // Again m2, but left on e2: neither its layer nor its track is locked, so the change
             // passes.
             x.magnets[1].offset_mm = 12;
             return EditOutcome::make("Place magnet");
         },
         Guard::guarded, false},
    };
    // A new layout is built for each case, so no case sees what an earlier one changed.
    for (const auto &c : cases) {
        Layout l = locked_yard();
        const Layout before = l;
        auto out = run(l, c.op, c.guard);
        if (c.refused) {
            ASSERT_FALSE(out.ok()) << c.what;
            EXPECT_EQ(out.error(), kLockedLayerMessage) << c.what;
            EXPECT_EQ(l, before) << c.what;
        } else {
            EXPECT_TRUE(out.ok()) << c.what << ": " << out.error();
        }
    }
}

TEST(EditFrame, LockedLevelOfADeletedLayerIsRefused) {
    Layout l = locked_yard();
    // The two keys tried here differ in their second field alone: with "yard" the answer is the
    // same message as the frame's, with an empty text it passes.
    auto st = refuse_locked_level(l, LevelKey{"", "yard"});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), kLockedLayerMessage);
    EXPECT_TRUE(refuse_locked_level(l, LevelKey{"", ""}).ok());
}

TEST(EditFrame, AnIdTakenTwiceIsRefused) {
    Layout l = chain(2);
    auto dup = run(l, [](Layout &x) -> Result<EditOutcome> {
        // The copy gets another start node, so it is a different record under the same id. The
        // repeated id is enough for the refusal.
        Edge e = x.edges[0];
        e.a = "n2";
        x.edges.push_back(e);
        return EditOutcome::make("Lay flex");
    });
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error(), "edge id e1 is taken");

    Layout b = chain(1);
    b.buildings.push_back(Building{});
    b.buildings.back().id = "b1";
    auto over = run(b, [](Layout &x) -> Result<EditOutcome> {
        x.buildings.push_back(x.buildings.front());
        return EditOutcome::make("Place buildings");
    });
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "building id b1 is taken");

    // A file that already held an id twice can still be edited.
    Layout damaged = chain(2);
    damaged.buildings = {b.buildings[0], b.buildings[0]};
    EXPECT_TRUE(run(damaged, test::rename_to("x")).ok());
    // Another copy of the id it held twice passes; an id new twice does not.
    Building b2 = b.buildings[0];
    b2.id = "b2";
    auto more = run(damaged, [&](Layout &x) -> Result<EditOutcome> {
        // b1 goes from two copies to three. It was held twice before the edit, so this repeat is
        // not blamed on it.
        x.buildings.push_back(b.buildings[0]);
        return EditOutcome::make("Place buildings");
    });
    EXPECT_TRUE(more.ok()) << more.error();
    auto both = run(damaged, [&](Layout &x) -> Result<EditOutcome> {
        // b1 goes from two to three and b2 from none to two. The error names b2, so the old repeat
        // neither causes the refusal nor hides the new one.
        x.buildings.insert(x.buildings.end(), {b.buildings[0], b2, b2});
        return EditOutcome::make("Place buildings");
    });
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error(), "building id b2 is taken");
}

// The edge list changed at its front, middle or back (records dropped, put
// in, moved, copied): the frame's verdict and new edges are those a count
// of every id before and after gives, also in a list that held an id twice.
TEST(EditFrame, RepeatsAndNewEdgesAreThoseOfTheWholeLists) {
    using Edit = std::function<void(std::vector<Edge> &)>;
    // The record is taken by value, so the one in the list stays as it was and the caller gets a
    // renamed copy.
    auto renamed = [](Edge e, std::string id) {
        e.id = std::move(id);
        return e;
    };
    auto at = [](std::vector<Edge> &v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    // The positions suit a list of at least six records. Where two are dropped, the later one goes
    // first, so that the earlier index still points at the record meant. Dropping the middle and
    // adding a copy of the back keeps the length the same, yet leaves the last id held twice:
    // comparing lengths would miss it.
    const std::vector<std::pair<const char *, Edit>> edits = {
        {"drop the front", [&](auto &v) { v.erase(at(v, 0)); }},
        {"drop the middle", [&](auto &v) { v.erase(at(v, 2)); }},
        {"drop the back", [&](auto &v) { v.pop_back(); }},
        {"drop two apart", [&](auto &v) { v.erase(at(v, 4)), v.erase(at(v, 1)); }},
        {"a new one for the middle", [&](auto &v) { v[2] = renamed(v[2], "z"); }},
        {"a new one in front", [&](auto &v) { v.insert(v.begin(), renamed(v[0], "a")); }},
        {"two new in the middle", [&](auto &v) { v.insert(at(v, 3), {renamed(v[0], "y"), renamed(v[0], "x")}); }},
        {"a copy of the back put in the middle", [&](auto &v) { v.insert(at(v, 2), v.back()); }},
        {"a copy of the front put in the middle", [&](auto &v) { v.insert(at(v, 3), v.front()); }},
        {"the middle dropped, a copy of the back added", [&](auto &v) { v.erase(at(v, 2)), v.push_back(v.back()); }},
        {"a middle one renamed to the back's id", [&](auto &v) { v[3] = renamed(v[3], v.back().id); }},
        {"two swapped", [&](auto &v) { std::swap(v[1], v[3]); }},
        {"the middle moved to the back", [&](auto &v) { std::rotate(at(v, 2), at(v, 3), v.end()); }},
        {"a new one twice", [&](auto &v) { v.insert(at(v, 2), {renamed(v[0], "w"), renamed(v[0], "w")}); }},
    };
    auto count = [](const std::vector<Edge> &v, const std::string &id) {
        return std::count_if(v.begin(), v.end(), [&](const Edge &e) { return e.id == id; });
    };
    for (const bool held_twice : {false, true}) {
        Layout l = chain(6);
        // The list becomes e1 e2 e3 e4 e2 e5 e6. Dropping the positions 4 and 1 then takes out
        // both copies of e2, while other edits leave one or two of them.
        if (held_twice)
            l.edges.insert(l.edges.begin() + 4, l.edges[1]); // e2 twice, as a damaged file has it
        for (const auto &[what, edit] : edits) {
            SCOPED_TRACE(std::string(what) + (held_twice ? ", e2 held twice" : ""));
            Layout x = l;
            // The edit is made on a separate list, from which the expected verdict is counted; the
            // operation then puts the very same list into the layout.
            std::vector<Edge> after = x.edges;
            edit(after);
            // The whole way: the first id in byte order held twice now and
            // at most once before is refused, else the ids not held before
            // are new.
            std::set<std::string> ids;
            // The set holds an id once and gives the ids in byte order, which decides both the id
            // named in a refusal and the order of the new edges.
            for (const Edge &e : after)
                ids.insert(e.id);
            std::optional<std::string> taken;
            std::vector<std::string> fresh;
            for (const std::string &id : ids) {
                // The first match is kept. For the new edge w put in twice the counts are 2 after
                // and 0 before, so it is refused; e2 held twice before and still twice is not.
                if (!taken && count(after, id) >= 2 && count(l.edges, id) <= 1)
                    taken = id;
                if (count(l.edges, id) == 0)
                    fresh.push_back(id);
            }
            auto out = run(x, [&](Layout &y) -> Result<EditOutcome> {
                y.edges = after;
                return EditOutcome::make("Edit");
            });
            if (taken) {
                ASSERT_FALSE(out.ok());
                EXPECT_EQ(out.error(), "edge id " + *taken + " is taken");
            } else {
                ASSERT_TRUE(out.ok()) << out.error();
                EXPECT_EQ(out->changed, fresh);
            }
        }
    }
}

// An id longer than a new one may be is refused where an edit makes it; one
// an earlier version wrote stays through every edit, its own record's too.
TEST(EditFrame, OnlyANewIdPastTheBoundIsRefused) {
    // One byte past the bound, which makes the 1025 in the messages below.
    const std::string over(kMaxIdBytes + 1, 'e');
    Layout l = chain(2);
    Building b;
    b.id = "b1";
    l.buildings = {b};
    // The number of buildings stays the same, but the id is not one the plan held, so a rename is
    // judged like a new record.
    auto renamed = run(l, [&](Layout &x) -> Result<EditOutcome> {
        x.buildings[0].id = over;
        return EditOutcome::make("Rename");
    });
    ASSERT_FALSE(renamed.ok());
    // The expected text runs the id through the same function as the message is meant to, so the
    // test does not depend on how a long id is shown.
    EXPECT_EQ(renamed.error(), "building " + shown_text(over) + ": an id has at most 1024 bytes, this one 1025");
    auto added = run(l, [&](Layout &x) -> Result<EditOutcome> {
        Edge e = x.edges[1];
        e.id = over;
        x.edges.push_back(e);
        return EditOutcome::make("Lay");
    });
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().find("an id has at most 1024 bytes, this one 1025"), std::string::npos);

    // Here the long id is in the plan before the first edit, which is what lets it stay.
    Layout old = chain(2);
    old.edges[0].id = over;
    old.buildings = {b};
    auto raised = run(old, [](Layout &x) -> Result<EditOutcome> {
        // The edge with the long id is itself changed, and a building with a new short id is added
        // beside it. Neither makes the old id count as new.
        x.edges[0].height_b = 5;
        x.buildings.push_back(x.buildings[0]);
        x.buildings.back().id = "b2";
        return EditOutcome::make("Raise");
    });
    EXPECT_TRUE(raised.ok()) << raised.error();
    // Moved to another place in its list, it is still the id the plan held.
    auto turned = run(old, [](Layout &x) -> Result<EditOutcome> {
        // Both positions now hold another id than before. A comparison place by place would take
        // the long id for a new one.
        std::swap(x.edges[0], x.edges[1]);
        return EditOutcome::make("Turn");
    });
    EXPECT_TRUE(turned.ok()) << turned.error();
}

TEST(EditFrame, TerrainValuesFollowTheSystemsInUse) {
    Layout l = chain(1);
    // A layout without terrain must not be given one by an unrelated edit.
    EXPECT_TRUE(run(l, test::rename_to("x")).ok());
    EXPECT_FALSE(l.terrain.has_value());

    l.terrain = Terrain{};
    // Both values are stale on purpose. With a part number that no system knows, there is nothing
    // to derive them from, so the next edit, a mere rename, must clear them instead of keeping 4.
    l.terrain->track_height_mm = 4;
    l.terrain->roadbed_half_mm = 4;
    l.edges[0].source.part_no = "no such part";
    ASSERT_TRUE(run(l, test::rename_to("y")).ok());
    EXPECT_FALSE(l.terrain->track_height_mm.has_value());
    EXPECT_FALSE(l.terrain->roadbed_half_mm.has_value());

    const auto &sys = lib().systems().front();
    // Naming a system in the settings is enough, although the edge still has its unknown part
    // number.
    l.settings.systems = {sys.system};
    ASSERT_TRUE(run(l, test::rename_to("z")).ok());
    EXPECT_EQ(l.terrain->track_height_mm, lib().height_mm(sys.system));
    double margin = l.settings.effective_construction().roadbed_margin_mm;
    // Half the bed's width plus the margin: a bed of 40 mm with a margin of 5 mm would give 25 mm.
    EXPECT_EQ(l.terrain->roadbed_half_mm, sys.bed_mm / 2 + margin);
}

TEST(EditFrame, NextFreeId) {
    std::vector<Building> b(2);
    b[0].id = "b1";
    b[1].id = "b3";
    // The counter is both read and moved on by the call. b1 is taken, so the first call gives b2.
    // That id is not added to the list, yet the second call does not give it again: it goes on to
    // b3, which is taken, and returns b4.
    std::size_t counter = 1;
    EXPECT_EQ(next_free_id(counter, "b", b), "b2");
    EXPECT_EQ(next_free_id(counter, "b", b), "b4");
    // With nothing taken, the number the counter starts at is itself the first one used.
    std::size_t fresh = 1;
    EXPECT_EQ(next_free_id(fresh, "b", std::vector<Building>{}), "b1");
}

} // namespace
} // namespace cv::edit
