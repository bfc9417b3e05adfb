/*
 * Runs the commands that place, remove and set the objects of a plan, and checks the label, key
 * and args they report or the text of their refusal. Small builders make the records, and
 * object_plan puts them together into a plan that is built anew for a case, so that one change
 * does not reach the next. A record with an empty id asks for a free one; a record placed singly
 * under an id the plan has replaces the old one. A command works on the plan passed to run, which
 * the tests then read to see the effect.
 */
#include "ops/object_commands.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "arm_fixtures.hpp"

namespace cv::edit {
namespace {

using cv::test::expect_label;
using cv::test::expect_refused;
using cv::test::run;

// The library has the part numbers 110099 and 120099; the tests use "nope" and "gone" for kits it
// lacks.
Building kit(std::string id, std::string part_no = "110099") {
    Building b;
    b.id = std::move(id);
    b.maker = "Faller";
    b.part_no = std::move(part_no);
    return b;
}

// For records where nothing but the id matters; the other fields keep their defaults.
template <class R>
R with_id(std::string id) {
    R r;
    r.id = std::move(id);
    return r;
}

// The offset is taken as given, so that the position checks can pass a negative one, one past the
// end or NaN.
Signal signal(std::string edge, double offset, std::string id = "") {
    Signal s;
    s.id = std::move(id);
    s.edge = std::move(edge);
    s.offset_mm = offset;
    return s;
}

// Magnets belong on a guide such as g1; on plain track the command refuses them.
Magnet magnet(std::string edge, double offset, std::string id = "") {
    Magnet m;
    m.id = std::move(id);
    m.edge = std::move(edge);
    m.offset_mm = offset;
    return m;
}

Scene scene(std::string id, std::string label, std::string name) {
    Scene s;
    s.id = std::move(id);
    s.label = std::move(label);
    s.name = std::move(name);
    return s;
}

PhotoRef photo(std::string path, std::string id = "") {
    PhotoRef p;
    p.id = std::move(id);
    p.path = std::move(path);
    return p;
}

// The LEDs all share one name, since a state's sends go by the number of outputs and not by what
// they are called.
IrOutput led(std::string edge, double offset) {
    IrOutput o;
    o.name = "L";
    o.edge = std::move(edge);
    o.offset_mm = offset;
    return o;
}

// Plain track e1 (100 mm) and the car system's guide g1 (200 mm), with one
// object of each kind.
Layout object_plan() {
    Layout l;
    cv::test::add_straight(l, "e1", "n1", "n2", {0, 0}, {100, 0});
    cv::test::add_straight(l, "g1", "m1", "m2", {0, 100}, {200, 100}).guide = true;
    // The gap at b2 is wanted: it shows that a new building takes the lowest free number and not
    // the one after the last.
    l.buildings = {kit("b1"), kit("b3", "120099")};
    Output out;
    out.id = "out1";
    // Both buildings are wired to the output, so that removing b1 has to leave b3 behind.
    out.buildings = {"b1", "b3"};
    l.outputs.push_back(out);
    Table t;
    t.id = "t1";
    t.positions = {{"1", "e1", std::nullopt}, {"2", "e1", std::nullopt}};
    t.default_position = "1";
    // Speed and address start out set, so that SetTable has something to clear.
    t.speed = 5;
    t.address = 7;
    l.tables.push_back(t);
    l.scenes.push_back(scene("sc1", "", "Station"));
    l.photos.push_back(photo("shots/1.jpg", "photo1"));
    l.cable_cars.push_back(with_id<CableCar>("cable1"));
    l.hatches.push_back(Hatch{"hatch1", "", {{0, 0}, {10, 0}, {10, 10}}});
    l.signals.push_back(signal("e1", 20, "sig1"));
    l.magnets.push_back(magnet("g1", 10, "mag1"));
    IrModule m;
    m.id = "ir1";
    m.outputs = {led("g1", 5)};
    m.states = {IrState{"drive", {}, {}}};
    m.default_state = "drive";
    l.ir_modules.push_back(m);
    return l;
}

TEST(ObjectCommands, PlaceGivesFreeIdsAndReplacesInPlace) {
    struct Case {
        EditCommand cmd;
        std::string label, key, id;
        std::function<std::vector<std::string>(const Layout &)> ids;
    };
    // Turns a pointer to one of the plan's lists into a function that reads the ids in order. It
    // is generic because the lists hold different record types, and the result fits the one
    // function type in Case.
    auto ids_of = [](auto member) {
        return [member](const Layout &l) {
            std::vector<std::string> out;
            for (const auto &r : l.*member)
                out.push_back(r.id);
            return out;
        };
    };
    IrModule m = object_plan().ir_modules[0];
    // Without this the copy would replace ir1 instead of being added as ir2.
    m.id.clear();
    const std::vector<Case> cases{
        {PlaceBuilding{kit("")}, "Place Faller 110099", "ed-building", "b2", ids_of(&Layout::buildings)},
        {PlaceScene{scene("", "", "Yard")}, "Mark scene Yard", "ed-scene", "sc2", ids_of(&Layout::scenes)},
        {PlacePhoto{photo("C:\\photos\\a.jpg")}, "Pin photo", "ed-photo", "photo2",
         ids_of(&Layout::photos)},
        {PlaceCableCar{CableCar{}}, "Place cable car", "ed-cable", "cable2", ids_of(&Layout::cable_cars)},
        {PlaceHatch{Hatch{"", "", {{0, 0}, {5, 0}, {0, 5}}}}, "Place access hatch", "ed-hatch", "hatch2",
         ids_of(&Layout::hatches)},
        {PlaceSignal{signal("e1", 100)}, "Place signal", "ed-signal", "sig2",
         ids_of(&Layout::signals)},
        {PlaceMagnet{magnet("g1", 0)}, "Place magnet", "ed-magnet", "mag2",
         ids_of(&Layout::magnets)},
        {PlaceIrModule{m}, "Place IR module", "ed-beacon", "ir2", ids_of(&Layout::ir_modules)},
    };
    for (const Case &c : cases) {
        Layout l = object_plan();
        auto before = c.ids(l);
        auto out = run(l, c.cmd);
        ASSERT_TRUE(out.ok()) << c.cmd.op_name() << ": " << out.error();
        EXPECT_EQ(out->label, c.label);
        EXPECT_EQ(out->key, c.key);
        EXPECT_TRUE(out->changed.empty());
        // A new record goes to the back even when its number fills a gap: the buildings become b1,
        // b3, b2.
        before.push_back(c.id);
        EXPECT_EQ(c.ids(l), before) << c.cmd.op_name();
    }

    // An existing id: the copy takes the old record's place.
    Layout l = object_plan();
    Building b = kit("b1", "120099");
    ASSERT_TRUE(run(l, PlaceBuilding{b}).ok());
    // The order is checked along with the content: b1 stays in front of b3 although it was placed
    // last.
    EXPECT_EQ(l.buildings, (std::vector<Building>{b, kit("b3", "120099")}));
    // The label and the name are joined and trimmed for the text shown, but the scene is stored
    // with its spaces, as the last check here shows.
    Scene s = scene("sc1", "  12", "Bridge ");
    auto out = run(l, PlaceScene{s});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->label, "Mark scene 12 Bridge");
    EXPECT_EQ(out->args, (IssueArgs{{"name", IssueText{"12 Bridge"}}}));
    EXPECT_EQ(l.scenes, std::vector<Scene>{s});
}

TEST(ObjectCommands, Buildings) {
    Layout l = object_plan();
    // A placeholder needs no kit and names the label.
    Building block = kit("", "nope");
    block.placeholder = Placeholder{"Mill", 100, 50, 30, false};
    auto out = run(l, PlaceBuilding{block});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Place Mill");
    EXPECT_EQ(out->args, (IssueArgs{{"kit", IssueText{"Mill"}}}));
    // With no name to show, the label falls back to the plain word.
    block.placeholder->name.clear();
    out = run(l, PlaceBuilding{block});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->label, "Place placeholder");
    // The first block took the free b2 and b3 was there from the start, so the second gets b4.
    EXPECT_EQ(l.buildings.back().id, "b4");

    // Several kits: free ids counted over what was appended just before.
    l = object_plan();
    // The first empty id becomes b2 and the second b4, as b3 is in use; an id that is given, x, is
    // kept.
    out = run(l, PlaceBuildings{{kit(""), kit(""), kit("x")}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Place 3 kits");
    EXPECT_EQ(out->key, "ed-buildings");
    EXPECT_EQ(out->args, (IssueArgs{{"n", IssueNum{3, 0}}}));
    ASSERT_EQ(l.buildings.size(), 5u);
    EXPECT_EQ(l.buildings[2].id, "b2");
    EXPECT_EQ(l.buildings[3].id, "b4");
    EXPECT_EQ(l.buildings[4].id, "x");
    // Appended, not replaced: a second b1 is refused, and nothing of the list is placed.
    l = object_plan();
    // The good kit stands first, so the refusal comes after an entry that could have been placed.
    out = run(l, PlaceBuildings{{kit(""), kit("b1")}});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "building id b1 is taken");
    // This is the block PlaceBuilding accepted above: in a list, the kit is looked up even for an
    // entry with a placeholder.
    expect_refused(object_plan(), PlaceBuildings{{kit(""), block}}, "no kit Faller nope in the library");
    expect_refused(object_plan(), PlaceBuilding{kit("", "nope")}, "no kit Faller nope in the library");
    // A stored building whose kit the library lacks moves and turns as it
    // is; it cannot be switched to another missing kit.
    l = object_plan();
    // Put straight into the plan, because the command would refuse to place it as new.
    l.buildings.push_back(kit("b9", "nope"));
    Building moved = kit("b9", "nope");
    moved.pos = {40, 0};
    moved.heading = 90;
    ASSERT_TRUE(run(l, PlaceBuilding{moved}).ok());
    EXPECT_EQ(l.buildings.back(), moved);
    // The id is the stored one but the part number differs, so the allowance for an unchanged kit
    // does not apply.
    expect_refused(l, PlaceBuilding{kit("b9", "gone")}, "no kit Faller gone in the library");

    // Removing a building also unwires it from its outputs.
    l = object_plan();
    out = run(l, RemoveBuilding{"b1"});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->label, "Remove building");
    EXPECT_EQ(l.buildings.size(), 1u);
    // The output itself stays, with the building that is left.
    EXPECT_EQ(l.outputs[0].buildings, std::vector<std::string>{"b3"});
}

TEST(ObjectCommands, RemoveByIdOrFail) {
    struct Case {
        EditCommand found;
        std::string label, key;
        EditCommand missing;
        std::string message;
    };
    const std::vector<Case> cases{
        {RemoveBuilding{"b3"}, "Remove building", "ed-building-remove", RemoveBuilding{"b2"}, "no building b2"},
        {RemoveScene{"sc1"}, "Remove scene", "ed-scene-remove", RemoveScene{"x"}, "no scene x"},
        {RemovePhoto{"photo1"}, "Remove photo", "ed-photo-remove", RemovePhoto{"x"}, "no photo x"},
        {RemoveCableCar{"cable1"}, "Remove cable car", "ed-cable-remove", RemoveCableCar{"x"}, "no cable car x"},
        {RemoveHatch{"hatch1"}, "Remove access hatch", "ed-hatch-remove", RemoveHatch{"x"}, "no hatch x"},
        {RemoveSignal{"sig1"}, "Remove signal", "ed-signal-remove", RemoveSignal{"sig9"}, "no signal sig9"},
        {RemoveMagnet{"mag1"}, "Remove magnet", "ed-magnet-remove", RemoveMagnet{"x"}, "no magnet x"},
        {RemoveIrModule{"ir1"}, "Remove IR module", "ed-beacon-remove", RemoveIrModule{"x"}, "no IR module x"},
    };
    for (const Case &c : cases) {
        Layout l = object_plan();
        auto out = run(l, c.found);
        ASSERT_TRUE(out.ok()) << c.found.op_name() << ": " << out.error();
        EXPECT_EQ(out->label, c.label);
        EXPECT_EQ(out->key, c.key);
        // Guards against a command that reports success and leaves the plan as it was.
        EXPECT_NE(l, object_plan()) << c.found.op_name();
        expect_refused(object_plan(), c.missing, c.message);
    }
    // Every record with the id goes.
    Layout l = object_plan();
    // A second sc1 beside the first; sc2 is there to show that the removal stops at the id asked
    // for.
    l.scenes.push_back(l.scenes[0]);
    l.scenes.push_back(scene("sc2", "", ""));
    ASSERT_TRUE(run(l, RemoveScene{"sc1"}).ok());
    ASSERT_EQ(l.scenes.size(), 1u);
    EXPECT_EQ(l.scenes[0].id, "sc2");
}

TEST(ObjectCommands, SetTable) {
    Layout l = object_plan();
    // In SetTable a zero speed or address clears the field, whereas a missing value leaves it
    // alone.
    auto out = run(l, SetTable{"t1", std::string("2"), 0.0, std::uint16_t{0}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Set table");
    EXPECT_EQ(out->key, "ed-table");
    EXPECT_EQ(l.tables[0].default_position, "2");
    EXPECT_FALSE(l.tables[0].speed);
    EXPECT_FALSE(l.tables[0].address);
    ASSERT_TRUE(run(l, SetTable{"t1", std::nullopt, 12.5, std::uint16_t{40}}).ok());
    // The stop was left out of the second command, so the one set by the first still holds.
    EXPECT_EQ(l.tables[0].default_position, "2");
    EXPECT_EQ(l.tables[0].speed, 12.5);
    EXPECT_EQ(l.tables[0].address, 40);

    expect_refused(object_plan(), SetTable{"t2", std::nullopt, 3.0, std::nullopt}, "no table t2");
    // The stop is checked before the speed is touched.
    expect_refused(object_plan(), SetTable{"t1", std::string("9"), 3.0, std::nullopt}, "t1: no stop 9");
}

TEST(ObjectCommands, PositionChecks) {
    IrModule m = object_plan().ir_modules[0];
    // Builds a placing command from a copy of the valid module with one thing changed, so a
    // refusal can be put down to that change. The copy keeps the id ir1 and would replace the
    // module in the plan.
    auto with = [&](auto change) {
        IrModule x = m;
        change(x);
        return PlaceIrModule{x};
    };
    struct Case {
        EditCommand cmd;
        std::string message;
    };
    const std::vector<Case> cases{
        {PlaceSignal{signal("e9", 0)}, "no edge e9"},
        {PlaceSignal{signal("e1", -1)}, "-1 mm is not on e1 (100 mm long)"},
        {PlaceSignal{signal("e1", 100.25)}, "100.25 mm is not on e1 (100 mm long)"},
        {PlaceSignal{signal("e1", std::nan(""))}, "NaN mm is not on e1 (100 mm long)"},
        {PlaceMagnet{magnet("e1", 0)}, "e1 is not a car system's guide"},
        {PlaceMagnet{magnet("e9", 0)}, "no edge e9"},
        {PlaceMagnet{magnet("g1", 200.001)}, "200.001 mm is not on g1 (200 mm long)"},
        {with([](IrModule &x) { x.outputs.push_back(led("e1", 5)); }), "e1 is not a car system's guide"},
        {with([](IrModule &x) {
             // Two outputs against three sends: the third has no LED to go to.
             x.outputs.push_back(led("g1", 6));
             x.states[0].sends = {{}, {}, {}};
         }),
         "a state sends on an LED the module does not have"},
        {with([](IrModule &x) { x.default_state = "park"; }), "no state park"},
        {with([](IrModule &x) {
             // An empty default does not excuse a module without states: the empty name is looked
             // up like any other, which is why the message ends in a space.
             x.states.clear();
             x.default_state.clear();
         }),
         "no state "},
        {PlaceHatch{Hatch{"", "", {{0, 0}, {5, 0}}}}, "a hatch needs an outline of three points or more"},
    };
    for (const Case &c : cases)
        expect_refused(object_plan(), c.cmd, c.message);

    // Two LEDs and a state that sends on both is fine.
    Layout l = object_plan();
    ASSERT_TRUE(run(l, with([](IrModule &x) {
                    // 200 mm is the very end of g1 and counts as on it, and two sends match the
                    // two outputs.
                    x.outputs.push_back(led("g1", 200));
                    x.states[0].sends = {{}, {}};
                })).ok());
}

TEST(ObjectCommands, PhotosComeFromThisComputer) {
    // Two leading slashes of either kind, even mixed, mean another machine, and a word before a
    // colon means a scheme, with or without slashes after it.
    for (const char *path : {"//server/share/a.jpg", "\\\\server\\share\\a.jpg", "/\\server\\a.jpg",
                             "https://example.com/a.jpg", "file:///home/a.jpg", "smb:x"})
        expect_refused(object_plan(), PlacePhoto{photo(path)},
                       std::string("photo path ") + path + " is not a local file");
    // One letter before the colon is a drive and not a scheme, and a colon after a slash is part
    // of a file name. An empty path is accepted too.
    for (const char *path : {"/home/me/a.jpg", "C:\\photos\\a.jpg", "c:/photos/a.jpg", "shots/a:b.jpg",
                             "a.jpg", ""}) {
        Layout l = object_plan();
        EXPECT_TRUE(run(l, PlacePhoto{photo(path)}).ok()) << path;
    }
}

} // namespace
} // namespace cv::edit
