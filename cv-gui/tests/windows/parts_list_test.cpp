// The parts list window: row texts, the shopping list and CSV, the plan's
// choice of inventory, and owned counts saved when the field is let go.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/windows/parts_list.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/language.hpp"
#include "cv/layout/file/enum_names.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/tracklib/kits.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// These checks call the parts_list helpers directly, with hand-built rows and no window. The label
// falls back in two steps: a blank id gives "My own track", a given name wins over its id, and an
// id without a name is shown as it is.
TEST(PartsRows, LabelsNamesTotalAndFileName) {
    EXPECT_EQ(parts_list::inventory_label("", ""), "My own track");
    EXPECT_EQ(parts_list::inventory_label("club", "Club"), "Club");
    EXPECT_EQ(parts_list::inventory_label("club", ""), "club");

    edit::PartsRow flex{.system = "K", .part_no = "2205", .name = "Flex", .count = 3};
    // 12500 mm is shown as metres with two decimals, and the decimal sign follows the language:
    // "12,50 m" in German.
    flex.flex_mm = 12500;
    edit::PartsRow closure{.system = "K", .part_no = "2200", .name = "Straight", .count = 2};
    closure.closure = true;
    closure.price = 2.5;
    edit::PartsRow owned = closure;
    owned.closure = false;
    owned.owned = 5;
    // The language is global state that outlives a test, so the German stretches here go back to
    // English before the test ends.
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(parts_list::name_text(flex), "Flex (12,50 m)");
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(parts_list::name_text(closure), "Straight · closure");
    // Only missing pieces with a price count. flex has no price and adds 0, closure lacks 2 at 2.5
    // and adds 5.0, and owned has 5 for a need of 2, so it adds 0 rather than a negative amount.
    EXPECT_EQ(parts_list::total_to_buy({flex, closure, owned}), 5.0) << "no price adds nothing";

    // The slash is dropped because it would split the name into a folder and a file, while the
    // space stays. An empty layout name still gives a usable file name.
    EXPECT_EQ(parts_list::csv_file_name("Club/Hall 2"), "ClubHall 2-parts.csv");
    EXPECT_EQ(parts_list::csv_file_name(""), "-parts.csv");
}

class PartsWindow : public PlanAppTest {
  protected:
    // As a fixture member this is built anew for each test, before its body makes the App, so an
    // inventory file saved by one test is not there for the next.
    cv::test::TempConfig config;
};

TEST_F(PartsWindow, ShoppingListCsvAndOwnedSavedOnRelease) {
    App &a = with(chain(2));
    a.parts_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("parts-count:0").value, "2");
    // The name is taken from the window, so the clipboard check below compares the two outputs and
    // does not depend on the catalogue's wording.
    const std::string name = d.widget("parts-name:0").value;

    d.click("parts-copy-shopping");
    EXPECT_EQ(platform.clipboard, "2 × 24188 " + name + "\n");
    EXPECT_EQ(a.status, "Shopping list copied");

    const Path csv = dir.path() / "parts.csv";
    // The answer has to be queued before the click, since the click opens the dialog that uses it.
    // The dialog's proposed name, checked below, comes from the layout and is separate from this
    // path.
    platform.answers.push_back(std::optional<Path>(csv));
    d.click("parts-csv");
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("chain-parts.csv"));
    auto text = read_file(csv);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->starts_with("system;part;name;count;owned;missing;price\n")) << *text;

    // Dragging the owned count changes the inventory at once, and its file
    // when the field is let go.
    const auto file = edit::Inventory::path_for("");
    // Two things are checked before the double dereference below: that the lookup succeeded, and
    // that it gave a path at all.
    ASSERT_TRUE(file.ok() && *file);
    const ui::ProbeEntry &field = d.widget("parts-owned:0");
    // The centre is worked out before the mouse moves, so every step of the drag is measured from
    // the same fixed point.
    const ImVec2 at(field.x + field.w / 2, field.y + field.h / 2);
    d.move_to(at);
    d.mouse(true);
    // The pointer goes right in four steps of 10 pixels with the button held, ending 40 pixels
    // from the start. Only a count above 0 is expected, so the drag speed can change without
    // breaking the test.
    for (int i = 1; i <= 4; ++i)
        d.move_to(ImVec2(at.x + 10.0f * i, at.y));
    EXPECT_GT(a.inventory.get("Maerklin H0 C", "24188").first, 0u);
    EXPECT_FALSE(std::filesystem::exists(**file)) << "not written during the drag";
    d.mouse(false);
    d.frame();
    ASSERT_TRUE(std::filesystem::exists(**file));
    // Reading the inventory back from disk and comparing the whole entry shows that the file
    // matches what the App holds in memory.
    EXPECT_EQ(edit::Inventory::load_own().get("Maerklin H0 C", "24188"),
              a.inventory.get("Maerklin H0 C", "24188"));
}

TEST_F(PartsWindow, GermanNamesDecimalsAndPricesInTheListAndItsCsv) {
    i18n::set_language(i18n::Language::De);
    App &a = with(chain(2));
    // One of the two pieces needed is owned, which gives the "2;1;1" of count, owned and missing
    // in the CSV below.
    a.inventory.set("Maerklin H0 C", "24188", 1, 2.5);
    a.parts_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("parts-name:0").value, "Gerade 188,3 mm");
    EXPECT_EQ(d.widget("parts-price:0").value, "2,50");

    const Path csv = dir.path() / "parts.csv";
    platform.answers.push_back(std::optional<Path>(csv));
    d.click("parts-csv");
    auto text = read_file(csv);
    ASSERT_TRUE(text.ok());
    // Semicolons separate the fields, so decimal commas as in "188,3" and "2,50" need no quoting.
    // The header stays English in either language.
    EXPECT_EQ(*text, "system;part;name;count;owned;missing;price\n"
                     "Maerklin H0 C;24188;Gerade 188,3 mm;2;1;1;2,50\n");
    i18n::set_language(i18n::Language::En);

    // The rows the library names itself, and a point that is no decimal.
    edit::PartsRow ballast{.system = "Ballast", .part_no = "brown_grey", .name = "Ballast, grams (brown_grey)"};
    edit::PartsRow wire{.system = "Catenary", .part_no = "1000 mm", .name = "Contact wire, cut to length"};
    edit::PartsRow kit{.system = "Faller", .part_no = "120", .name = "Signal box No. 2, 1.5 m"};
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(parts_list::localized_name(ballast), "Schotter, Gramm (Braungrau)");
    EXPECT_EQ(parts_list::localized_name(wire), "Fahrdraht, auf Länge geschnitten");
    // Only a point between digits is a decimal: "1.5" becomes "1,5", while the point in "No. 2"
    // stays.
    EXPECT_EQ(parts_list::localized_name(kit), "Signal box No. 2, 1,5 m");
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(parts_list::localized_name(ballast), "Ballast, grams (Brown-grey)");
    EXPECT_EQ(parts_list::localized_name(kit), kit.name);
}

// The parts the catalogue names in both languages (the DB's signals, a
// maker's buildings, bridges and piers) are listed, saved and copied in the
// interface's language.
TEST_F(PartsWindow, PartsWithTwoNamesFollowTheInterfacesLanguage) {
    Layout l = chain(2);
    const SignalKind kinds[] = {SignalKind::main, SignalKind::main_two, SignalKind::distant,
                                SignalKind::distant_two, SignalKind::shunt};
    std::vector<KitRef> named;
    for (const SignalKind kind : kinds) {
        Signal signal;
        signal.id = fmt::format("sig{}", l.signals.size() + 1);
        signal.kind = kind;
        signal.edge = "e1";
        // Each signal sits 10 mm further along the same edge, so no two share a position.
        signal.offset_mm = 10.0 * double(l.signals.size() + 1);
        l.signals.push_back(signal);
        named.push_back(KitRef{"DB", std::string(signal_kit_part_no(kind))});
    }
    Building station;
    station.id = "b1";
    station.maker = "Faller";
    station.part_no = "110099";
    l.buildings.push_back(station);
    named.push_back(KitRef{"Faller", "110099"});
    l.bridges.push_back(Bridge{"br1", KitRef{"Märklin", "7262"}, "e1", 0, 100});
    named.push_back(KitRef{"Märklin", "7262"});
    // The support hangs on the second edge, so the layout needs at least two pieces.
    l.edges[1].support = KitRef{"Märklin", "7250"};
    named.push_back(KitRef{"Märklin", "7250"});

    App &a = with(l);
    a.parts_open = true;
    Driver d(a);
    const Path csv = dir.path() / "parts.csv";
    // Both passes use the same App with the window open, so the names must follow a language
    // change while it runs. The CSV is written to the same path each time and read back within its
    // pass.
    for (const i18n::Language lang : {i18n::Language(i18n::Language::En), i18n::Language(i18n::Language::De)}) {
        SCOPED_TRACE(lang.code());
        i18n::set_language(lang);
        d.frames(2);
        std::vector<std::string> names;
        // Rows are numbered without gaps, so the first index not shown ends the list.
        for (std::size_t row = 0; d.shown(fmt::format("parts-name:{}", row)); ++row)
            names.push_back(d.widget(fmt::format("parts-name:{}", row)).value);
        platform.answers.push_back(std::optional<Path>(csv));
        d.click("parts-csv");
        auto text = read_file(csv);
        ASSERT_TRUE(text.ok());
        d.click("parts-copy-shopping");
        for (const KitRef &ref : named) {
            const tracklib::Kit *kit = tracklib::kits::find_kit(ref.maker, ref.part_no);
            // The two names must differ, or a list in the wrong language would pass unnoticed.
            ASSERT_TRUE(kit && !kit->name_en.empty() && kit->name_en != kit->name) << ref.part_no;
            const std::string &name = lang == i18n::Language::En ? kit->name_en : kit->name;
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
            // The semicolons on both sides make the part number and name match as whole fields,
            // not as pieces of longer ones.
            EXPECT_NE(text->find(";" + ref.part_no + ";" + name + ";"), std::string::npos)
                << name << "\n"
                << *text;
            EXPECT_NE(platform.clipboard.find(" × " + ref.part_no + " " + name + "\n"),
                      std::string::npos)
                << name << "\n"
                << platform.clipboard;
        }
    }
    i18n::set_language(i18n::Language::En);
}

TEST_F(PartsWindow, InventoryChoiceAndAnIdThatNamesNoFile) {
    App &a = with(chain(2));
    a.parts_open = true;
    Driver d(a);
    // The undo count is the measure here: choosing the inventory already in use must add no step,
    // and a real change exactly one.
    const std::size_t steps = a.session.undo_steps();
    parts_list::use_inventory(a, "");
    EXPECT_EQ(a.session.undo_steps(), steps) << "the inventory in use already";
    parts_list::use_inventory(a, "club");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.inventory.key, "club");
    ASSERT_TRUE(a.undo());
    // The inventory is compared after a frame has run, so the App can catch up with the setting
    // that undo restored.
    d.frame();
    EXPECT_EQ(a.inventory.key, "") << "undo brings the own inventory back";

    // An id from a file that names no plain file: shown empty, read-only,
    // with its reason, and nothing written.
    Layout l = chain(2);
    // The id is put straight into the layout, as a loaded file would bring it, without going
    // through use_inventory.
    l.settings.inventory = "../outside";
    a.replace_layout(l, std::nullopt);
    d.frames(2);
    EXPECT_FALSE(parts_list::editable(a.inventory));
    EXPECT_TRUE(d.shown("parts-inventory-error"));
    d.drag("parts-owned:0", ImVec2(40, 0));
    EXPECT_TRUE(a.inventory.items.empty());
    // Taken from a folder directly inside the config directory, "../outside" would end up at this
    // path.
    EXPECT_FALSE(std::filesystem::exists(config.dir() / "outside.json"));
}

} // namespace
} // namespace cv::gui::test
