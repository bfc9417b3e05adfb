/*
 * Tests how counts and prices of track parts are stored, named and exchanged. The file tests run
 * against a temporary configuration directory, where the own inventory is a fixed file and named
 * ones are kept in a subfolder under a key derived from the name. An inventory remembers its path
 * and any load error from loading, and save() depends on both. The table tests work in memory:
 * set() and get() feed to_csv(), and import() must turn that text back into the same items.
 */
#include "cv/edit/inventory.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/testing/temp_config.hpp"

namespace cv {
namespace {

TEST(Inventory, OwnInventoryFileRoundTrip) {
    test::TempConfig cfg;
    edit::Inventory own = edit::Inventory::load_own();
    EXPECT_TRUE(own.items.empty());
    EXPECT_EQ(own.key, "");
    EXPECT_EQ(own.path, cfg.dir() / "inventory.json");
    ASSERT_TRUE(own.save().ok());
    // The exact text is compared, so a change of indentation, key order or final newline fails
    // here.
    EXPECT_EQ(*read_file(cfg.dir() / "inventory.json"), "{\n  \"format_version\": 1,\n  \"items\": []\n}\n");

    own.name = "Mine";
    own.set("C", "24188", 3, 1.5);
    own.set("K", "2200", 0, std::nullopt);
    ASSERT_TRUE(own.save().ok());
    edit::Inventory back = edit::Inventory::load_own();
    EXPECT_EQ(back, own);
    for (const auto &e : std::filesystem::directory_iterator(cfg.dir()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();

    // Items may be arrays or objects, a null price means none, and the unknown field x is
    // tolerated. The stored version 7 is not carried over: the loaded inventory has version 1.
    cfg.write("inventory.json", R"({"format_version":7,"items":[["C","1"],{"system":"C","part_no":"2","price":null,"x":1}]})");
    back = edit::Inventory::load_own();
    EXPECT_EQ(back.format_version, 1u);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1].price, std::nullopt);
}

TEST(Inventory, UnreadableFileIsNotOverwritten) {
    test::TempConfig cfg;
    cfg.write("inventory.json", "{ not json");
    edit::Inventory own = edit::Inventory::load_own();
    EXPECT_TRUE(own.items.empty());
    // The failed load leaves an empty inventory that remembers the error. Saving is then refused
    // even after a change, because writing would replace content that could not be read.
    ASSERT_TRUE(own.load_error);
    own.set("C", "1", 1, std::nullopt);
    auto st = own.save();
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().starts_with("inventory inventory.json could not be read: ")) << st.error();
    EXPECT_EQ(*read_file(cfg.dir() / "inventory.json"), "{ not json");
}

TEST(Inventory, KeysArePlainFileNames) {
    test::TempConfig cfg;
    // The last name has its length given because a plain C string would end at the NUL and arrive
    // as the harmless name "a".
    for (std::string_view bad : std::initializer_list<std::string_view>{"../x", "a/b", "a\\b", "..", ".hidden", std::string_view("a\0b", 3)}) {
        edit::Inventory inv = edit::Inventory::load_or_default(bad);
        EXPECT_FALSE(inv.path) << bad;
        auto st = inv.save();
        ASSERT_FALSE(st.ok());
        EXPECT_TRUE(st.error().ends_with(" is not an inventory name")) << st.error();
        EXPECT_FALSE(edit::Inventory::remove(bad).ok());
    }
    EXPECT_FALSE(std::filesystem::exists(cfg.dir().parent_path() / "x.json"));
}

TEST(Inventory, NamedInventories) {
    test::TempConfig cfg;
    struct Case {
        std::string_view name, file;
    };
    // The key is the trimmed name in lower case, with spaces as hyphens and punctuation dropped.
    // "club layout!" thus arrives at club-layout again and gets -2, and "?!" leaves nothing, so
    // the key falls back to inventory.
    for (Case c : {Case{"  Club Layout  ", "club-layout"}, Case{"club layout!", "club-layout-2"},
                   Case{"?!", "inventory"}, Case{"Märklin C", "märklin-c"}}) {
        auto r = edit::Inventory::create_named(edit::Inventory{}, c.name);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->key, c.file);
        EXPECT_TRUE(std::filesystem::exists(cfg.dir() / "inventories" / (std::string(c.file) + ".json")));
    }
    EXPECT_EQ(edit::Inventory::load_or_default("club-layout").name, "Club Layout");

    // It has no format_version and must not appear in the list below.
    cfg.write("inventories/broken.json", R"({"items":[]})");
    std::vector<std::string> names;
    for (const edit::InventorySummary &s : edit::Inventory::list_all())
        names.push_back(s.name);
    // The own inventory comes first with its empty name, then the others by name without regard to
    // case; in byte order the capital M would precede the small c.
    EXPECT_EQ(names, (std::vector<std::string>{"", "?!", "Club Layout", "club layout!", "Märklin C"}));

    EXPECT_EQ(edit::Inventory::remove("").error(), "the own inventory cannot be deleted");
    EXPECT_TRUE(edit::Inventory::remove("club-layout").ok());
    EXPECT_FALSE(edit::Inventory::remove("club-layout").ok());
}

TEST(Inventory, SetGetCsv) {
    edit::Inventory inv;
    inv.set("K", "2200", 4, 1.95);
    inv.set("K", "2201", 0, 3.0);
    inv.set("Odd;sys", "a\"b", 1, std::nullopt);
    EXPECT_EQ(inv.get("K", "2200"), (std::pair<std::uint32_t, std::optional<double>>{4, 1.95}));
    EXPECT_EQ(inv.get("k", "2200").first, 0u);
    // 2201 has a count of 0, so it is not owned, yet its price keeps it among the items.
    EXPECT_EQ(inv.owned_parts("K"), std::vector<std::string>{"2200"});
    EXPECT_EQ(inv.to_csv(), "system;part;owned;price\nK;2200;4;1.95\nK;2201;0;3.00\n\"Odd;sys\";\"a\"\"b\";1;\n");
    // With neither a count nor a price left the item is removed, taking the three items to two.
    inv.set("K", "2201", 0, std::nullopt);
    EXPECT_EQ(inv.items.size(), 2u);

    // The export reads back, quotes included.
    auto back = edit::Inventory::import(inv.to_csv());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->items, inv.items);

    // Text that a spreadsheet would run as a formula is written behind an
    // apostrophe, which the import takes off again.
    edit::Inventory odd;
    odd.set("=K", "+2200", 1, std::nullopt);
    odd.set("@sys", "-5;x", 2, std::nullopt);
    odd.set("K", "'=kept", 3, std::nullopt);
    // The apostrophe goes on before quoting, so "-5;x" ends up inside the quotes with it. A text
    // that already starts with an apostrophe gets a second one, so that taking one off restores
    // it.
    EXPECT_EQ(odd.to_csv(),
              "system;part;owned;price\n'=K;'+2200;1;\n'@sys;\"'-5;x\";2;\nK;''=kept;3;\n");
    auto odd_back = edit::Inventory::import(odd.to_csv());
    ASSERT_TRUE(odd_back.ok()) << odd_back.error();
    EXPECT_EQ(odd_back->items, odd.items);
}

TEST(InventoryImport, Csv) {
    auto one = [](std::string_view text) {
        auto r = edit::Inventory::import(text);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? r->items : std::vector<edit::InventoryItem>{};
    };
    // Rows for the same part add up: 3 + 2 = 5.
    EXPECT_EQ(one("system,part,quantity\nC,24188,3\nC,24188,2\n"),
              (std::vector<edit::InventoryItem>{{"C", "24188", 5, std::nullopt}}));
    EXPECT_EQ(one("\"System\";\"Part No\";\"Owned\";\"Price\"\r\nK;2200;4;1,95\r\n"),
              (std::vector<edit::InventoryItem>{{"K", "2200", 4, 1.95}}));
    EXPECT_EQ(one("system,part,owned,price\nK,2200,1,1 95\n")[0].price, 1.95);
    EXPECT_TRUE(one("system;part\nK;2200\n").empty());
    // The unreadable count x adds nothing, but the price of its row is kept, and the empty price
    // after it does not clear that.
    EXPECT_EQ(one("system;part;owned;price\nK;2200;x;2.50\nK;2200;3;\n"),
              (std::vector<edit::InventoryItem>{{"K", "2200", 3, 2.5}}));
    EXPECT_EQ(one("system;part;owned;price\nK;1;1;2\nK;1;0;0\nK;1;0;-1\nK;1;0;nan\nK;1;0;inf\n")[0].price, 2);
    // The sum stops at the largest 32-bit value; wrapping round would give 6.
    EXPECT_EQ(one("system;part;owned\nK;1;4294967295\nK;1;7\n")[0].owned, 4294967295u);
    EXPECT_EQ(one("system\tpart\towned\nK\t1\t2\n"), (std::vector<edit::InventoryItem>{{"K", "1", 2, std::nullopt}}));
    EXPECT_EQ(edit::Inventory::import("\n \n\t\n").error(), "empty file");
    EXPECT_EQ(edit::Inventory::import("system;name\nK;x\n").error(), "the first line must name the columns system and part");

    // The byte order mark and blank space before the brace are skipped. The item without a system
    // is dropped, while one with a count of 0 and no price stays, unlike in a table.
    auto json = edit::Inventory::import("\xEF\xBB\xBF\n\n {\"format_version\":1,\"name\":\"N\",\"items\":[[\"\",\"1\",2],[\"K\",\"2\",0]]}");
    ASSERT_TRUE(json.ok()) << json.error();
    EXPECT_EQ(json->name, "N");
    EXPECT_EQ(json->items, (std::vector<edit::InventoryItem>{{"K", "2", 0, std::nullopt}}));
    EXPECT_FALSE(edit::Inventory::import("{\"items\":[]}").ok());
}

} // namespace
} // namespace cv
