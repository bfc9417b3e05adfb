// The module inspector: which end plates it lists and how, the commands of
// its plate, standard and membership rows, the module menu, the heading's
// turn buttons, the export and the end-plate diagram.

#include <fstream>

#include <gtest/gtest.h>

#include "app/modules/module_groups.hpp"
#include "app/modules/module_inspect.hpp"
#include "app/modules/module_wizard.hpp"
#include "app/modules/plate_diagram.hpp"
#include "app_fixture.hpp"
#include "cv/edit/modules.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "harness/driver.hpp"
#include "plan_fixture.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/modules/module_ui.hpp"

namespace cv::gui::test {
namespace {

namespace mods = edit::modules;
using modules::PlateListing;
using Points = std::vector<Vec2>;

// Tests the module inspector in two layers. The first calls the functions behind the panel
// directly and looks at the plate listings, the edit commands and the diagram layout they return,
// without an app. The second opens a plan with one board selected, clicks and types through a
// driver that finds widgets by key, and reads the resulting layout and undo labels. Most edits are
// expected to be exactly one undo step, and widget values are read only after frames have been
// drawn.
Board board_of(Points outline, std::string module = {}, std::string name = {}) {
    Board b;
    b.outline = std::move(outline);
    b.module = std::move(module);
    b.name = std::move(name);
    return b;
}

// The corners run around the rectangle from (x0, y0), so neighbouring points are the ends of a
// side.
Points rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

EndPlate plate(std::string name, Vec2 a, Vec2 b, std::string profile = {}, bool joint = false) {
    EndPlate p;
    p.name = std::move(name);
    p.a = a;
    p.b = b;
    p.profile = std::move(profile);
    p.joint = joint;
    return p;
}

Module module_of(std::string id, std::string name, std::vector<EndPlate> plates = {}) {
    Module m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.plates = std::move(plates);
    return m;
}

// One board 1000 × 500 mm of module "m1", its four sides as plates, one
// track running through it from left to right at y = 250.
Layout one_board_module() {
    Layout l;
    l.boards = {board_of(rect(0, 0, 1000, 500), "m1")};
    // The plates follow the outline, so their indices 0 to 3 stand for the sides y = 0, x = 1000,
    // y = 500 and x = 0. The widget keys in the panel tests use these indices.
    l.modules = {module_of("m1", "Bf Nord",
                           {plate("A", {0, 0}, {1000, 0}), plate("B", {1000, 0}, {1000, 500}),
                            plate("C", {1000, 500}, {0, 500}), plate("D", {0, 500}, {0, 0})})};
    plans::add_node(l, "n0", {-100, 250});
    plans::add_node(l, "n1", {500, 250});
    // The piece begins 100 mm left of the board and ends in its middle, so it crosses plate D at x
    // = 0 and no other.
    l.edges.push_back(plans::straight("e1", "n0", "n1", {-100, 250}, {500, 250}));
    return l;
}

// The reference points into the command passed in. Callers that pass a temporary must copy the
// batch or finish with it in the same expression. A command that is no batch throws and fails the
// test.
const edit::Batch &batch_of(const edit::EditCommand &c) {
    return std::get<edit::Batch>(c);
}

// Reduces a batch to the names of its operations, so that a test can check their order without
// spelling out every field.
std::vector<std::string> op_names(const edit::Batch &b) {
    std::vector<std::string> out;
    for (const edit::EditCommand &c : b.commands)
        out.emplace_back(edit::EditCommand::op_name(c.index()));
    return out;
}

TEST(PlateNameOrder, ShorterNamesFirstThenBytes) {
    // Plain byte order would put A10 before B; comparing the length first keeps A10 behind B2.
    std::vector<std::string> names{"B", "A10", "A", "B2", "A1"};
    std::stable_sort(names.begin(), names.end(), modules::plate_name_order);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A1", "B2", "A10"}));
}

TEST(PlateTrackCounts, JointsCountNoneAndEachEdgeCountsOnce) {
    Layout l;
    l.edges.push_back(plans::straight("s1", "a", "b", {-50, 100}, {50, 100}));
    l.edges.push_back(plans::straight("s2", "c", "d", {-50, 200}, {50, 200}));
    Edge arc;
    arc.id = "c1";
    arc.geometry = Arc{{1000, 0}, 300, 90, -180}; // a half circle crossing x = 1000 once
    l.edges.push_back(arc);
    // J1 lies on the same line as A, so its zero comes from the joint flag and not from its place.
    const std::vector<EndPlate> plates{
        plate("A", {0, 0}, {0, 500}),                    // s1 and s2 cross it
        plate("J1", {0, 0}, {0, 500}, {}, true),         // crossed, but a joint
        plate("B", {1000, -400}, {1000, 400}),           // the arc alone
        plate("C", {5000, 0}, {5000, 500}),              // nothing near
    };
    const std::vector<std::size_t> counts = modules::plate_track_counts(l, plates);
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 0, 1, 0}));
    // The same as the library's count for every plate that is no joint.
    for (std::size_t i : {0u, 2u, 3u})
        EXPECT_EQ(counts[i], mods::track_crossings(l, plates[i].a, plates[i].b).size()) << i;
}

TEST(PlateListing, OpenSidesOnlyWithoutStandardOrOwnPlates) {
    Layout l = one_board_module();
    PlateListing automatic = modules::plate_listing(l, l.modules[0]);
    // The listing holds indices into the module's plates, not the plates themselves. A, B and C
    // have no track and are only counted as open sides.
    EXPECT_EQ(automatic.transitions, std::vector<std::size_t>{3}); // D, where the track leaves
    EXPECT_EQ(automatic.open_sides, 3u);
    EXPECT_FALSE(automatic.has_standard);

    // Plates the user has set are all listed, even without track, so no side is left to report as
    // open.
    l.modules[0].own_plates = true;
    PlateListing own = modules::plate_listing(l, l.modules[0]);
    EXPECT_EQ(own.transitions, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(own.counts, (std::vector<std::size_t>{0, 0, 0, 1}));
    EXPECT_EQ(own.open_sides, 0u);

    // No standard, but one plate with a known profile: a standard after all.
    l.modules[0].own_plates = false;
    // The profile sits on B, which no track crosses, yet it changes the listing of all four
    // plates.
    l.modules[0].plates[1].profile = "H0-F96";
    PlateListing profiled = modules::plate_listing(l, l.modules[0]);
    EXPECT_TRUE(profiled.has_standard);
    EXPECT_EQ(profiled.transitions.size(), 4u);
    EXPECT_EQ(profiled.open_sides, 0u);
}

TEST(PlateListing, TransitionsAndJointsAreEachSortedByName) {
    Layout l;
    l.modules = {module_of("m", "M",
                           {plate("B", {}, {}), plate("J10", {}, {}, {}, true), plate("A10", {}, {}),
                            plate("J2", {}, {}, {}, true), plate("A", {}, {})})};
    // The plan has no track, so without this flag the plates would be counted as open sides and
    // not listed for sorting.
    l.modules[0].own_plates = true;
    const PlateListing p = modules::plate_listing(l, l.modules[0]);
    EXPECT_EQ(p.transitions, (std::vector<std::size_t>{4, 0, 2})); // A, B, A10
    EXPECT_EQ(p.joints, (std::vector<std::size_t>{3, 1}));         // J2, J10
}

TEST(ModuleCommands, PlateEditsTakeTheFirstKnownProfilesRailHeight) {
    // A has a profile name that is not known and B a known one, so the rail height after removing
    // A can only come from B.
    Module stored = module_of("m", "M", {plate("A", {}, {}, "Mine"), plate("B", {}, {}, "H0-B96")});
    Module working = mods::without_plate(stored, "A");
    auto cmd = modules::plate_edit_command(stored, working);
    ASSERT_TRUE(cmd);
    const auto &update = std::get<edit::UpdateModule>(*cmd);
    EXPECT_EQ(update.rail_height_mm, 1300.0);
    EXPECT_TRUE(update.own_plates);
    EXPECT_EQ(update.plates.size(), 1u);
    // A module with a rail height keeps it; nothing changed sends nothing.
    stored.rail_height_mm = 1250;
    // The height is taken from the edited copy and filled in only where that copy has none; what
    // is stored does not count.
    EXPECT_EQ(std::get<edit::UpdateModule>(*modules::plate_edit_command(stored, working)).rail_height_mm,
              1300.0); // `working` had none: it takes the profile's
    working.rail_height_mm = 1250;
    EXPECT_EQ(std::get<edit::UpdateModule>(*modules::plate_edit_command(stored, working)).rail_height_mm,
              1250.0);
    // Equal modules give no command, so an edit that changes nothing leaves no undo step.
    EXPECT_FALSE(modules::plate_edit_command(stored, stored));
}

TEST(ModuleCommands, AStandardIsOneStepThatFindsThePlatesUnlessTheyAreOwn) {
    const Module stored = module_of("m", "M");
    Module working = stored;
    working.standard = "H0-B96";
    const edit::Batch b = batch_of(*modules::norm_edit_command(stored, working));
    EXPECT_EQ(b.name, "Standard");
    // The update has to come first, because the plates are then found under the new standard.
    EXPECT_EQ(op_names(b), (std::vector<std::string>{"update_module", "find_plates"}));
    const auto &update = std::get<edit::UpdateModule>(b.commands[0]);
    EXPECT_EQ(update.standard, "H0-B96");
    EXPECT_EQ(update.rail_height_mm, 1300.0);

    // Both copies get the flag, so the standard is still the only difference between them. Plates
    // set by the user must not be replaced by a search.
    Module own = stored;
    own.own_plates = true;
    working.own_plates = true;
    EXPECT_EQ(op_names(batch_of(*modules::norm_edit_command(own, working))),
              std::vector<std::string>{"update_module"});

    // An own standard gives no rail height; the owner alone is a bare update.
    working = stored;
    // No profile is known under this name, so there is no height to take over.
    working.standard = "Club-1";
    EXPECT_EQ(std::get<edit::UpdateModule>(batch_of(*modules::norm_edit_command(stored, working)).commands[0])
                  .rail_height_mm,
              std::nullopt);
    working = stored;
    working.owner = "Ines";
    // Without a change of standard there is nothing to search for, and the command is a single
    // update instead of a batch.
    EXPECT_TRUE(std::holds_alternative<edit::UpdateModule>(*modules::norm_edit_command(stored, working)));
    EXPECT_FALSE(modules::norm_edit_command(stored, stored));
}

TEST(ModuleCommands, NewModulesTakeTheFirstFreeNumberAndTheBoardsName) {
    Layout l;
    l.boards = {board_of(rect(0, 0, 10, 10)), board_of(rect(0, 0, 10, 10), {}, "Hafen")};
    // The numbers 1 and 3 are taken, so the gap at 2 is filled before 4 would be used.
    l.modules = {module_of("module1", "a"), module_of("module3", "b")};
    const edit::Batch unnamed = batch_of(modules::make_module_command(l, 0));
    EXPECT_EQ(unnamed.name, "New module");
    // The order matters: the module must exist before a board can join it, and the search for
    // plates needs the board in place.
    EXPECT_EQ(op_names(unnamed), (std::vector<std::string>{"add_module", "set_board_module", "find_plates"}));
    const auto &add = std::get<edit::AddModule>(unnamed.commands[0]);
    EXPECT_EQ(add.id, "module2");
    EXPECT_EQ(add.name, "Module 2");
    EXPECT_EQ(std::get<edit::SetBoardModule>(unnamed.commands[1]), (edit::SetBoardModule{0, "module2"}));
    EXPECT_EQ(std::get<edit::AddModule>(batch_of(modules::make_module_command(l, 1)).commands[0]).name,
              "Hafen");
}

TEST(ModuleCommands, DeletingAModuleRemovesItsBoardsFromTheLastIndex) {
    Layout l;
    // Boards 2, 5 and 7 belong to the module. Their indices are apart, so a wrong order of removal
    // would hit a board of no module.
    for (int i = 0; i < 8; ++i)
        l.boards.push_back(board_of(rect(i * 1000.0, 0, i * 1000.0 + 900, 500),
                                    i == 2 || i == 5 || i == 7 ? "m" : ""));
    l.modules = {module_of("m", "M")};
    // This piece lies on board 2, which covers x 2000 to 2900; the next one lies on board 0 and
    // must not be deleted.
    l.edges.push_back(plans::straight("on", "a", "b", {2100, 250}, {2200, 250}));
    l.edges.push_back(plans::straight("off", "c", "d", {100, 250}, {200, 250}, 2));

    // The last argument says whether the track stays. With false the batch starts by deleting the
    // track and what else stands on the module, while the boards that mark its area are still
    // there.
    const edit::Batch with = batch_of(modules::delete_module_command(l, "m", false));
    EXPECT_EQ(with.name, "Delete module");
    EXPECT_EQ(op_names(with), (std::vector<std::string>{"delete", "remove_on_module", "remove_board",
                                                         "remove_board", "remove_board", "remove_module"}));
    EXPECT_EQ(std::get<edit::Delete>(with.commands[0]).edges, std::vector<std::string>{"on"});
    std::vector<std::uint64_t> removed;
    for (const edit::EditCommand &c : with.commands)
        if (const auto *r = std::get_if<edit::RemoveBoard>(&c))
            removed.push_back(r->index);
    // Removing a board moves the later ones down by one: with 2 gone first, board 5 would be at 4.
    // Going from the highest index keeps the remaining ones valid.
    EXPECT_EQ(removed, (std::vector<std::uint64_t>{7, 5, 2}));

    // Keeping the track leaves out both deleting commands, and the rest of the batch is the same.
    EXPECT_EQ(op_names(batch_of(modules::delete_module_command(l, "m", true))),
              (std::vector<std::string>{"remove_board", "remove_board", "remove_board", "remove_module"}));
}

TEST(ModuleCommands, OneModuleTurnsAboutItsCornersAGroupAboutItsBox) {
    Layout l;
    // An L of two boards, and a second module beside it.
    l.boards = {board_of(rect(0, 0, 1000, 500), "a"), board_of(rect(1000, 0, 1500, 300), "a"),
                board_of(rect(2000, 0, 3000, 1000), "b")};
    l.modules = {module_of("a", "A"), module_of("b", "B")};
    // The mean of the eight corners, not the middle of the box, which would be (750, 250).
    EXPECT_EQ(module_centre(l, "a"), (Vec2{875, 200}));
    // An id that no board has gives the origin and no error.
    EXPECT_EQ(module_centre(l, "none"), (Vec2{0, 0}));
    EXPECT_EQ(std::get<edit::MoveModule>(modules::turn_module_command(l, "a")),
              (edit::MoveModule{"a", 0, 0, 90, {875, 200}}));

    const edit::Batch group = batch_of(modules::turn_group_command(l, {"a", "b"}));
    EXPECT_EQ(group.name, "Turn module");
    EXPECT_EQ(op_names(group), (std::vector<std::string>{"move_modules", "join_plates", "join_plates"}));
    // The boxes of both modules together reach from (0, 0) to (3000, 1000), so the group turns
    // about (1500, 500).
    EXPECT_EQ(std::get<edit::MoveModules>(group.commands[0]),
              (edit::MoveModules{{"a", "b"}, 0, 0, 90, {1500, 500}}));
}

TEST(PlateDiagram, ScaleTracksAndCaption) {
    const auto two = modules::plate_diagram_layout("H0-2B00", 273);
    EXPECT_TRUE(two.standard);
    // The plate is 546 mm wide, so 273 points of room give a scale of one half.
    EXPECT_DOUBLE_EQ(two.scale, 0.5);
    EXPECT_DOUBLE_EQ(two.height, 96);
    // The tracks stay in millimetres from the plate's left end and are not scaled: 23 mm either
    // side of the middle at 273.
    EXPECT_EQ(two.tracks, (std::vector<double>{250, 296}));
    EXPECT_EQ(modules::plate_diagram_layout("H0-F96", 260).caption, "H0-F96 \u00b7 500 mm");
    // An empty name and an unknown one are drawn alike, as a plate with one track at 250 mm.
    for (const char *name : {"", "Mine"}) {
        const auto own = modules::plate_diagram_layout(name, 260);
        EXPECT_FALSE(own.standard) << name;
        EXPECT_EQ(own.caption, "No standard (track at the edge)") << name;
        EXPECT_EQ(own.tracks, std::vector<double>{250}) << name;
    }
    mods::PlateProfile single{.name = "X", .bed_top_mm = 80, .width_mm = 400, .tracks = {0}};
    // One point makes no line, so the top is drawn level at the bed height of 80 mm over the full
    // width of 400 mm.
    single.top = {{0, 60}};
    EXPECT_EQ(modules::plate_diagram_layout(&single, 200).top, (Points{{0, 80}, {400, 80}}));
}

// ---- the panel ----------------------------------------------------------------------

class ModuleInspector : public AppTest {
  protected:
    // Brings up the app with the plan and one selected board. The selection is set after the
    // layout is replaced, since its index refers to the new boards. The closing frames draw the
    // panel, so that a test can look up widgets straight away.
    Driver &open(Layout l, std::size_t board = 0) {
        start({"--no-start"});
        app->replace_layout(std::move(l), std::nullopt);
        app->selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = board, .at = 0};
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 1000});
        // Wide enough for the six columns of a module with a standard.
        driver->ui.panels.set_size("inspector", 520);
        driver->frames(2);
        return *driver;
    }
    const Module &module(std::size_t i = 0) const { return app->layout().modules.at(i); }
    // One label for each undo step, the oldest first, so the tests check the number of steps and
    // their names together.
    std::vector<std::string> labels() const { return app->session.undo_labels(); }
    std::unique_ptr<Driver> driver;
};

TEST_F(ModuleInspector, ShowsTheModuleInPlaceOfTheBoardPanel) {
    Layout l = one_board_module();
    // The shortened plate must still read 500 mm, as the width is shown in whole millimetres.
    l.modules[0].plates[3].b = {0, 0.4}; // D from (0, 500): 499.6 mm
    Driver &d = open(l);
    EXPECT_FALSE(d.shown("shape-heading"));
    EXPECT_EQ(d.widget("mod-heading").value, "Module Bf Nord");
    EXPECT_EQ(d.widget("module-name:m1").value, "Bf Nord");
    EXPECT_EQ(d.widget("mod-transitions").value, "Transitions (1)");
    EXPECT_EQ(d.widget("plate-width:3").value, "500 mm");
    EXPECT_EQ(d.widget("plate-tracks:3").value, "1 track");
    // Keys carry the plate's index and not its row: D is the only row and has key 3, while A at
    // index 0 has none.
    EXPECT_FALSE(d.shown("plate-name:0"));
    EXPECT_EQ(d.widget("mod-sides-open").value, "3 more sides without track");
    EXPECT_FALSE(d.shown("mod-find-plates"));
    EXPECT_FALSE(d.shown("plate-profile:m1:3")); // no standard: four columns
}

TEST_F(ModuleInspector, ABoardOfSeveralIsNamedByItsPlaceInTheModule) {
    Layout l;
    l.boards = {board_of(rect(0, 0, 10, 10), "m"), board_of(rect(10, 0, 20, 10), "m"),
                board_of(rect(20, 0, 30, 10), "m")};
    l.modules = {module_of("m", "M")};
    // The selected board has index 1 in the plan and is the second of its module, which the panel
    // counts from one.
    Driver &d = open(l, 1);
    EXPECT_EQ(d.widget("module-board:1").value, "Board 2 of 3");
    EXPECT_EQ(d.widget("mod-transitions-none").value, "No track leaves the module yet");
    l.boards[1].name = "Mitte";
    app->replace_layout(l, std::nullopt);
    // open() took a copy of the layout, so changing l has no effect until it is put in again, and
    // the board is then selected anew.
    app->selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 1, .at = 0};
    d.frames(1);
    EXPECT_EQ(d.widget("module-board:1").value, "Board Mitte (2 of 3)");
}

TEST_F(ModuleInspector, ChoosingAStandardIsOneStepThatFindsThePlates) {
    Layout l = one_board_module();
    // With no plates at the start, the ones found at the end can only come from choosing the
    // standard.
    l.modules[0].plates.clear();
    Driver &d = open(l);
    d.click("module-norm:m1"); // closed at first without a standard
    d.frames(1);
    // Opens the list; its entries are drawn in the next frame and can only then be clicked by the
    // longer key.
    d.click("module-standard:m1");
    d.frames(1);
    d.click("module-standard:m1:H0-B96");
    d.frames(2);
    EXPECT_EQ(labels(), std::vector<std::string>{"Standard"});
    EXPECT_EQ(module().standard, "H0-B96");
    EXPECT_EQ(module().rail_height_mm, 1300.0);
    EXPECT_FALSE(module().plates.empty());
    // The single step must leave the same plates as the library finds for the finished plan.
    EXPECT_EQ(module().plates, mods::find_plates(app->layout(), "m1"));
    // With a standard the grid has its profile and side columns.
    EXPECT_TRUE(d.shown("mod-find-plates"));
}

TEST_F(ModuleInspector, AnOwnStandardIsTypedInItsOwnRow) {
    Layout l = one_board_module();
    l.modules[0].standard = "H0-B96";
    l.modules[0].rail_height_mm = 1300;
    Driver &d = open(l); // open at first: the module has a standard
    EXPECT_FALSE(d.shown("module-standard-own:m1"));
    d.click("module-standard:m1");
    d.frames(1);
    d.click("module-standard:m1:own");
    d.frames(2);
    // Choosing the own entry stores its text as the standard for the time being, which makes the
    // row for typing appear.
    EXPECT_EQ(module().standard, "Own standard\u2026");
    ASSERT_TRUE(d.shown("module-standard-own:m1"));
    d.click("module-standard-own:m1");
    d.key(Key::End);
    // Twelve letters and spaces and the ellipsis make 13. The ellipsis goes with one Backspace,
    // though it takes three bytes in UTF-8.
    for (int i = 0; i < 13; ++i) // "Own standard…"
        d.key(Key::Backspace);
    d.type("Club-1");
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(module().standard, "Club-1");
    // The choice from the list is one step and the typed name another; the single keys add none.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Standard", "Standard"}));
}

TEST_F(ModuleInspector, ProfileAndSideCellsFollowTheEffectiveProfile) {
    Layout l = one_board_module();
    l.modules[0].own_plates = true;
    l.modules[0].standard = "H0-B96";
    // The first three plates cover the three cases: a known profile of its own, a name that is not
    // known, and none, where the module's standard applies.
    l.modules[0].plates[0].profile = "H0-E96";
    l.modules[0].plates[1].profile = "Mine";
    Driver &d = open(l);
    EXPECT_EQ(d.widget("plate-profile:m1:0").value, "H0-E96");
    EXPECT_EQ(d.widget("plate-side:m1:0").value, ""); // symmetric: no side
    EXPECT_EQ(d.widget("plate-own:m1:1").value, "Mine");
    // The cell shows the standard in force, but the plate's own profile stays empty.
    EXPECT_EQ(d.widget("plate-profile:m1:2").value, "module: H0-B96");
    EXPECT_EQ(d.widget("plate-side:m1:2").value, "side?");

    // The own name cleared: the list again, and one step.
    d.click("plate-own:m1:1");
    d.key(Key::End);
    // One Backspace for each letter of "Mine".
    for (int i = 0; i < 4; ++i)
        d.key(Key::Backspace);
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(module().plates[1].profile, "");
    EXPECT_EQ(labels().size(), 1u);
    EXPECT_TRUE(d.shown("plate-profile:m1:1"));

    d.click("plate-side:m1:2");
    d.frames(1);
    d.click("plate-side:m1:2:mod-side-left");
    d.frames(2);
    // Only the plate on this row gets a side, and the choice is a second step after the cleared
    // name.
    EXPECT_EQ(module().plates[2].side, PlateSide::left);
    EXPECT_EQ(labels().size(), 2u);
}

TEST_F(ModuleInspector, RemovingAPlateIsOneStepThatSetsTheRailHeight) {
    Layout l = one_board_module();
    l.modules[0].own_plates = true;
    // The module has no rail height yet, and B is the only plate with a profile to take it from.
    l.modules[0].plates[1].profile = "H0-F96";
    Driver &d = open(l);
    d.click("plate-remove:0");
    d.frames(2);
    ASSERT_EQ(module().plates.size(), 3u);
    // The later plates move up, so B is now at index 0.
    EXPECT_EQ(module().plates[0].name, "B");
    EXPECT_EQ(module().rail_height_mm, 1300.0);
    EXPECT_EQ(labels().size(), 1u);
}

TEST_F(ModuleInspector, DeletingTheModuleFromItsMenuClearsTheSelection) {
    Layout l = one_board_module();
    Driver &d = open(l);
    d.click("module-delete");
    d.frames(1);
    // Taking a board out is not offered for the only board a module has.
    EXPECT_FALSE(d.shown("mod-board-out")); // one board: the two delete entries only
    d.click("mod-delete-keep-track");
    d.frames(2);
    EXPECT_TRUE(app->layout().modules.empty());
    EXPECT_TRUE(app->layout().boards.empty());
    EXPECT_EQ(app->layout().edges.size(), 1u);
    // The selection held a board by index, and that board is gone, so it must not stay.
    EXPECT_EQ(app->selection.kind, Selection::Kind::None);
    EXPECT_EQ(labels(), std::vector<std::string>{"Delete module"});
}

TEST_F(ModuleInspector, AHoveredPlateRowLightsThatPlateOnThePlan) {
    Driver &d = open(one_board_module());
    // Counts the shapes the last frame painted in the highlight colour among the module plates.
    // The colour depends on the dark setting, and a colour that was never painted has no entry and
    // counts as zero.
    const auto lit = [&] {
        const ImU32 highlight = d.ui.dark ? ui::rgba(96, 149, 249, 128) : ui::rgba(38, 100, 235, 128);
        const auto it = d.probe().painter.find({"module-plates", highlight});
        return it == d.probe().painter.end() ? std::size_t{0} : it->second;
    };
    EXPECT_EQ(lit(), 0u);
    // The widget's rectangle is copied from the drawn frame, and the pointer goes to its middle to
    // be sure of hitting the row.
    const ui::ProbeEntry width = d.widget("plate-width:3");
    d.move_to({width.x + width.w / 2, width.y + width.h / 2});
    d.frame();
    EXPECT_EQ(lit(), 1u);
    const ui::ProbeEntry heading = d.widget("mod-heading");
    d.move_to({heading.x + 2, heading.y + heading.h / 2});
    d.frames(2);
    EXPECT_EQ(lit(), 0u) << "the highlight goes with the pointer";
}

TEST_F(ModuleInspector, APlainBoardBecomesAModuleAndThenShowsIt) {
    Layout l;
    l.boards = {board_of(rect(0, 0, 1000, 500), {}, "Hafen"), board_of(rect(2000, 0, 3000, 500))};
    l.modules = {module_of("module1", "Alt")};
    // The second board takes the id module1, so the first one is the only board without a module
    // and the new id must be module2.
    l.boards[1].module = "module1";
    Driver &d = open(l);
    EXPECT_EQ(d.widget("board-module:0").value, "Add to module…");
    d.click("mod-make");
    d.frames(2);
    ASSERT_EQ(app->layout().modules.size(), 2u);
    EXPECT_EQ(module(1).id, "module2");
    EXPECT_EQ(module(1).name, "Hafen");
    EXPECT_EQ(app->layout().boards[0].module, "module2");
    EXPECT_EQ(labels(), std::vector<std::string>{"New module"});
    // The board stays selected, so the panel now shows the module it has become.
    EXPECT_EQ(d.widget("mod-heading").value, "Module Hafen");
}

TEST_F(ModuleInspector, TheGroupTurnIsOneStepAboutTheBoxCentre) {
    Layout l;
    l.boards = {board_of(rect(0, 0, 1000, 500), "a"), board_of(rect(1000, 0, 1500, 300), "b")};
    l.modules = {module_of("a", "A"), module_of("b", "B")};
    Driver &d = open(l);
    // Module a comes in through the selected board 0, so listing b alone already makes a group of
    // two.
    app->selected_modules = {"b"}; // the group panel's turn button
    d.frames(2);
    EXPECT_EQ(d.widget("mod-group").value, "2 modules");
    d.click("module-group-turn");
    d.frames(1);
    EXPECT_EQ(labels(), std::vector<std::string>{"Turn module"});
    // Turned about the middle of their box (750, 250), which stays put.
    std::vector<Points> outlines;
    for (const Board &b : app->layout().boards)
        outlines.push_back(b.outline);
    // The box is taken over both outlines together, because each board alone ends up in another
    // place.
    const auto box = mods::outline_bounds(outlines);
    ASSERT_TRUE(box);
    EXPECT_NEAR((box->min.x + box->max.x) / 2, 750, 1e-6);
    EXPECT_NEAR((box->min.y + box->max.y) / 2, 250, 1e-6);
    // A quarter turn swaps the sides of the box, which shows that the modules did turn and not
    // merely stay where they were.
    EXPECT_NEAR(box->max.x - box->min.x, 500, 1e-6); // 1500 × 500 turned upright
}

// Left and Top typed move the module as a drag does: the plates the wizard
// set stay, shifted with the boards and the track, each field one step.
TEST_F(ModuleInspector, TypedLeftAndTopMoveTheModuleWithItsPlates) {
    Driver &d = open(Layout{});
    ModuleWizard w;
    w.end_a = w.end_b = "H0-B96";
    ASSERT_TRUE(create_module_from_wizard(*app, w));
    // The wizard leaves its new board selected, so the index is taken from there.
    const std::size_t board = app->selection.index;
    const auto box = mods::outline_bounds({app->layout().boards.at(board).outline});
    ASSERT_TRUE(box);
    // A piece of track on the board, away from its plates.
    edit::AddPiece piece;
    piece.system = "Maerklin H0 C";
    piece.part_no = "24188";
    // The piece starts 100 mm in from the corner of the box with the smallest x and y.
    piece.pose = Pose{{box->min.x + 100, box->min.y + 100}, 0};
    ASSERT_TRUE(app->apply(edit::EditCommand(piece)).ok());
    // The board is selected again after the piece is added, so that the inspector shows the module
    // and its position fields.
    app->selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = board, .at = 0};
    d.frames(2);
    // Copies, since the layout they come from changes with the edits below.
    const Module before = module();
    const std::vector<Edge> edges = app->layout().edges;
    ASSERT_EQ(before.plates.size(), 2u);
    ASSERT_FALSE(edges.empty());
    ASSERT_EQ(d.widget("mod-transitions").value, "Transitions (2)");
    const double left = box->min.x, top = box->min.y;
    // The typed number replaces the old value, so unlike in the name fields nothing has to be
    // deleted first. Enter applies it, and the frames after it let the panel follow.
    auto type_into = [&](const std::string &key, double value) {
        d.click(key);
        d.frames(2);
        d.type(fmt::format("{}", value));
        d.key(Key::Enter);
        d.frames(2);
    };
    type_into("shape-x", left + 150);
    // The target is counted from the position before both edits; the first one changed only x, so
    // top still holds.
    type_into("shape-y", top - 40);
    // Each field gives its own step under the name a drag would have, and no step for finding
    // plates appears.
    EXPECT_EQ(labels(), (std::vector<std::string>{"New module Module 1", "Add 24188", "Move module",
                                                  "Move module"}));
    EXPECT_EQ(d.widget("mod-transitions").value, "Transitions (2)");
    const Module &after = module();
    ASSERT_EQ(after.plates.size(), before.plates.size());
    // Both axes are checked on every plate: 150 mm from Left and -40 mm from Top, with the profile
    // kept.
    for (std::size_t i = 0; i < after.plates.size(); ++i) {
        EXPECT_EQ(after.plates[i].profile, before.plates[i].profile) << i;
        EXPECT_NEAR(after.plates[i].a.x, before.plates[i].a.x + 150, 1e-6) << i;
        EXPECT_NEAR(after.plates[i].a.y, before.plates[i].a.y - 40, 1e-6) << i;
    }
    ASSERT_EQ(app->layout().edges.size(), edges.size());
    EXPECT_NEAR(app->layout().edges.front().point_3d_at(0).x, edges.front().point_3d_at(0).x + 150,
                1e-6)
        << "the track went with it";

    // A changed width is no move: the plates are found again for the new shape.
    d.click("shape-width");
    d.frames(2);
    d.type("1200");
    d.key(Key::Enter);
    d.frames(2);
    // The label tells the two apart: a typed position moves the module, a typed width changes the
    // outline.
    EXPECT_EQ(labels().back(), "Reshape");
}

TEST_F(ModuleInspector, ExportWritesALayoutFileTheImportReads) {
    Layout l = one_board_module();
    Driver &d = open(l);
    // The export button is in the section for the standard, which is closed at first for a module
    // without one.
    d.click("module-norm:m1");
    d.frames(1);
    const Path target = dir.path() / "out.cv-module.json";
    platform.answers.push_back(std::optional<Path>(target));
    d.click("mod-export");
    d.frames(1);
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    // The proposed file name is the module's name with the ending that module files carry.
    EXPECT_EQ(platform.dialogs_shown[0].start, Path("Bf Nord.cv-module.json"));
    EXPECT_EQ(platform.dialogs_shown[0].filters, (std::vector<FileFilter>{{"Corvane module", {"json"}}}));
    EXPECT_EQ(app->status, "Module Bf Nord exported");
    // Exporting only reads the plan, so it must not leave an undo step.
    EXPECT_TRUE(labels().empty());
    std::ifstream in(target);
    // The extra brackets around the first iterator are needed: without them the line would declare
    // a function and not a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    Result<Layout> back = layout_from_json(text);
    // The text goes through the same reader as any layout file, which shows that the export is a
    // complete plan of its own.
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->modules.size(), 1u);
    EXPECT_EQ(back->modules[0].name, "Bf Nord");
    EXPECT_EQ(back->boards.size(), 1u);

    // A write that fails says why and leaves nothing behind; a name with a
    // path separator and a control character proposes neither.
    l.modules[0].name = "Bf/Nord\x01";
    app->replace_layout(l, std::nullopt);
    app->selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 0, .at = 0};
    d.frames(2);
    // The folder does not exist, so the file cannot be opened for writing.
    platform.answers.push_back(std::optional<Path>(dir.path() / "missing" / "x.cv-module.json"));
    d.click("mod-export");
    d.frames(1);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("BfNord.cv-module.json"));
    EXPECT_NE(app->status.find("missing"), std::string::npos) << app->status;
    // The export must not create the folder on its own account.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

} // namespace
} // namespace cv::gui::test
