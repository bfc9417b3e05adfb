/*
 * Checks the rule sets a layout can be measured against: the home set made from its settings, the
 * shipped sets and the user's own files in the config's "rules" folder. Sets are read from JSON,
 * listed in a fixed order and looked up by id; their rules are then fitted to a scale and turned
 * into limits and texts. Saving and importing write to the same folder the listing reads, and that
 * listing is cached, so several tests check that a change on disk is seen.
 */
#include "cv/edit/rules.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/temp_config.hpp"

namespace cv::edit::drc {
namespace {

// Keeps order and repeats, as the tests rely on both.
std::vector<std::string> ids(const std::vector<RuleSet> &sets) {
    std::vector<std::string> out;
    for (const RuleSet &s : sets)
        out.push_back(s.id);
    return out;
}

// The parts are joined as they are, without escaping, so neither id nor name may hold a quote or a
// backslash.
std::string set_text(std::string_view id, std::string_view name, std::string_view rules =
                         R"([{"kind":"max_grade","value":2}])") {
    return "{\"id\":\"" + std::string(id) + "\",\"name\":\"" + std::string(name) + "\",\"rules\":" +
           std::string(rules) + "}";
}

TEST(RuleSets, EmptyConfigListsHomeAndTheShippedSets) {
    test::TempConfig cfg;
    Layout l;
    EXPECT_EQ(ids(rule_sets(l)), (std::vector<std::string>{"home", "nem", "fremo-h0", "maerklin-3rail"}));
    RuleSet home = home_rule_set(l);
    ASSERT_EQ(home.rules.size(), 7u);
    EXPECT_EQ(home.rules[2].source, "the layout's settings (warning limit)");
    // The home set takes its limits from the layout; 2.5 is the warning limit of a Layout left at
    // its defaults.
    EXPECT_EQ(home.rules[2].value, 2.5);
    EXPECT_EQ(home.rules[6].kind, RuleKind::open_ends);
    EXPECT_EQ(home.rules[6].severity, RuleSeverity::note);
    // Three rules are built in; an own file with the id "car-system" takes their place, as
    // UserFolderListing shows.
    EXPECT_EQ(car_rule_set().rules.size(), 3u);
}

TEST(RuleSets, ShippedSetsHoldTheirRules) {
    std::vector<RuleSet> b = builtin_rule_sets();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].rules.size(), 11u);
    EXPECT_EQ(b[1].rules.size(), 12u);
    EXPECT_EQ(b[2].rules.size(), 8u);
    EXPECT_EQ(b[2].name, "Märklin / 3-rail club");
    const Rule &r = b[0].rules[3];
    EXPECT_EQ(r.classes, (std::vector<TrackClass>{TrackClass::station, TrackClass::siding}));
    // One value each for the wagon groups A, B and C. They count in gauges, so at 16.5 mm the 25
    // of group A means 412.5 mm.
    EXPECT_EQ(r.per_group, (std::array<double, 3>{25, 30, 35}));
    EXPECT_EQ(r.narrow, 20);
    EXPECT_TRUE(r.in_gauges);
    // Written and read back unchanged.
    for (const RuleSet &s : b) {
        auto back = RuleSet::from_json(s.to_json());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, s);
    }
}

TEST(RuleSets, ReadingDefaultsAndErrors) {
    // A kind that is not known does not fail the file: it is read as unknown and its name is lost
    // on writing. A missing version counts as 1, a missing severity as warning.
    auto s = RuleSet::from_json(R"({"id":"x","name":"X","rules":[{"kind":"from_the_future"},{"kind":"max_grade"}]})");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->format_version, 1u);
    EXPECT_EQ(s->rules[0].kind, RuleKind::unknown);
    EXPECT_EQ(s->rules[1].severity, RuleSeverity::warning);
    EXPECT_NE(s->to_json().find("\"kind\": \"unknown\""), std::string::npos);

    // Here reading does fail: a severity that is not known, two group values in place of three, a
    // missing id or kind, and a wagon group of two letters.
    for (std::string_view bad : {
             R"({"id":"x","name":"X","rules":[{"kind":"max_grade","severity":"fatal"}]})",
             R"({"id":"x","name":"X","rules":[{"kind":"min_radius","per_group":[1,2]}]})",
             R"({"name":"X","rules":[]})",
             R"({"id":"x","name":"X","rules":[{"severity":"note"}]})",
             R"({"id":"x","name":"X","wagon_group":"AB","rules":[]})",
         })
        EXPECT_FALSE(RuleSet::from_json(bad).ok()) << bad;
    auto e = RuleSet::from_json("{\"id\":\"x\",\n\"name\":3,\"rules\":[]}");
    ASSERT_FALSE(e.ok());
    EXPECT_NE(e.error().find(" at line 2 column"), std::string::npos) << e.error();
}

TEST(RuleSets, ArrayFormTakesTheFieldsByPosition) {
    // With no keys, the place alone says which field a value belongs to. A field put in between or
    // moved would change what such a text means.
    auto s = RuleSet::from_json(R"([1,"x","X","",null,[["max_grade","error","",[],3,null,false,null,false,null,false]]])");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->rules[0].severity, RuleSeverity::error);
    EXPECT_EQ(s->rules[0].value, 3);
}

TEST(RuleSets, ById) {
    test::TempConfig cfg;
    cfg.write("rules/a.cv-rules.json", set_text("nem", "My NEM"));
    cfg.write("rules/b.cv-rules.json", set_text("mine", "Zed"));
    cfg.write("rules/c.cv-rules.json", set_text("mine", "Alpha"));
    Layout l;
    // No id, an empty one and one that is not known all lead to the home set, so a lookup always
    // gives a set.
    for (std::optional<std::string> id : {std::optional<std::string>{}, std::optional<std::string>{""},
                                          std::optional<std::string>{"home"}, std::optional<std::string>{"nope"}})
        EXPECT_EQ(rule_set_by_id(l, id).id, "home");
    // The first match in the order of the list wins. Shipped sets come before own ones, so "My
    // NEM" is listed but not reached by its id; own sets go by name, so Alpha is found before Zed.
    EXPECT_EQ(rule_set_by_id(l, "nem").name, "NEM recommended");
    EXPECT_EQ(rule_set_by_id(l, "mine").name, "Alpha");
    EXPECT_EQ(ids(rule_sets(l)),
              (std::vector<std::string>{"home", "nem", "fremo-h0", "maerklin-3rail", "mine", "nem", "mine"}));
}

TEST(RuleSets, UserFolderListing) {
    test::TempConfig cfg;
    auto dir = cfg.dir() / "rules";
    cfg.write("rules/ok.cv-rules.json", set_text("ok", "By"));
    cfg.write("rules/plain.json", set_text("plain", "C"));
    cfg.write("rules/caps.CV-RULES.JSON", set_text("caps", "D"));
    cfg.write("rules/bad.cv-rules.json", set_text("bad", "E", R"([{"kind":"max_grade","severity":"x"}])"));
    cfg.write("rules/car.cv-rules.json", set_text("car-system", "A own cars"));
    // "plain" lacks the full ending, "caps" has it in capitals and "bad" does not read; each is
    // passed over without failing the rest. The order is that of the names, not of the files.
    EXPECT_EQ(ids(user_rule_sets_in(dir)), (std::vector<std::string>{"car-system", "ok"}));
    EXPECT_EQ(car_rule_set().name, "A own cars");
    EXPECT_TRUE(user_rule_sets_in(std::nullopt).empty());

    // A changed modification time re-reads; an unchanged listing is cached.
    auto p = dir / "ok.cv-rules.json";
    auto t = std::filesystem::last_write_time(p);
    // "Bz" is as long as "By", so the size stays the same, and the next line puts the time back.
    // Names of different length would make the set be read again and spoil the check.
    cfg.write("rules/ok.cv-rules.json", set_text("ok", "Bz"));
    std::filesystem::last_write_time(p, t);
    EXPECT_EQ(user_rule_sets_in(dir)[1].name, "By") << "same path, time and size: the cached set";
    std::filesystem::last_write_time(p, t + std::chrono::seconds(5));
    EXPECT_EQ(user_rule_sets_in(dir)[1].name, "Bz");
}

TEST(RuleSets, ForScale) {
    Rule clearance{.kind = RuleKind::clearance, .source = "NEM 102", .nem = true};
    // A rule marked nem gets its value from the scale, and its source says how. 87 is size H0
    // itself, while 100 and even 87.5 count as scaled from it.
    Rule at87 = clearance.for_scale(87);
    EXPECT_EQ(at87.value, 57);
    EXPECT_EQ(at87.source, "NEM 102; size H0");
    EXPECT_EQ(clearance.for_scale(100).source, "NEM 102; 1:100 scaled from size H0");
    EXPECT_EQ(clearance.for_scale(87.5).source, "NEM 102; 1:87.5 scaled from size H0");
    Rule spacing{.kind = RuleKind::track_spacing, .nem = true};
    Rule s = spacing.for_scale(87);
    EXPECT_EQ(s.value, 46);
    EXPECT_EQ(s.station, 52);
    Rule fixed{.kind = RuleKind::clearance, .value = 57};
    // Without the nem mark the user's own value stands at any scale.
    EXPECT_EQ(fixed.for_scale(160), fixed);
    Rule grade{.kind = RuleKind::max_grade, .source = "own", .nem = true};
    // A grade is a percentage and does not depend on the scale, so the mark changes nothing here.
    EXPECT_EQ(grade.for_scale(160), grade);
}

TEST(RuleSets, LimitTexts) {
    Rule radius{.kind = RuleKind::min_radius, .per_group = std::array<double, 3>{21.5, 25, 30}, .in_gauges = true,
                .narrow = 15};
    // 21.5 * 16.5 = 354.75, shown as 355 mm. With no usable gauge the length is left out and only
    // the gauges remain.
    EXPECT_EQ(radius.limit_text(U'A', 16.5), "355 mm (21.5 G), group A; narrow gauge 15 G");
    EXPECT_EQ(radius.limit_text(U'A', std::nan("")), "21.5 G, group A; narrow gauge 15 G");
    EXPECT_EQ(radius.limit_for(U'a', 10, false), radius.limit_for(U'A', 10, false));
    // A letter outside A to C falls back to group A: 21.5 * 10 = 215. On narrow gauge the one
    // value 15 counts for all groups, so b gives 150.
    EXPECT_EQ(radius.limit_for(U'D', 10, false), 215);
    EXPECT_EQ(radius.limit_for(U'b', 10, true), 150);
    EXPECT_EQ((Rule{.kind = RuleKind::max_grade, .value = 3}).limit_text(U'A', 16.5), "3.0 %");
    EXPECT_EQ((Rule{.kind = RuleKind::turnout_angle, .value = 12}).limit_text(U'A', 16.5), "12°");
    EXPECT_EQ((Rule{.kind = RuleKind::track_spacing, .value = 46, .station = 52, .curves_nem112 = true})
                  .limit_text(U'A', 16.5),
              "46 mm, 52 mm in stations, wider in curves (NEM 112)");
    EXPECT_EQ((Rule{.kind = RuleKind::turnouts_level}).limit_text(U'A', 16.5), "");
    Rule tram{.kind = RuleKind::min_radius, .classes = {TrackClass::tram}};
    // A rule that names no classes covers track without a class, but not tram track; that has to
    // be named. A rule for trams in turn does not cover track without a class.
    EXPECT_TRUE(tram.covers_class(TrackClass::tram));
    EXPECT_FALSE(tram.covers_class(std::nullopt));
    EXPECT_FALSE(Rule{}.covers_class(TrackClass::tram));
    EXPECT_TRUE(Rule{}.covers_class(std::nullopt));
}

TEST(OwnRuleSets, Ids) {
    test::TempConfig cfg;
    // Ids are made from the name: lower case, hyphens for spaces, umlauts and ß written out. An id
    // that a shipped set or "home" holds gets "-own", and a name with no usable character becomes
    // "own".
    EXPECT_EQ(own_set_id("Mein Bahnhof Süd", false), "mein-bahnhof-sued");
    EXPECT_EQ(own_set_id("Größe", false), "groesse");
    EXPECT_EQ(own_set_id("NEM", false), "nem-own");
    EXPECT_EQ(own_set_id("Home", false), "home-own");
    EXPECT_EQ(own_set_id("?!.", false), "own");
    EXPECT_EQ(own_set_id("a  b", false), "a--b");
    // What counts is the id inside the file, not the file's name. With the base id and "-2" both
    // taken, the next free number is 3.
    cfg.write("rules/x.cv-rules.json", set_text("mein-bahnhof-sued", "X"));
    cfg.write("rules/y.cv-rules.json", set_text("mein-bahnhof-sued-2", "Y"));
    EXPECT_EQ(own_set_id("Mein Bahnhof Süd", true), "mein-bahnhof-sued-3");
}

TEST(OwnRuleSets, SaveImportExport) {
    test::TempConfig cfg;
    Layout l;
    RuleSet set{.id = "nem", .name = "N", .rules = {Rule{.kind = RuleKind::max_grade}}};
    // Saving refuses such an id and does not repair it. "Nem" shows that the reserved ids are
    // compared without regard to case.
    for (std::string_view bad : {"nem", "Nem", "a b", "-a", "home", ""}) {
        set.id = bad;
        auto r = save_rule_set(set);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), std::string(bad) + " cannot be an own set's id");
    }
    set.id = "nem-own";
    EXPECT_EQ(save_rule_set_in(std::nullopt, set).error(), "no config folder");
    rule_sets(l); // fills the cache
    auto path = save_rule_set(set);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, cfg.dir() / "rules" / "nem-own.cv-rules.json");
    // The list was read before the save, so a cache that missed the new file would still end with
    // a shipped set.
    EXPECT_EQ(ids(rule_sets(l)).back(), "nem-own");
    std::string written = *read_file(*path);
    EXPECT_NE(written.back(), '\n');
    EXPECT_EQ(set.export_text(), written + "\n");

    // Importing does repair: the reserved id becomes "nem-own", and the empty name takes the id as
    // it was written, "NEM". The file saved above under that id is replaced.
    auto imported = import_rule_set(R"({"id":"NEM","name":"","rules":[{"kind":"open_ends"}]})");
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(imported->id, "nem-own");
    EXPECT_EQ(imported->name, "NEM");
    EXPECT_EQ(RuleSet::from_json(*read_file(*path))->name, "NEM");

    EXPECT_EQ(import_rule_set(R"({"id":"x","name":"","rules":[]})").error(), "the rule set has no rules");
    // The set is checked before anything is written, so a refused import leaves no file.
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "rules" / "x.cv-rules.json"));
    auto notjson = import_rule_set("nope");
    ASSERT_FALSE(notjson.ok());
    EXPECT_TRUE(notjson.error().starts_with("not a rule set: ")) << notjson.error();
    // Files are written under another name first; none of those may stay behind in the folder.
    for (const auto &e : std::filesystem::directory_iterator(cfg.dir() / "rules"))
        EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}

} // namespace
} // namespace cv::edit::drc
