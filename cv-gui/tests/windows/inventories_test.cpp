// The inventories window: which inventory it shows, New, Duplicate,
// Delete, Import and Export, the items and the add row, and what reaches
// the disk.

#include <fstream>

#include <gtest/gtest.h>

#include "app/windows/inventories.hpp"
#include "app/windows/parts_list.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/language.hpp"
#include "cv/testing/temp_config.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using edit::Inventory;
using edit::InventorySummary;

// Calls the window's helper functions directly, without an app or a frame.
TEST(InventoriesRows, SelectionRowTextAndExportForms) {
    // The empty key stands for the user's own inventory, which has no name of its own and is shown
    // under a label.
    const std::vector<InventorySummary> list{{"", "", 2}, {"club", "Club", 0}};
    struct Case {
        std::optional<std::string> selected;
        std::string plan;
        std::string expect;
    };
    // What is selected stays as long as the list has it, even if the plan uses another. With
    // nothing selected, or a key that is gone, the plan's inventory takes over: "gone" with the
    // plan on "" gives "".
    for (const Case &c : std::vector<Case>{{std::nullopt, "club", "club"},
                                           {"gone", "", ""},
                                           {"club", "", "club"},
                                           // a plan id the list lacks stays, shown read-only
                                           {"../x", "../x", "../x"}}) {
        InventoriesWindowState s;
        s.selected = c.selected;
        s.cached = Inventory{};
        inventories::sync_selection(s, list, c.plan);
        EXPECT_EQ(s.selected, c.expect) << c.selected.value_or("none");
    }

    EXPECT_EQ(inventories::row_text(list[0], "club"), "My own track  (2)");
    // The check mark shows which inventory the plan uses, not which is selected.
    EXPECT_EQ(inventories::row_text(list[1], "club"), "\u2714 Club  (0)");

    Inventory own;
    // Values that are hard on a CSV file: a part beginning with "=", one holding the separator
    // itself, an item without a price and one with a price but none owned. All must come back
    // equal from both forms.
    own.items = {{"K", "=1+1", 2, std::nullopt}, {"K", "b;c", 0, 1.5}};
    EXPECT_EQ(inventories::export_file_name(own), "My own track.csv");
    Inventory slashed;
    slashed.key = "a";
    slashed.name = "Club/Hall";
    // The slash is dropped because in a file name it would separate folders.
    EXPECT_EQ(inventories::export_file_name(slashed), "ClubHall.csv");

    const std::string json = inventories::export_text(own, "x.json");
    auto back = Inventory::import(json);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "My own track") << "an unnamed inventory exports under its label";
    EXPECT_EQ(back->items, own.items);
    const std::string csv = inventories::export_text(own, "x.JSON");
    EXPECT_TRUE(csv.starts_with("system;part;owned;price\n")) << "only a lower-case json is JSON";
    auto from_csv = Inventory::import(csv);
    ASSERT_TRUE(from_csv.ok()) << from_csv.error();
    EXPECT_EQ(from_csv->items, own.items) << csv;
}

// Each test gets its own temporary settings folder, so what one test stores is not found by the
// next.
class InventoriesWindow : public PlanAppTest {
  protected:
    // Opens the window by the menu's command without clicking through the menu, which has its own
    // test below.
    App &open() {
        App &a = with(chain(2));
        a.menu_command(MenuCommand::of(MenuCommand::Kind::ManageInventories));
        return a;
    }
    // Hands out the live state, so a test can set the fields of the add row where a user would
    // type. The reference holds only until the window's state is reset.
    InventoriesWindowState &state(App &ed) {
        EXPECT_TRUE(ed.inventories_window.has_value());
        return *ed.inventories_window;
    }
    cv::test::TempConfig config;
};

TEST_F(InventoriesWindow, NewDuplicateAndDelete) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(state(a).selected, "") << "opens on the plan's inventory";
    EXPECT_EQ(d.widget("inv-delete").state, "disabled") << "the own inventory stays";
    EXPECT_EQ(d.widget("inv-name").value, "My own track");

    d.click("inv-new");
    // The second one finds the key taken and gets "-2" after it, although both bear the same name.
    d.click("inv-new");
    EXPECT_EQ(state(a).selected, "new-inventory-2");
    d.frame();
    EXPECT_EQ(d.widget("inv-row:new-inventory").value, "New inventory  (0)");
    // Nothing follows the colon because the own inventory's key is empty.
    d.click("inv-row:");
    d.click("inv-duplicate");
    EXPECT_EQ(state(a).cached->name, "Copy of My own track");

    // Deleting an inventory the plan does not use leaves the plan alone.
    const std::size_t steps = a.session.undo_steps();
    d.click("inv-row:new-inventory");
    d.click("inv-delete");
    EXPECT_TRUE(d.shown("inv-delete-confirm"));
    d.click("inv-delete-yes");
    // Deleting takes the file away at once and is no edit of the plan, so there is nothing to
    // undo.
    EXPECT_FALSE(std::filesystem::exists(config.dir() / "inventories/new-inventory.json"));
    EXPECT_EQ(a.session.undo_steps(), steps);

    // The plan's: the plan falls back to the own one, one undo step.
    d.click("inv-row:new-inventory-2");
    d.click("inv-use-for-plan");
    EXPECT_EQ(a.layout().settings.inventory, "new-inventory-2");
    d.click("inv-delete");
    d.click("inv-delete-yes");
    // The setting is cleared, not set to an empty key: a plan that names no inventory uses the own
    // one.
    EXPECT_EQ(a.layout().settings.inventory, std::nullopt);
    // Two steps since the count was taken: one for choosing the inventory for the plan, one for
    // falling back when it is deleted.
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
    // The selection follows the plan when the window is next drawn, so a frame has to pass first.
    d.frame();
    EXPECT_EQ(state(a).selected, "");
}

TEST_F(InventoriesWindow, ReopenedFromTheMenuShowsThePlansInventory) {
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    // The menu has to be drawn open before its item can be clicked, hence the frame in between.
    const auto from_menu = [&] {
        d.click("menu-layout");
        d.frame();
        d.click("menu-inventories");
        d.frames(2);
    };
    from_menu();
    d.click("inv-new");
    EXPECT_EQ(state(a).selected, "new-inventory");
    // The new inventory is selected but the plan does not use it. Opening from the menu again must
    // drop that selection, even though the window was never closed.
    from_menu();
    EXPECT_EQ(state(a).selected, "");
    EXPECT_EQ(d.widget("inv-name").value, "My own track");
}

TEST_F(InventoriesWindow, AddRowOwnedCountsAndSavingOnRelease) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    state(a).add_system = "Maerklin H0 C";
    state(a).add_part = "nope";
    d.frame();
    // The system is known but the part is not, and that alone keeps the button off.
    EXPECT_EQ(d.widget("inv-add-button").state, "disabled");
    // The spaces around the number must be trimmed: this and the plain 24188 below have to land in
    // one item, which then counts 2.
    state(a).add_part = " 24188 ";
    d.frame();
    d.click("inv-add-button");
    // Set again because adding clears the part; the system stays, ready for the next part of the
    // same make.
    state(a).add_part = "24188";
    d.frame();
    d.click("inv-add-button");
    EXPECT_EQ(a.inventory.get("Maerklin H0 C", "24188").first, 2u) << "the plan's object is edited";
    // Reads the file afresh, so this checks what is on disk and not the object in memory.
    EXPECT_EQ(Inventory::load_own().get("Maerklin H0 C", "24188").first, 2u);
    EXPECT_EQ(state(a).add_system, "Maerklin H0 C");
    EXPECT_EQ(state(a).add_part, "");

    // A drag changes the count at once and the file when let go.
    const ui::ProbeEntry &field = d.widget("inv-owned:0");
    // The point of the press is fixed once, so the moves below go 10, 20, 30 and 40 to the right
    // of where the drag began.
    const ImVec2 at(field.x + field.w / 2, field.y + field.h / 2);
    d.move_to(at);
    d.mouse(true);
    for (int i = 1; i <= 4; ++i)
        d.move_to(ImVec2(at.x + 10.0f * i, at.y));
    // How far a drag counts is left open: more than 2 is enough, and the value is kept to compare
    // with the file after the release.
    const std::uint32_t dragged = a.inventory.get("Maerklin H0 C", "24188").first;
    EXPECT_GT(dragged, 2u);
    EXPECT_EQ(Inventory::load_own().get("Maerklin H0 C", "24188").first, 2u)
        << "not written during the drag";
    d.mouse(false);
    d.frame();
    EXPECT_EQ(Inventory::load_own().get("Maerklin H0 C", "24188").first, dragged);

    // Owned 0 without a price drops the item and its row.
    d.drag("inv-owned:0", ImVec2(-400, 0));
    d.frame();
    EXPECT_TRUE(a.inventory.items.empty());
    EXPECT_TRUE(d.shown("inv-empty"));
    EXPECT_TRUE(Inventory::load_own().items.empty());
}

TEST_F(InventoriesWindow, ImportNamesAfterTheFileAndAFailedStoreSaysSo) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    // The name without its extension becomes the inventory's name, and the key is made from it:
    // "Club stock" gives "club-stock".
    const Path file = dir.path() / "Club stock.csv";
    {
        // The stream lives in a block of its own, so it is closed and the text written out before
        // the import reads it.
        std::ofstream(file) << "system;part;owned;price\nFaller;1;2;\nFaller;2;1;0.50\n";
    }
    // The answer has to be queued before the click, which opens the dialog that takes it.
    platform.answers.push_back(std::optional<Path>(file));
    d.click("inv-import");
    d.frame();
    EXPECT_EQ(a.status, "Imported 2 parts as “Club stock”");
    EXPECT_EQ(state(a).selected, "club-stock");
    EXPECT_EQ(Inventory::load_or_default("club-stock").items.size(), 2u);

    // The file reads, but no inventory can be made: the failure shows.
    std::filesystem::remove_all(config.dir() / "inventories");
    // A plain file under the folder's name keeps the folder from being made, so storing fails
    // although the CSV itself is sound.
    config.write("inventories", "a file where the folder should be");
    d.frame();
    platform.answers.push_back(std::optional<Path>(file));
    d.click("inv-import");
    d.frame();
    // The wording of this failure is left open; it only must not be empty or claim success.
    EXPECT_FALSE(a.status.starts_with("Imported")) << a.status;
    EXPECT_FALSE(a.status.empty());

    const Path bad = dir.path() / "bad.csv";
    {
        std::ofstream(bad) << "a;b\n1;2\n";
    }
    platform.answers.push_back(std::optional<Path>(bad));
    d.click("inv-import");
    EXPECT_TRUE(a.status.starts_with("Could not import: ")) << a.status;
}

// A line names its system as the palette's tab and the wizard show it: the
// plan's parts list then counts it as owned. A line whose system nothing
// knows is named in the message, in either language.
TEST_F(InventoriesWindow, ImportTakesTheShownSystemNamesAndNamesTheUnknown) {
    const Path file = dir.path() / "Stock.csv";
    {
        // The first two lines name one system in two spellings and the same part, so they merge
        // into one item of 4 + 1 = 5. That makes 3 parts out of four lines. The price has a
        // decimal comma.
        std::ofstream(file) << "system;part;owned;price\nMärklin H0 C;24188;4;4,50\n"
                               "maerklin h0 c;24188;1;\nNo Such Track;1;2;\nFaller;110099;1;\n";
    }
    // Both cases import the same file. The second finds "stock" taken and gets "stock-2", so it
    // cannot pass on the result of the first.
    const struct {
        i18n::Language language;
        const char *status, *key;
    } cases[] = {
        {i18n::Language::En,
         "Imported 3 parts as “Stock”; unknown systems, whose parts never count as owned: No Such Track",
         "stock"},
        {i18n::Language::De,
         "3 Teile als „Stock“ eingelesen; unbekannte Systeme, deren Teile nie als vorhanden zählen: "
         "No Such Track",
         "stock-2"},
    };
    App &a = open();
    Driver d(a);
    d.frames(2);
    for (const auto &c : cases) {
        i18n::set_language(c.language);
        a.parts_open = false;
        d.frames(2);
        platform.answers.push_back(std::optional<Path>(file));
        d.click("inv-import");
        d.frame();
        EXPECT_EQ(a.status, c.status);
        d.click("inv-use-for-plan");
        d.frames(2);
        EXPECT_EQ(a.layout().settings.inventory, c.key);
        a.parts_open = true;
        d.frames(2);
        EXPECT_EQ(d.widget("parts-count:0").value, "2");
        // 5 only if both spellings were matched to the system of the plan's two pieces.
        EXPECT_EQ(d.widget("parts-owned:0").value, "5");
    }
    // The language outlives this test, and the others expect English texts.
    i18n::set_language(i18n::Language::En);
}

TEST_F(InventoriesWindow, ExportWritesTheChosenForm) {
    App &a = open();
    Driver d(a);
    a.inventory.set("K", "1", 3, 2.0);
    d.frames(2);
    const Path json = dir.path() / "own.json";
    platform.answers.push_back(std::optional<Path>(json));
    d.click("inv-export");
    // The dialog starts with a CSV name; the answer ends in .json, and it is the chosen name that
    // decides the form.
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("My own track.csv"));
    auto text = read_file(json);
    ASSERT_TRUE(text.ok()) << text.error();
    // A whole price keeps its decimal, and the line break straight after it shows that the price
    // comes last in its item.
    EXPECT_NE(text->find("\"price\": 2.0\n"), std::string::npos) << *text;
    EXPECT_TRUE(text->ends_with("}\n")) << "one line feed at the end";
    auto back = Inventory::from_json(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "My own track");
    EXPECT_EQ(back->items, a.inventory.items);
}

// Two ids that must not be written under: one that leads out of the inventories folder and one
// whose file is not JSON. Both stay selected with an error shown, and neither is replaced by the
// own inventory.
TEST_F(InventoriesWindow, ARefusedOrUnreadableInventoryIsShownReadOnly) {
    config.write("inventories/broken.json", "{ not json");
    for (const std::string id : {"../outside", "broken"}) {
        App &a = open();
        Layout l = chain(2);
        l.settings.inventory = id;
        a.replace_layout(l, std::nullopt);
        Driver d(a);
        d.frames(2);
        EXPECT_EQ(state(a).selected, id);
        EXPECT_TRUE(d.shown("inv-error")) << id;
        EXPECT_EQ(d.widget("inv-export").state, "disabled");
        state(a).add_system = "Maerklin H0 C";
        // A valid system and part, so that only the read-only state can keep the click from adding
        // anything.
        state(a).add_part = "24188";
        d.frame();
        d.click("inv-add-button");
        EXPECT_TRUE(a.inventory.items.empty()) << id;
        // What the window's close button does.
        inventories::flush(a, state(a));
        // Comes after the flush, which still needs the state that is dropped here.
        a.inventories_window.reset();
        d.frame();
        EXPECT_FALSE(a.inventories_window);
    }
    // Where "../outside" would lead, seen from the inventories folder.
    EXPECT_FALSE(std::filesystem::exists(config.dir() / "outside.json"));
    auto kept = read_file(config.dir() / "inventories/broken.json");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, "{ not json") << "never written over";
}

} // namespace
} // namespace cv::gui::test
