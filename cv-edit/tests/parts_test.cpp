/*
 * Checks how the track system of a piece is settled, and how a layout becomes a parts list, its
 * texts and a comparison with a reference list. Layouts are built edge by edge with piece, read
 * against the small test library, and the resulting rows are looked up with row. The system tests
 * change one layout in steps, so later expectations there depend on the edits before them. Several
 * list tests fix the systems in the settings, because a number such as 2200 is defined by more
 * than one system.
 */
#include "cv/edit/parts.hpp"

#include <gtest/gtest.h>

#include "cv/edit/inventory.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::add_straight;
using test::small_library;

// A straight edge of `len` mm from part `part_no` of piece `index`.
Edge &piece(Layout &l, std::string id, std::string part_no, std::size_t index, double len = 188) {
    // The edge count before adding sets the height: the first piece lies at y 0, the second at
    // 100. Pieces thus lie parallel and apart, with nodes of their own.
    double y = static_cast<double>(l.edges.size()) * 100;
    Edge &e = add_straight(l, id, id + "a", id + "b", {0, y}, {len, y});
    e.source.part_no = std::move(part_no);
    e.source.index = index;
    // The caller may still change the edge through this reference, but should do so before adding
    // another piece, as growing l.edges may move its elements.
    return e;
}

// Gives the first match, or null. A closure row has to be asked for, so a plain lookup never
// returns one by mistake. The pointer goes into `rows` and is dead once that vector is reassigned.
const edit::PartsRow *row(const std::vector<edit::PartsRow> &rows, std::string_view system, std::string_view part,
                    bool closure = false) {
    for (const edit::PartsRow &r : rows)
        if (r.system == system && r.part_no == part && r.closure == closure)
            return &r;
    return nullptr;
}

TEST(SystemsUsed, ChosenCountedAndAdded) {
    const auto &lib = small_library();
    Layout l;
    EXPECT_TRUE(edit::systems_used(l, lib).empty());
    piece(l, "e1", "2200", 1);
    piece(l, "e2", "2201", 2);
    // "Bedded" defines both numbers; "Open" only one: Bedded first, nothing left.
    EXPECT_EQ(edit::systems_used(l, lib), (std::vector<std::string>{"Bedded"}));
    l.edges.pop_back();
    // A tie of one number each: the later system wins.
    EXPECT_EQ(edit::systems_used(l, lib), (std::vector<std::string>{"Bedded"}));
    // No edge has the id p3 yet: the added entry alone is enough to bring its system into the
    // list.
    AddedPiece added_piece;
    added_piece.id = "p3";
    added_piece.system = "Narrow";
    l.plan_edits.added.push_back(added_piece);
    EXPECT_EQ(edit::systems_used(l, lib), (std::vector<std::string>{"Bedded", "Narrow"}));
    // Systems named in the settings replace the counted ones altogether. They stay set for the
    // rest of this test, so the table below also works with them.
    l.settings.systems = {"Nowhere"};
    EXPECT_EQ(edit::systems_used(l, lib), (std::vector<std::string>{"Nowhere"}));

    // The edge shares its id with the added entry, which is where its system comes from.
    Edge &added = piece(l, "p3", "n1", 1000003);
    EXPECT_EQ(edit::system_of_piece(lib, l, added, {}), "Narrow");
    // The table of every piece answers as the lookup of one: of two added
    // entries of one id the first counts.
    added_piece.system = "Bedded";
    l.plan_edits.added.push_back(added_piece);
    const edit::PieceSystems all(lib, l);
    EXPECT_EQ(all.preferred(), edit::systems_used(l, lib));
    for (const Edge &e : l.edges)
        EXPECT_EQ(all.of(e), edit::system_of_piece(lib, l, e, edit::systems_used(l, lib))) << e.id;
    // Asked again, in the other order: the system kept for a part number
    // is the one its first asking found.
    for (auto e = l.edges.rbegin(); e != l.edges.rend(); ++e)
        EXPECT_EQ(all.of(*e), edit::system_of_piece(lib, l, *e, edit::systems_used(l, lib))) << e->id;
    EXPECT_EQ(all.of(l.edges.back()), "Narrow");
    l.plan_edits.added.clear();
    // With the added entries gone, the part number n1 alone still leads to Narrow.
    EXPECT_EQ(edit::system_of_piece(lib, l, l.edges.back(), {}), "Narrow");
    // The preferred list decides where several systems define a number: 2200 goes to Open here,
    // though the tie above went to Bedded.
    EXPECT_EQ(edit::system_of_piece(lib, l, l.edges.front(), {"Open"}), "Open");
    l.edges.back().source.part_no = "none";
    EXPECT_EQ(edit::system_of_piece(lib, l, l.edges.back(), {}), "?");
}

// Numbers that come back after others, padded ones and the added pieces'
// systems in turn count as each did on its first showing.
TEST(SystemsUsed, NumbersAndSystemsThatReturn) {
    const auto &lib = small_library();
    Layout l;
    piece(l, "e1", "2201", 1);
    piece(l, "e2", "flex", 0);
    piece(l, "e3", "2201", 1);
    piece(l, "e4", " 2200 ", 2);
    piece(l, "e5", "2201", 1);
    piece(l, "e6", "2200", 2);
    // The entries get the ids p0 to p4, none of which is an edge. Five entries of two systems must
    // add two names, not five.
    for (const char *system : {"Narrow", "Open", "Narrow", "Narrow", "Open"}) {
        AddedPiece a;
        a.id = "p" + std::to_string(l.plan_edits.added.size());
        a.system = system;
        l.plan_edits.added.push_back(a);
    }
    EXPECT_EQ(edit::systems_used(l, lib), (std::vector<std::string>{"Bedded", "Narrow", "Open"}));
    // The padded number alone counts as the plain one.
    l.plan_edits.added.clear();
    Layout plain;
    piece(plain, "e6", "2200", 2);
    l.edges = {l.edges[3]};
    // Without this check two empty lists would pass the comparison below.
    EXPECT_FALSE(edit::systems_used(plain, lib).empty());
    EXPECT_EQ(edit::systems_used(l, lib), edit::systems_used(plain, lib));
}

TEST(PartsList, PiecesFlexAndInventory) {
    const auto &lib = small_library();
    Layout l;
    l.settings.systems = {"Open"};
    // Pieces are told apart by their index: two edges with index 5 and one with index 6 make a
    // count of 2. The closure with index 7 goes to a row of its own.
    piece(l, "t1.0", "2200", 5);
    piece(l, "t1.1", "2200", 5); // one piece, two edges
    piece(l, "e2", "2200", 6);
    piece(l, "c1", "2200", 7).closure = true;
    // The leg supplies the part number of the row. One edge of 1000 mm counts as two pieces of
    // F900, while flex_mm keeps the length laid.
    Edge &f = piece(l, "flex1", "flex", 0, 1000);
    f.source.leg = "F900";
    piece(l, "flex2", "flex", 0, 333);
    edit::Inventory inv;
    inv.set("Open", "2200", 5, 1.5);
    inv.set("?", "", 2, std::nullopt);
    std::vector<edit::PartsRow> rows = edit::parts::bill_of_materials(l, lib, edit::PartsFilter{}, inv);

    const edit::PartsRow *straight = row(rows, "Open", "2200");
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->count, 2u);
    EXPECT_EQ(straight->name, "Straight; 188 mm");
    EXPECT_EQ(straight->owned, 5u);
    EXPECT_EQ(straight->price, 1.5);
    const edit::PartsRow *closure = row(rows, "Open", "2200", true);
    ASSERT_TRUE(closure);
    // Both pointers go into the same vector, so a difference of 1 means neighbouring rows.
    EXPECT_EQ(closure - straight, 1) << "the closure row follows";
    const edit::PartsRow *flex = row(rows, "Open", "F900");
    ASSERT_TRUE(flex);
    EXPECT_EQ(flex->count, 2u);
    EXPECT_EQ(flex->flex_mm, 1000);
    const edit::PartsRow *untyped = row(rows, "?", "flex");
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->name, "Flex track (untyped)");
    EXPECT_EQ(untyped->count, 1u);
    EXPECT_EQ(untyped->owned, 2u);
    // The unset price and the false closure flag are left out of the JSON, whereas an owned count
    // of 0 is written.
    EXPECT_EQ(flex->to_json(), R"({"system":"Open","part_no":"F900","name":"Flex 900","count":2,"flex_mm":1000.0,"owned":0})");

    // The filter holds edge ids. With e2 alone the count drops from 2 to 1 and the flex row
    // disappears. Reassigning `rows` ends the use of the pointers taken above.
    edit::PartsFilter sel{std::set<std::string>{"e2"}};
    rows = edit::parts::bill_of_materials(l, lib, sel, edit::Inventory{});
    EXPECT_EQ(row(rows, "Open", "2200")->count, 1u);
    EXPECT_FALSE(row(rows, "Open", "F900"));
}

TEST(PartsList, KitsSignalsAndBallast) {
    const auto &lib = small_library();
    struct Case {
        double scale;
        std::uint64_t grams;
    };
    // The grams fall with the square of the scale: 2700 × (87/160)² is about 798. They come from
    // the 10000 mm piece alone; the 5000 mm on a moulded bed must add nothing.
    for (Case c : {Case{87, 2700}, Case{160, 798}}) {
        Layout l;
        l.settings.scale = c.scale;
        l.settings.systems = {"Open"};
        piece(l, "e", "2200", 1, 10000);
        Edge &bedded = piece(l, "b", "2201", 2, 5000); // moulded bed: no ballast
        (void)bedded;
        auto rows = edit::parts::bill_of_materials(l, lib, edit::PartsFilter{}, edit::Inventory{});
        const edit::PartsRow *b = row(rows, "Ballast", "granite");
        ASSERT_TRUE(b);
        // For ballast the count column carries grams rather than pieces.
        EXPECT_EQ(b->count, c.grams);
        EXPECT_EQ(b->name, "Ballast, grams (granite)");
    }
    Layout l;
    // The support kit and the building below name the same maker and number, so they must be
    // summed in one row.
    piece(l, "e", "2200", 1, 1000).support = KitRef{"Nobody", "S1"};
    Signal sig;
    sig.kind = SignalKind::shunt;
    l.signals = {sig, sig};
    Building house;
    house.maker = "Nobody";
    house.part_no = "S1";
    l.buildings.push_back(house);
    // The loop above left the colour at its default and got granite; this setting must suppress
    // the row.
    l.settings.ballast = BallastColour::none;
    auto rows = edit::parts::bill_of_materials(l, lib, edit::PartsFilter{}, edit::Inventory{});
    EXPECT_EQ(row(rows, "Nobody", "S1")->count, 2u) << "a building and one unknown support kit";
    EXPECT_EQ(row(rows, "Signals", "signal-sh")->count, 2u);
    EXPECT_FALSE(row(rows, "Ballast", "none"));
}

TEST(PartsList, Texts) {
    std::vector<edit::PartsRow> rows{
        edit::PartsRow{"Open", "2200", "Straight; 188 mm", 3, std::nullopt, 5, 1.0, false},
        edit::PartsRow{"Open", "2201", "Short", 4, std::nullopt, 1, std::nullopt, false},
    };
    // The semicolon separates columns, so the one inside the name is written as a comma. Missing
    // is the count less what is owned, but not below zero: 3 needed and 5 owned give 0, 4 and 1
    // give 3. An unset price leaves its column blank.
    EXPECT_EQ(edit::parts::bill_of_materials_csv(rows),
              "system;part;name;count;owned;missing;price\n"
              "Open;2200;Straight, 188 mm;3;5;0;1.00\n"
              "Open;2201;Short;4;1;3;\n");
    // A row with nothing missing drops out, and the text asks for the 3 still to buy, not the 4
    // needed.
    auto shop = edit::parts::shopping_rows(rows);
    ASSERT_EQ(shop.size(), 1u);
    EXPECT_EQ(edit::parts::shopping_list_text(shop), "3 \u00d7 2201 Short\n");
    EXPECT_EQ(edit::parts::reference_list_text({RefPart{"2200", 12}}), "2200 12\n");
}

TEST(PartsList, ReferenceList) {
    const auto &lib = small_library();
    // Entries for one part add up: 12 + 12 + 2201 = 2225 for 2200, since in "2200 2201" the second
    // number is read as the count. Without spaces "12x2200" stays a part number with a count of 1.
    // Blank lines and notes are skipped.
    auto r = edit::parts::parse_reference_list(
        "2200 12\r\n12 \u00d7 2200\n12x2200\n# note\n\n2200 2201\n24xy 7\n24xy z\na b c\n", lib);
    EXPECT_EQ(r.parts, (std::vector<RefPart>{{"2200", 2225}, {"12x2200", 1}, {"24xy", 7}}));
    // A bad line is reported as written and does not stop the parsing.
    EXPECT_EQ(r.bad_lines, (std::vector<std::string>{"24xy z", "a b c"}));

    Layout l;
    l.settings.systems = {"Open"};
    piece(l, "e1", "2200", 1);
    piece(l, "e2", "2200", 2);
    piece(l, "c", "2200", 3).closure = true;
    // 2199 has to be resolved to 2200 before comparing. The plan then has 2 against 2; counting
    // the closure would make it 3 and report a difference.
    l.settings.reference_parts = {RefPart{"2199", 2}};
    auto rows = edit::parts::bill_of_materials(l, lib, edit::PartsFilter{}, edit::Inventory{});
    EXPECT_TRUE(edit::parts::reference_differences(l, lib, rows).empty())
        << "old number, same part, closure left out";
    // A reference part that the plan lacks is reported with a plan count of 0, while the matching
    // 2199 stays out, hence a single difference.
    l.settings.reference_parts.push_back(RefPart{"xyz", 1});
    auto d = edit::parts::reference_differences(l, lib, rows);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].to_json(), R"({"part_no":"xyz","name":"","plan":0,"reference":1})");
}

} // namespace
} // namespace cv
