// The parts palette: categories, search and scan over the built-in library,
// the recent list, the tile subtitle, the systems bar's edits, and the
// panel driven as a user does (search, tile click, tile drag onto the plan).

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/palette/palette.hpp"
#include "app/palette/part_names.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/palette/palette.hpp"

namespace cv::gui::test {
namespace {

// The parts' names as the palette, the inspector and the parts list show
// them: the catalogue's, made from each part's geometry in English, read
// back whole and worded in German with its decimal sign.
TEST(PartNames, TheCataloguesNamesInTheUsersLanguage) {
    // A row pairs a catalogue name with the German text expected for it. Where the two are equal,
    // the row demands that the name comes back untouched.
    struct Case {
        std::string_view english, german;
    };
    // The rows cover more than word lookup: the decimal point becomes a comma (188.3 to 188,3),
    // both radii of a curved turnout are converted, and the count picks the noun's form, so "1
    // tracks" gives "1 Gleis" and "10 tracks" gives "10 Gleise". "Straight 1.2.3 mm" and "Straight
    // . mm" start like a known form, but what stands in the number's place is no number.
    const Case cases[] = {
        {"Straight 188.3 mm", "Gerade 188,3 mm"},
        {"Curve R360 30°", "Bogen R360 30°"},
        {"Left turnout 15°", "Weiche links 15°"},
        {"Right turnout R437.5 24.3°", "Weiche rechts R437,5 24,3°"},
        {"Left curved turnout R360/R437.5 30°", "Bogenweiche links R360/R437,5 30°"},
        {"Feeder curve R360 30°", "Anschlussgleis gebogen R360 30°"},
        {"Adapter straight 180 mm to M track", "Übergangsgleis gerade 180 mm auf M-Gleis"},
        {"Turntable 300 mm, 1 tracks", "Drehscheibe 300 mm, 1 Gleis"},
        {"Transfer table, 10 tracks", "Schiebebühne, 10 Gleise"},
        {"Guide tape", "Führungsband"},
        // Of no form the catalogue makes: as written.
        {"Straight 188.3 mm, brown", "Straight 188.3 mm, brown"},
        {"Straight 1.2.3 mm", "Straight 1.2.3 mm"},
        {"Straight . mm", "Straight . mm"},
        {"Bumper No. 5", "Bumper No. 5"},
        {"", ""},
    };
    // The language is shared state, not an argument of part_name_text, so a test that changes it
    // has to set English again before it ends, or the tests after it would compare against German
    // texts.
    i18n::set_language(i18n::Language::De);
    for (const Case &c : cases)
        EXPECT_EQ(part_name_text(c.english), c.german) << c.english;
    // Every name of the built-in catalogue has a German form; in English
    // each reads as the catalogue has it.
    const tracklib::Library &lib = tracklib::Library::global();
    // Collects the names that come back unchanged in German, so that one failure reports how many
    // there are and an example. Empty descriptions are skipped because they translate to
    // themselves.
    std::vector<std::string> english_left;
    for (const tracklib::SystemFile &sys : lib.systems())
        for (const tracklib::PartEntry &p : sys.parts)
            if (!p.description.empty() && part_name_text(p.description) == p.description)
                english_left.push_back(sys.system + ": " + p.description);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector here.
    EXPECT_TRUE(english_left.empty())
        << english_left.size() << ", the first " << english_left.front();
    // Serves twice: it is the language for the identity check below, and it leaves English set for
    // the tests that follow.
    i18n::set_language(i18n::Language::En);
    for (const tracklib::SystemFile &sys : lib.systems())
        for (const tracklib::PartEntry &p : sys.parts)
            EXPECT_EQ(part_name_text(p.description), p.description) << sys.system;
}

// The system's name as the library spells it, used for lookups and in widget keys. The palette
// shows it as "Märklin H0 C", so displayed texts must not be compared with this constant.
constexpr const char *kH0C = "Maerklin H0 C";
using tracklib::PartDef;
using tracklib::PartKind;

// Builds a bare definition with one road per list of segments. Each road gets b = 1 whatever its
// position, so two roads of a turnout made here share that value; the tests using it look at kind,
// segments and trailing, and do not place the part.
PartDef part(PartKind kind, std::vector<std::vector<tracklib::Seg>> roads,
             std::optional<Trailing> trailing = std::nullopt) {
    PartDef d;
    d.kind = kind;
    for (auto &segs : roads)
    {
        tracklib::Road r;
        r.b = 1;
        // roads was taken by value, so moving the segments out of it does not touch the caller's
        // lists.
        r.segs = std::move(segs);
        d.roads.push_back(std::move(r));
    }
    d.trailing = trailing;
    return d;
}
// A length of 188.3, which the subtitle test below expects to read as "188.3 mm".
const tracklib::Seg kStraight = tracklib::SegStraight{188.3};
// Radius 360 and a turn of -30 degrees. The sign gives the direction of the turn and does not
// appear in the subtitle, which reads 30.0°.
const tracklib::Seg kArc = tracklib::SegArc{360, -30};

TEST(PaletteLists, CategoryOfEachKind) {
    // An empty want means that the part belongs to no category of the palette, as for flex track,
    // transfer tables and kind Other.
    struct Case {
        PartDef def;
        std::string description;
        std::optional<PartCategory> want;
    };
    // For plain track, an arc anywhere in the first road makes a curve, and a part without roads
    // counts as straight. A word in the description outranks the geometry: "Starter set" is
    // special although its road is an arc. Case does not matter (FEEDER), but the word must stand
    // alone, so "Settler" is not taken for a "set". For turnouts, trailing decides between Turnout
    // and Merge.
    const Case cases[] = {
        {part(PartKind::Track, {{kStraight}}), "Straight", PartCategory::Straight},
        {part(PartKind::Track, {}), "No road", PartCategory::Straight},
        {part(PartKind::Track, {{kStraight, kArc}}), "S-bend", PartCategory::Curve},
        // Only the first road decides.
        {part(PartKind::Track, {{kStraight}, {kArc}}), "Two roads", PartCategory::Straight},
        {part(PartKind::Track, {{kStraight}}), "Straight with FEEDER", PartCategory::Special},
        {part(PartKind::Track, {{kArc}}), "Starter set", PartCategory::Special},
        {part(PartKind::Track, {{kStraight}}), "Settler", PartCategory::Straight},
        {part(PartKind::Buffer, {{kStraight}}), "", PartCategory::Special},
        {part(PartKind::Turntable, {{kStraight}}), "", PartCategory::Special},
        {part(PartKind::Turnout, {{kStraight}, {kArc}}), "", PartCategory::Turnout},
        {part(PartKind::Turnout, {{kStraight}, {kArc}}, Trailing::merge), "", PartCategory::Merge},
        {part(PartKind::Crossover, {{kStraight}}), "", PartCategory::Crossing},
        {part(PartKind::DoubleSlip, {{kStraight}}), "", PartCategory::Crossing},
        {part(PartKind::Flex, {{kStraight}}), "", std::nullopt},
        {part(PartKind::TransferTable, {{kStraight}}), "", std::nullopt},
        {part(PartKind::Other, {{kStraight}}), "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(palette_category_of(c.def, c.description), c.want) << c.description;
}

TEST(PaletteLists, SearchWordsAndPlanPartNumbers) {
    EXPECT_EQ(search_words("  Curved\tWEICHE  Äb\u00a0x "),
              (std::vector<std::string>{"curved", "weiche", "äb", "x"}));
    // Blanks give no words at all, not one empty word. The panel relies on this to treat a field
    // of blanks as no search.
    EXPECT_TRUE(search_words(" \t ").empty());

    Layout l = chain(2);
    // The blanks around the number must be trimmed, or the plan's 24188 would not match the
    // library's part number.
    l.edges[0].source.part_no = " 24188 ";
    l.edges[1].source.part_no = "24130";
    EXPECT_EQ(plan_part_numbers(l), (std::set<std::string>{"24130", "24188"}));
}

// Every turnout that the systems list, by the library's own definitions.
std::set<PartKey> turnouts_of(const tracklib::Library &lib, std::span<const std::string> systems) {
    // The result of lib.system(name) is dereferenced without a check, so every name passed in must
    // be one the library has. The caller therefore leaves off its made-up last name.
    std::set<PartKey> out;
    for (const std::string &name : systems)
        for (const tracklib::PartEntry &e : lib.system(name)->parts) {
            auto found = lib.find_part(name, e.part_no);
            // Mirrors the palette's own division: a turnout whose trailing is merge has the
            // category Merge, so it must not be counted here. Entries without a definition or
            // without roads are left out too.
            if (found && found->def && !found->def->roads.empty() &&
                found->def->kind == PartKind::Turnout && found->def->trailing != Trailing::merge)
                out.insert({name, e.part_no});
        }
    return out;
}

TEST(PaletteLists, WeicheFindsEveryTurnoutOfTheScannedSystemsAndNoFlex) {
    const tracklib::Library &lib = tracklib::Library::global();
    std::vector<std::string> all;
    for (const auto &s : lib.systems())
        all.push_back(s.system);
    // The palette's scan must pass over a name the library does not know. It stands last so that
    // the expected set can be built from all names before it.
    all.push_back("No such system");
    const std::set<PartKey> want = turnouts_of(lib, std::span(all).first(all.size() - 1));
    // Without this lower bound, an empty expected set would match an empty search result and the
    // test would prove nothing.
    ASSERT_GT(want.size(), 20u);
    // An index kept across the language change lists what a fresh scan does.
    PaletteIndex kept;
    // Reduces the items to comparable values and keeps their order, so the kept index has to agree
    // with the fresh scan in sequence as well as in content.
    auto keys = [](const std::vector<PaletteItem> &items) {
        std::vector<std::tuple<std::string, std::string, PartCategory>> out;
        for (const PaletteItem &i : items)
            out.emplace_back(i.system, i.part_no, i.category);
        return out;
    };
    // English comes first, so in the second round the kept index was last filled in English. If it
    // did not notice the change, "Weichen" would still find no turnouts there and would differ
    // from the fresh scan.
    for (i18n::Language lang : {i18n::Language::En, i18n::Language::De}) {
        i18n::set_language(lang);
        const auto items = palette_items(lib, true, search_words("weiche"), 0, false, {}, all);
        // Two searches go through the same index in each round, so it must also answer a new set
        // of words correctly while the language stays the same.
        EXPECT_EQ(keys(palette_items(kept, lib, true, search_words("weiche"), 0, false, {}, all)),
                  keys(items));
        EXPECT_EQ(keys(palette_items(kept, lib, true, search_words("Weichen"), 0, false, {}, all)),
                  keys(palette_items(lib, true, search_words("Weichen"), 0, false, {}, all)));
        std::set<PartKey> turnouts;
        for (const PaletteItem &i : items) {
            EXPECT_NE(i.definition->kind, PartKind::Flex) << i.part_no;
            if (i.category == PartCategory::Turnout)
                turnouts.insert({i.system, i.part_no});
        }
        // The set is the same in both rounds: "weiche" finds the turnouts in English too, although
        // the category's German name is not in use then.
        EXPECT_EQ(turnouts, want);
        // The German category name matches only while German is current.
        const auto german = palette_items(lib, true, search_words("Weichen"), 0, false, {}, all);
        // Asks for at least one turnout, not for the full set, because what is tested is whether
        // the plural form of the category name matches at all.
        const bool any_turnout = std::any_of(german.begin(), german.end(), [](const auto &i) {
            return i.category == PartCategory::Turnout;
        });
        EXPECT_EQ(any_turnout, lang == i18n::Language::De);
    }
    i18n::set_language(i18n::Language::En);
}

TEST(PaletteLists, ChipFilterUsedOnlyAndWordsTogether) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> h0c{kH0C};
    // The first flag says that no search is running, so the chip's number, 1 for curves, takes
    // effect.
    const auto curves = palette_items(lib, false, {}, 1, false, {}, h0c);
    ASSERT_FALSE(curves.empty());
    for (const PaletteItem &i : curves)
        EXPECT_EQ(i.category, PartCategory::Curve);
    // While searching the chip is ignored.
    const auto searched = palette_items(lib, true, search_words("24"), 1, false, {}, h0c);
    // The same chip is passed as above, yet parts of other categories must come through once the
    // search flag is set.
    EXPECT_TRUE(std::any_of(searched.begin(), searched.end(),
                            [](const auto &i) { return i.category != PartCategory::Curve; }));
    // "curved turnout" needs both words: no plain curve, but turnouts.
    const auto both = palette_items(lib, true, search_words("curved turnout"), 255, false, {}, h0c);
    for (const PaletteItem &i : both)
        EXPECT_NE(i.category, PartCategory::Curve) << i.part_no;

    // Used only: the number counts in every system that has it.
    const std::string used = curves.front().part_no;
    std::vector<std::string> systems;
    // find_system_part wants the system's index, which is the distance of s from the first
    // element: the third system gives 2. This needs s to be a reference into the library's own
    // storage; a copy would have an unrelated address.
    for (const auto &s : lib.systems())
        if (lib.find_system_part(static_cast<std::size_t>(&s - lib.systems().data()), used))
            systems.push_back(s.system);
    // The used set holds bare part numbers without a system, so one used number brings up the part
    // in every system collected above.
    const auto listed = palette_items(lib, false, {}, 255, true, {used}, systems);
    ASSERT_FALSE(listed.empty());
    std::set<std::string> listed_systems;
    for (const PaletteItem &i : listed) {
        EXPECT_EQ(i.part_no, used);
        listed_systems.insert(i.system);
    }
    EXPECT_TRUE(listed_systems.contains(kH0C));
    // An empty set with the filter on means that nothing is used and nothing is listed; it is not
    // read as "no filter".
    EXPECT_EQ(palette_items(lib, false, {}, 255, true, {}, h0c).size(), 0u);

    // Sorting keeps each category's scan order.
    auto all = palette_items(lib, false, {}, 255, false, {}, h0c);
    auto sorted = all;
    sort_by_category(sorted);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](const auto &a, const auto &b) { return a.category < b.category; }));
    // A sort that is not stable could pass the check above and still shuffle parts within a
    // category. Comparing the straights before and after the sort catches that.
    std::vector<std::string> straight_scan, straight_sorted;
    for (const auto &i : all)
        if (i.category == PartCategory::Straight)
            straight_scan.push_back(i.part_no);
    for (const auto &i : sorted)
        if (i.category == PartCategory::Straight)
            straight_sorted.push_back(i.part_no);
    EXPECT_EQ(straight_scan, straight_sorted);
}

TEST(PaletteLists, RecentListKeepsTheEightNewestWithoutRepeats) {
    std::vector<PartKey> recent;
    // Nine entries for eight places: the list ends as 9 8 7 6 5 4 3 2, newest first, and "1" has
    // dropped out.
    for (int i = 1; i <= 9; ++i)
        note_recent(recent, kH0C, std::to_string(i));
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front().second, "9");
    EXPECT_EQ(recent.back().second, "2");
    // Noting a part that is already listed moves it: 9 8 7 6 5 4 3 2 becomes 5 9 8 7 6 4 3 2. The
    // size stays at eight and nothing falls off the end.
    note_recent(recent, kH0C, "5");
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent[0].second, "5");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), PartKey{kH0C, "5"}), 1);
    // The same number in another system is another part.
    note_recent(recent, "Other", "5");
    // "Other" 5 now stands at the front, and the H0 C part has moved one place down instead of
    // being replaced.
    EXPECT_EQ(recent[1], (PartKey{kH0C, "5"}));

    const tracklib::Library &lib = tracklib::Library::global();
    // A recent part that the library does not have gives an empty result, so callers must test it
    // before use.
    EXPECT_FALSE(recent_part_entry(lib, {kH0C, "no-such-part"}));
    const auto found = recent_part_entry(lib, {kH0C, "24188"});
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->description.empty());
}

TEST(PaletteLists, TileSubtitle) {
    const PartDef straight = part(PartKind::Track, {{kStraight}});
    const PartDef curve = part(PartKind::Track, {{kArc}});
    const PartDef two = part(PartKind::Track, {{kStraight, kArc}});
    // A road of a single segment is described by its measurements and the description is not used.
    // The definition with two segments has no single measurement to show, so its subtitle comes
    // from the description, as the cases below test.
    EXPECT_EQ(tile_subtitle(straight, "ignored"), "188.3 mm");
    EXPECT_EQ(tile_subtitle(curve, ""), "R 360 mm · 30.0°");
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(tile_subtitle(straight, ""), "188,3 mm");
    i18n::set_language(i18n::Language::En);
    struct Case {
        std::string description, want;
    };
    // The text before the comma is dropped when it is just the plain word for the kind of track,
    // in English or German: "Bogen, 15°" leaves "15°". If more stands there, as in "Curve turnout,
    // left", or another word, as in "Turnout, left", or there is no comma, the description stays
    // whole.
    const Case cases[] = {
        {"Straight, with buffer", "with buffer"},
        {"Bogen, 15°", "15°"},
        {"Curve turnout, left", "Curve turnout, left"},
        {"Straight switch, rail", "Straight switch, rail"},
        {"Turnout, left", "Turnout, left"},
        {"Straight with buffer", "Straight with buffer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tile_subtitle(two, c.description), c.want) << c.description;
}

using PaletteBar = PlanAppTest;

// A system added to a plan without track brings its scale; a plan with
// track keeps the scale it was laid at, and the status line says so.
TEST_F(PaletteBar, AnAddedSystemSetsTheScaleOfAPlanWithoutTrack) {
    App &a = with(Layout{});
    BarSystems bar = bar_systems_and_choice(a);
    // bar.chosen is changed by the call: the added system becomes the chosen one. bar.systems is
    // the list the new system is added to, and is not updated itself.
    add_bar_system(a, bar.systems, "Tillig TT Modellgleis", bar.chosen);
    EXPECT_EQ(a.layout().settings.scale, 120);
    // The clearance is 80 mm at 1:87 and shrinks with the scale: 80 * 87 / 120 = 58 mm at 1:120.
    // EXPECT_EQ compares the two doubles without a tolerance.
    EXPECT_EQ(a.layout().settings.limits().clearance_mm, 80 * 87.0 / 120);
    EXPECT_EQ(a.status, "The plan is now at 1:120, the scale of Tillig TT Modellgleis.");

    Layout laid;
    cv::test::add_straight(laid, "e1", "n1", "n2", {0, 0}, {200, 0});
    App &b = with(laid);
    bar = bar_systems_and_choice(b);
    add_bar_system(b, bar.systems, "Kato Unitrack N", bar.chosen);
    EXPECT_EQ(b.layout().settings.systems, (std::vector<std::string>{kH0C, "Kato Unitrack N"}));
    // The scale stays unset rather than being written down as 87. The 1:87 in the message below is
    // what the plan goes by without a setting of its own.
    EXPECT_FALSE(b.layout().settings.scale);
    EXPECT_EQ(b.status, "Kato Unitrack N is made for 1:160; the plan keeps its scale of 1:87.");
}

TEST_F(PaletteBar, AddAndRemoveSystemsOneStepEach) {
    App &a = with(Layout{});
    const tracklib::Library &lib = a.session.library();
    BarSystems bar = bar_systems_and_choice(a);
    EXPECT_EQ(bar.systems, (std::vector<std::string>{kH0C}));
    EXPECT_EQ(bar.chosen, kH0C);
    // Picks some system other than H0 C without naming it, so the test does not depend on the
    // library's order. It does need a library with at least two systems.
    const std::string other = lib.systems().front().system == kH0C ? lib.systems()[1].system
                                                                     : lib.systems().front().system;
    // Added while the settings hold no list: the bar's systems, then the new.
    add_bar_system(a, bar.systems, other, bar.chosen);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.layout().settings.systems, (std::vector<std::string>{kH0C, other}));
    EXPECT_EQ(bar.chosen, other);

    // Taking off the chosen system chooses the first of the new bar.
    bar.systems = a.layout_systems();
    carry_out_removal(a, bar.systems, other, bar.chosen);
    EXPECT_EQ(a.session.undo_steps(), 2u);
    EXPECT_EQ(a.layout().settings.systems, (std::vector<std::string>{kH0C}));
    EXPECT_EQ(bar.chosen, kH0C);
    // Without a system to remove, nothing is applied, so the undo count stays at 2.
    carry_out_removal(a, a.layout_systems(), std::nullopt, bar.chosen);
    EXPECT_EQ(a.session.undo_steps(), 2u);

    // A chosen system that left the bar gives way to the first.
    a.palette_system = other;
    EXPECT_EQ(bar_systems_and_choice(a).chosen, kH0C);

    // The groups together must hold as many entries as the library has systems, so a system left
    // out of all groups would show in the sum.
    const auto groups = system_groups(lib);
    std::size_t listed = 0;
    for (const SystemGroup &g : groups)
        listed += g.systems.size();
    EXPECT_EQ(listed, lib.systems().size());
    // Leaves out the last group, the one place where discontinued systems may stand. Writing i + 1
    // < size() rather than i < size() - 1 avoids the unsigned wrap-around if there were no groups.
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        for (const auto *s : groups[i].systems)
            EXPECT_FALSE(s->discontinued) << s->system;
}

// ---- the panel, driven ------------------------------------------------------------

using PalettePanel = PlanAppTest;

// Returns the keys in the order the probe recorded them, so front() is the first such widget. The
// entries come from drawn frames, so callers run frames before asking.
std::vector<std::string> keys_starting(const Driver &d, std::string_view prefix) {
    std::vector<std::string> out;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with(prefix))
            out.push_back(e.key);
    return out;
}

TEST_F(PalettePanel, TileClickAtTheMarkedEndIsOneStepAndHeadsTheRecentParts) {
    App &a = with(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    // Starts from another tool so that the return to Select after the click can be seen.
    a.tool = Tool::Flex;
    Driver d(a);
    d.frames(2);
    // A tile's key names its section, system and part number. The same part can therefore appear
    // under both tile/list and tile/recent without the two keys clashing.
    const std::string tile = std::string("tile/list/") + kH0C + "/24188";
    ASSERT_TRUE(d.shown(tile));
    EXPECT_TRUE(keys_starting(d, "tile/recent/").empty());
    d.click(tile);
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.tool, Tool::Select);
    EXPECT_EQ(a.layout().edges.size(), 2u);
    EXPECT_EQ(a.palette_part, (PartKey{kH0C, "24188"}));
    const auto recent = keys_starting(d, "tile/recent/");
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), std::string("tile/recent/") + kH0C + "/24188");
    // Both tiles of the part are drawn selected.
    EXPECT_EQ(d.widget(recent.front()).state, "selected");
    EXPECT_EQ(d.widget(tile).state, "selected");
}

TEST_F(PalettePanel, SearchingHidesTabsAndChipsAndShowsHeadings) {
    App &a = with(Layout{});
    Driver d(a);
    d.frames(2);
    EXPECT_TRUE(d.shown("pal-track"));
    EXPECT_TRUE(d.shown("chip-cat-curve"));
    d.click("chip-cat-curve");
    d.frames(1);
    EXPECT_EQ(a.palette_category, 1);
    EXPECT_FALSE(d.shown("heading-cat-curve")); // one category: no headings
    // A second click on the active chip lifts the filter again.
    d.click("chip-cat-curve");
    d.frames(1);
    EXPECT_EQ(a.palette_category, kAllCategories);

    // The bridges tab shows no track headings, so the turnout heading that appears below can come
    // only from the search, which covers track parts whatever tab is chosen.
    a.palette_tab = PaletteTab::Bridges;
    d.frames(2);
    EXPECT_FALSE(d.shown("heading-cat-straight"));
    a.palette_search = "weiche";
    d.frames(2);
    EXPECT_FALSE(d.shown("pal-track"));
    EXPECT_FALSE(d.shown("chip-cat-curve"));
    EXPECT_TRUE(d.shown("heading-cat-turnout"));
    EXPECT_FALSE(d.shown("heading-cat-straight"));
    // Blanks hold no search words, so the tabs return. The search only hid them: the chosen tab is
    // still Bridges.
    a.palette_search = "   ";
    d.frames(2);
    EXPECT_TRUE(d.shown("pal-track"));
    EXPECT_EQ(a.palette_tab, PaletteTab::Bridges);

    a.palette_tab = PaletteTab::Track;
    a.palette_search = "no part is called this";
    d.frames(2);
    EXPECT_TRUE(d.shown("pal-nothing"));
}

// A transfer table searched for by its number is not listed, and the
// search says why, in either language; the list stays as it was.
TEST_F(PalettePanel, ASearchForATransferTableSaysWhyItIsNotOffered) {
    App &a = with(Layout{});
    Driver d(a);
    d.frames(2);
    // Goes through the field with a click and typing, where other tests set palette_search
    // directly.
    d.click("palette-search");
    d.type("7294");
    d.frames(2);
    // The note about the transfer tables takes the place of the plain "nothing found" message.
    EXPECT_FALSE(d.shown("pal-nothing"));
    // K and M track both have a 7294.
    auto notes = [&] {
        // The notes are numbered from 0 without gaps, so the first missing key ends the list.
        // Sorting makes the result independent of the systems' order and puts the K track's note
        // first.
        std::vector<std::string> out;
        for (int i = 0; d.shown(fmt::format("pal-transfer:{}", i)); ++i)
            out.push_back(d.widget(fmt::format("pal-transfer:{}", i)).value);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(
        notes(),
        (std::vector<std::string>{
            "Märklin H0 K 7294 is a transfer table: the simulator runs the transfer tables of a "
            "plan, but Corvane cannot place one yet.",
            "Märklin H0 M 7294 is a transfer table: the simulator runs the transfer tables of a "
            "plan, but Corvane cannot place one yet."}));
    i18n::set_language(i18n::Language::De);
    d.frames(2);
    // Must stop the test if it fails, since notes()[0] is read next.
    ASSERT_EQ(notes().size(), 2u);
    EXPECT_EQ(
        notes()[0],
        "Märklin H0 K 7294 ist eine Schiebebühne: der Simulator fährt die Schiebebühnen eines "
        "Plans, doch Corvane kann noch keine setzen.");
    i18n::set_language(i18n::Language::En);

    const std::vector<std::string> words = search_words("66540");
    const std::vector<UnlistedPart> found =
        transfer_tables_found(a.palette_index, a.session.library(), words);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].part_no, "66540");
    // No words means no search, so no transfer table is reported, rather than all of them.
    EXPECT_TRUE(transfer_tables_found(a.palette_index, a.session.library(), {}).empty());
    EXPECT_TRUE(
        transfer_tables_found(a.palette_index, a.session.library(), search_words("24188")).empty());
}

TEST_F(PalettePanel, ATileDraggedOntoThePlanGoesOnWhereItIsLetGo) {
    App &a = with(Layout{});
    Driver d(a);
    d.frames(2);
    const std::string tile = std::string("tile/list/") + kH0C + "/24188";
    const auto &from = d.widget(tile);
    const auto &canvas = d.widget("panel-canvas");
    // Off the middle, where a click would put it.
    const ImVec2 to(canvas.x + canvas.w / 4, canvas.y + canvas.h / 3);
    // Turns the drop point into plan coordinates: pan is the plan point at the canvas's top left
    // corner, and screen distances are divided by the zoom. At zoom 2, 100 pixels would be 50 mm.
    const Vec2 middle = a.view.pan + Vec2{canvas.w / 4, canvas.h / 3} * (1.0 / a.view.zoom);
    // drag takes an offset from the widget's middle and not a target, so the tile's own centre is
    // subtracted from the drop point.
    d.drag(tile, ImVec2(to.x - (from.x + from.w / 2), to.y - (from.y + from.h / 2)));
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.last_part, (PartKey{kH0C, "24188"}));
    EXPECT_FALSE(a.palette_drag);
    ASSERT_FALSE(a.layout().plan_edits.added.empty());
    const Vec2 at = a.layout().plan_edits.added[0].pose->pos;
    EXPECT_NEAR(at.x, middle.x, 1);
    EXPECT_NEAR(at.y, middle.y, 1);
}

TEST_F(PalettePanel, ATileClickedWithoutAnEndLiesOnNoTrackAndSaysSo) {
    // Track right across the board's middle (500, 300), nothing marked.
    Layout l;
    l.boards.resize(1);
    l.boards[0].outline = {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}};
    add_straight(l, "t1", {200, 300}, {800, 300});
    App &a = with(std::move(l));
    // A marked end would make the click attach the part there, and the free placement would not be
    // tested.
    ASSERT_FALSE(a.marked_end);
    Driver d(a);
    d.frames(2);
    d.click(std::string("tile/list/") + kH0C + "/24188");
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.status, i18n::tr("status-placed-free", {{"part", "24188"}}));
    // Nothing of the new piece comes within 50 mm of t1's line.
    std::size_t new_edges = 0;
    for (const Edge &e : a.layout().edges) {
        if (e.id == "t1")
            continue;
        ++new_edges;
        // The bounds are t1's line, x from 200 to 800 at y = 300, widened by 50 mm on each side:
        // 150 to 850 and 250 to 350.
        for (Vec2 p : sample_points(e.geometry, 5.0))
            EXPECT_FALSE(p.x > 150 && p.x < 850 && p.y > 250 && p.y < 350)
                << e.id << " at " << p.x << "," << p.y;
        // Being clear of the line is not enough: the new piece must not share either of t1's end
        // nodes, or it would be joined to the track.
        EXPECT_TRUE(e.a != "t1.a" && e.a != "t1.b" && e.b != "t1.a" && e.b != "t1.b") << e.id;
    }
    // Makes sure that the loop has examined a new piece; without one its checks would pass unseen.
    EXPECT_GT(new_edges, 0u);

    // Its open end is now the current one: the next click attaches there.
    d.click(std::string("tile/list/") + kH0C + "/24188");
    ASSERT_EQ(a.session.undo_steps(), 2u) << a.status;
    EXPECT_NE(a.status, i18n::tr("status-placed-free", {{"part", "24188"}}));
}

// A closed oval has no open end: a tile clicked with nothing selected lays
// the part free beside it, and says so. The station in the oval's middle,
// where the part would go, stays clear: the part is laid under no
// building, which the checks would name as standing on the track.
TEST_F(PalettePanel, ATileClickedOnAPlanWithNoOpenEndSaysWhatItDid) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 2440, 1220));
    Building station;
    station.id = "station";
    station.maker = "Faller";
    station.part_no = "110099";
    // The middle of the 2440 by 1220 board, so the building stands exactly where a part would go
    // if the board were empty.
    station.pos = {1220, 610};
    l.buildings.push_back(station);
    App &a = with(std::move(l));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{"oval", json::Value(json::Object{}), std::nullopt,
                                                              std::nullopt})));
    ASSERT_TRUE(open_end_nodes(a.layout()).empty());
    // Counted after the template has been applied, so the oval's own step does not enter into the
    // comparison in the loop.
    const std::size_t steps = a.session.undo_steps();
    Driver d(a);
    d.frames(2);
    d.key(Key::Escape); // nothing selected
    d.frames(1);
    for (const i18n::Language language : {i18n::Language::En, i18n::Language::De}) {
        i18n::set_language(language);
        d.frames(1);
        d.click(std::string("tile/list/") + kH0C + "/24188");
        d.frames(1);
        EXPECT_EQ(a.session.undo_steps(), steps + 1);
        EXPECT_EQ(d.widget("status-line").value, i18n::tr("status-placed-free", {{"part", "24188"}}));
        // The checks have to be settled and a frame drawn before the status line is read, or it
        // could still show the state before the part was placed.
        a.settle_checks();
        d.frames(1);
        EXPECT_EQ(d.widget("status-problems").value, i18n::tr("status-no-problems"));
        // Back to the closed oval for the other language.
        d.key(Key::Z, {.ctrl = true});
        d.frames(1);
        ASSERT_TRUE(open_end_nodes(a.layout()).empty());
    }
    i18n::set_language(i18n::Language::En);
}

TEST_F(PalettePanel, SystemBarMenusKeepTheLastSystem) {
    App &a = with(Layout{});
    Driver d(a);
    d.frames(2);
    const std::string button = std::string("system/") + kH0C;
    ASSERT_TRUE(d.shown(button));
    // The key holds the library's spelling, while the value is the name as displayed, with the
    // umlaut.
    EXPECT_EQ(d.widget(button).value, "Märklin H0 C");
    EXPECT_EQ(d.widget(button).state, "selected");
    d.click("pal-add-system");
    d.frames(1);
    EXPECT_TRUE(d.shown("pal-add-system-title"));
}

// Counts and the "+" menu's gauge groups read in the user's language: one
// shape is no "shapes", and a German menu says "Normalspur" with a decimal
// comma.
TEST_F(PalettePanel, CountsAndGaugeGroupsReadInTheUsersLanguage) {
    Layout l;
    Drawing shape;
    shape.points = {{0, 0}, {500, 0}, {500, 400}, {0, 400}};
    shape.closed = true;
    l.drawings.push_back(shape);
    App &a = with(std::move(l));
    Driver d(a);
    // The key keeps its English wording in both rounds and only the displayed value is translated,
    // so a single key finds the group in either language.
    const std::string group = "group/H0 \u00B7 1:87 \u00B7 16.5 mm \u00B7 standard gauge";
    struct Case {
        i18n::Language language;
        const char *make_boards;
        const char *group_title;
    };
    for (const Case &c : {
             Case{i18n::Language::En, "Make a board from 1 shape",
                  "H0 \u00B7 1:87 \u00B7 16.5 mm \u00B7 standard gauge  (1)"},
             Case{i18n::Language::De, "Ein Anlagenteil aus 1 Form machen",
                  "H0 \u00B7 1:87 \u00B7 16,5 mm \u00B7 Normalspur  (1)"},
         }) {
        i18n::set_language(c.language);
        d.frames(2);
        EXPECT_EQ(d.widget("shape-make-boards").value, c.make_boards);
        d.click("pal-add-system");
        d.frames(1);
        EXPECT_EQ(d.widget(group).value, c.group_title);
        // Closes the menu so that the next round opens it afresh in the other language.
        d.key(Key::Escape);
        d.frames(1);
    }
    i18n::set_language(i18n::Language::En);
}

// ---- flex cards ------------------------------------------------------------------

// The first system with a flex type of a maximum length, and that type.
FlexChoice some_flex_type(const tracklib::Library &lib) {
    // Every list of choices ends with the empty "any length" entry, so more than one entry means
    // that the first is a real type and may be dereferenced.
    for (const auto &s : lib.systems())
        if (auto choices = flex_choices(lib, s.system); choices.size() > 1)
            return *choices.front();
    // The function returns a value, so the ASSERT macros, which return without one, cannot be
    // used. The test is marked as failed and goes on with an empty type.
    ADD_FAILURE() << "no flex type in the library";
    return {};
}

using FlexCards = PlanAppTest;

TEST_F(FlexCards, ChoicesEndWithAnyLength) {
    App &a = with(Layout{});
    const tracklib::Library &lib = a.session.library();
    const FlexChoice type = some_flex_type(lib);
    const auto choices = flex_choices(lib, type.system);
    EXPECT_FALSE(choices.back());
    for (std::size_t i = 0; i + 1 < choices.size(); ++i) {
        EXPECT_EQ(choices[i]->system, type.system);
        EXPECT_GT(choices[i]->max_len_mm, 0);
    }
    // A system the library does not know still offers the "any length" card.
    EXPECT_EQ(flex_choices(lib, "No such system").size(), 1u);
}

TEST_F(FlexCards, AnyLengthWithoutEndOrBoardIsCentredOnTheView) {
    App &a = with(Layout{});
    // No driver draws a frame here, so the canvas and the view are set by hand. The middle of 800
    // by 400 at zoom 1 is (400, 200), and a piece 500 mm long centred there runs from x = 150 to x
    // = 650 at y = 200.
    a.canvas_rect = {0, 0, 800, 400};
    a.view.pan = {0, 0};
    a.view.zoom = 1;
    ASSERT_TRUE(a.place_flex(std::nullopt, std::nullopt)) << a.status;
    EXPECT_EQ(a.session.undo_steps(), 1u);
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 1u);
    const FlexEdit &f = a.layout().plan_edits.flex[0];
    EXPECT_EQ(f.part_no, "");
    EXPECT_FALSE(f.max_len_mm);
    ASSERT_TRUE(f.free_start && f.free_end);
    EXPECT_NEAR(f.free_start->x, 150, 1e-9);
    EXPECT_NEAR(f.free_end->x, 650, 1e-9);
    EXPECT_NEAR(f.free_end->y, 200, 1e-9);
    EXPECT_FALSE(a.selected_edges.empty());
    ASSERT_TRUE(a.marked_end);
}

TEST_F(FlexCards, RepeatedPiecesContinueAtTheFarEnd) {
    App &a = with(chain(1));
    const FlexChoice type = some_flex_type(a.session.library());
    a.flex_card = flex_card_of(type);
    a.marked_end = EdgeEnd{"e1", End::B};
    // Taken before anything is laid, because place_flex moves marked_end on to the far end of the
    // new piece. Both distances below are measured from this first end.
    const std::optional<EndPose> start = end_pose(a.layout(), *a.marked_end);
    ASSERT_TRUE(start);
    ASSERT_TRUE(a.place_flex(a.marked_end, std::nullopt)) << a.status;
    ASSERT_TRUE(a.marked_end);
    const std::optional<EndPose> far = end_pose(a.layout(), *a.marked_end);
    ASSERT_TRUE(far);
    EXPECT_NEAR(std::hypot(far->x - start->x, far->y - start->y), type.max_len_mm, 0.01);
    ASSERT_TRUE(a.place_flex(a.marked_end, std::nullopt)) << a.status;
    EXPECT_EQ(a.session.undo_steps(), 2u);
    const std::optional<EndPose> next = end_pose(a.layout(), *a.marked_end);
    // The second piece goes on in line with the first, so the distance from the start is two full
    // lengths. The tolerance is doubled along with it.
    EXPECT_NEAR(std::hypot(next->x - start->x, next->y - start->y), 2 * type.max_len_mm, 0.02);
    EXPECT_EQ(a.layout().plan_edits.flex.back().part_no, type.part_no);

    // An end that has gone lays nothing.
    EXPECT_FALSE(a.place_flex(EdgeEnd{"gone", End::A}, std::nullopt));
    EXPECT_EQ(a.session.undo_steps(), 2u);
    // Within 0.5 mm of a node is at it.
    const Node &n = *node_by_id(a.layout(), "n0");
    // An offset of 0.3 both ways is a distance of about 0.42 mm, which still counts as at the
    // node. The next line shows that a distance of 0.5 mm itself no longer does.
    EXPECT_TRUE(open_end_at_point(a.layout(), n.pos.xy() + Vec2{0.3, 0.3}));
    EXPECT_FALSE(open_end_at_point(a.layout(), n.pos.xy() + Vec2{0.5, 0}));
}

TEST_F(FlexCards, ACardClickWithAGoneEndTurnsToTheFlexTool) {
    App &a = with(chain(1));
    a.palette_search = "24188"; // a short list: the cards are in sight
    Driver d(a);
    d.frames(2);
    ASSERT_TRUE(d.shown("flex/any"));
    // The mark names an edge that the plan does not have. Such an end must not lead to a piece
    // laid somewhere else: the plan stays as it is and the flex tool takes over.
    a.marked_end = EdgeEnd{"gone", End::B};
    d.click("flex/any");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_EQ(a.tool, Tool::Flex);
    EXPECT_EQ(a.status, i18n::tr("hint-flex"));

    // Dropped on the plan: a piece where it is let go.
    a.tool = Tool::Select;
    // Clears the stale end, so the drop is judged by where the card is let go.
    a.marked_end.reset();
    d.frames(1);
    // Read after a fresh frame, since the drag offset is worked out from where the card and the
    // canvas are now.
    const auto &card = d.widget("flex/any");
    const auto &canvas = d.widget("panel-canvas");
    d.drag("flex/any", ImVec2(canvas.x + canvas.w / 4 - (card.x + card.w / 2),
                              canvas.y + canvas.h / 4 - (card.y + card.h / 2)));
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.layout().plan_edits.flex.size(), 1u);
}

} // namespace
} // namespace cv::gui::test
