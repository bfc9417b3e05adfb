// The import summary built from the importers' reports and the layout, the
// report window that shows it, and joining the gaps it names.

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "app/canvas/track/join_all.hpp"
#include "app/windows/import_summary.hpp"
#include "app_fixture.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/parts.hpp"
#include "cv/tracklib/scales.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

using S = ReportSection;

// Sets only the name and the format; the counts and lists keep their defaults, so a test states
// just the numbers it is about. An empty name gives lines without a prefix, and an empty format is
// passed over when the summary looks for one.
server::ImportReport plan(std::string name, std::string format = {}) {
    server::ImportReport r;
    r.plan = std::move(name);
    r.format = std::move(format);
    return r;
}

// One object for each name, all with the same reason. Repeated names stay separate objects, which
// is what lets the summary count them: B, A, B gives three objects, shown as "3 × …: A, B".
std::vector<server::UnknownObject> unknown(std::string reason, std::vector<std::string> names) {
    std::vector<server::UnknownObject> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.push_back({names[i], i, reason});
    return out;
}

// The layout is empty, so each line of the result comes from the reports, the merge or the refit
// count and none from track.
ImportSummary summary_of(const std::vector<server::ImportReport> &reports,
                         const std::optional<server::MergeSummary> &merge = std::nullopt,
                         std::uint64_t refitted = 0) {
    return ImportSummary::build(Layout{}, cv::test::library(), reports, merge, refitted);
}

// Fills every source of lines at once, because their order is part of what is tested: for each
// plan its unknown objects, approximate parts, conflicts and notes, then the seams of the merge,
// and the refit line last.
TEST(ImportSummary, LinesInOrderGroupedAndPrefixed) {
    server::ImportReport yard = plan("yard");
    // The totals are sums over the reports: 10 objects here and 1 in the unnamed plan make 11. The
    // other three counts are set only here, so they come through unchanged.
    yard.objects = 10;
    yard.pieces = 6;
    yard.ends_total = 12;
    yard.ends_connected = 9;
    // The groups go in out of order, so the expected order can only come from sorting. The last
    // one has an empty name and still gets its line, ending after the colon.
    for (auto group : {unknown("symbol (no track)", {"S12"}), unknown("Unknown symbol", {"B", "A", "B"}),
                       unknown("unknown symbol 17", {"u"}),
                       unknown("clip-on buffer stop (marks the track end)", {""})})
        yard.unknown.insert(yard.unknown.end(), group.begin(), group.end());
    // The part number goes into the line's own first field, not into its text, and the window puts
    // it in front when it draws the line.
    yard.approximate = {{4, "24077"}};
    yard.conflicts = {"two pieces at one place"};
    yard.notes = {"heights guessed"};
    server::ImportReport anon = plan("", "WinTrack");
    anon.objects = 1;
    anon.notes = {"from the second plan"};
    server::MergeSummary merge;
    // The numbers are chosen to show the rounding: 12.4 mm reads 12, 3.26° reads 3.3 and 0.4 mm in
    // height reads 0. The second seam, 170° off and with its flag false, gets the extra clause
    // about ends pointing past each other.
    merge.seams = {{"yard:e1", "e9", 12.4, 3.26, 0.4, true}, {"a", "b", 30, 170, 2, false}};

    const ImportSummary s = summary_of({plan("", ""), yard, anon}, merge, 3);
    EXPECT_EQ(s.format, "WinTrack"); // the first that names one
    EXPECT_EQ(s.objects, 11u);
    EXPECT_EQ(s.pieces, 6u);
    EXPECT_EQ(s.ends_total, 12u);
    EXPECT_EQ(s.ends_connected, 9u);
    const std::vector<ReportLine> expected = {
        // Reasons byte-wise (upper case first); names distinct and sorted,
        // the count with duplicates; only lower-case "unknown" is not understood.
        {"", "yard: 3 × Unknown symbol: A, B", S::NotBroughtOver},
        {"", "yard: clip-on buffer stop (marks the track end): ", S::NotBroughtOver},
        {"", "yard: symbol (no track): S12", S::NotBroughtOver},
        {"", "yard: unknown symbol 17: u", S::NotUnderstood},
        {"24077", "yard: not in the track library: the geometry is approximate", S::Approximate},
        {"", "yard: two pieces at one place", S::NotUnderstood},
        {"", "yard: heights guessed", S::Note},
        {"", "from the second plan", S::Note},
        {"", "Seam between yard:e1 and e9: 12 mm apart, 3.3° off, 0 mm in height", S::Note},
        {"", "Seam between a and b: 30 mm apart, 170.0° off, 2 mm in height; they point past each "
             "other (do the plans overlap?)",
         S::Note},
        {"", "Heights smoothed on 3 pieces (WinTrack stores whole millimetres)", S::Note},
    };
    // Compares the whole list, so a line that is missing, added or moved fails here too.
    EXPECT_EQ(s.lines, expected);

    // No reports: nothing but what the layout gives; no refit line for 0.
    const ImportSummary none = summary_of({});
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(none.format, "");
    EXPECT_EQ(none.objects + none.pieces + none.ends_total + none.ends_connected, 0u);
}

// The two cases sit on either side of the limit. With 13 names the last, m, gives way to the
// ellipsis while the count in front still says 13.
TEST(ImportSummary, TwelveNamesAndThenAnEllipsis) {
    struct Case {
        std::size_t names;
        std::string text;
    };
    const Case cases[] = {
        {12, "12 × skipped: a, b, c, d, e, f, g, h, i, j, k, l"},
        {13, "13 × skipped: a, b, c, d, e, f, g, h, i, j, k, l, …"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> names;
        // The test comes before the decrement, so the body sees 11 down to 0 for twelve names, l
        // to a, and the unsigned index never wraps inside it.
        for (std::size_t i = c.names; i-- > 0;) // listed sorted whatever the order
            names.push_back(std::string(1, char('a' + i)));
        server::ImportReport r = plan("");
        r.unknown = unknown("skipped", names);
        const ImportSummary s = summary_of({r});
        // Stops the test here if there is no line, since the next check reads the first one.
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(s.lines[0].text, c.text);
    }
}

// Three pieces set apart have two ends each, all open, which makes six; the two places between
// neighbours are the gaps.
TEST(ImportSummary, SystemsLevelsAndEndsFromTheLayout) {
    Layout l = chain(3, 10); // two near gaps, six open ends
    // Each edge plays its own part: the first stays as it was, the second loses its library part,
    // and the third moves to another level. So there are two systems and two levels, the first
    // level holding two pieces.
    l.edges[1].source.part_no = "no such part";
    l.edges[2].layer = "upper";
    // The plan and the layer together name the level, "yard / upper".
    l.edges[2].source.plan = "yard";
    l.edges[2].height_a = 12;
    l.edges[2].height_b = 40;
    const ImportSummary s = ImportSummary::build(l, cv::test::library(), {}, std::nullopt, 0);
    EXPECT_EQ(s.open_ends, 6u);
    EXPECT_EQ(s.gaps, 2u);
    // A part not in the library counts under the translated other key;
    // ballast (grams, not parts) is no track system.
    EXPECT_EQ(s.systems.at("Other (plan symbols, flex, not in the library)"), 1u)
        << testing::PrintToString(s.systems);
    EXPECT_EQ(s.systems.count("Ballast"), 0u) << testing::PrintToString(s.systems);
    EXPECT_EQ(s.systems.size(), 2u) << testing::PrintToString(s.systems);
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[0], (LevelRow{"", 2, 0, 0}));
    EXPECT_EQ(s.levels[1], (LevelRow{"yard / upper", 1, 12, 40}));
}

using JoinAll = AppTest;

TEST_F(JoinAll, JoinsWhatWorksAsOneStep) {
    App &a = start({"--no-start"});
    Layout l = chain(3, 3); // within the joining tolerance
    // Two pinned ends apart cannot be joined: the e1–e2 gap stays.
    l.edges[0].pinned = true;
    l.edges[1].pinned = true;
    a.replace_layout(std::move(l), std::nullopt);
    // Taken after the layout is replaced, so that only what joining adds to the history is
    // measured.
    const std::size_t steps = a.session.undo_steps();
    EXPECT_EQ(join_all(a), 1u);
    EXPECT_EQ(a.status, "Joined 1");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(find_gaps(a.layout()).size(), 1u);

    // Nothing that works: no step, and the status says so.
    EXPECT_EQ(join_all(a), 0u);
    EXPECT_EQ(a.status, "Joined 0");
    // An attempt that joins nothing must leave no empty step, or the next undo would seem to do
    // nothing.
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
}

// A plan of the given levels (their highest rail heights) and lines.
ImportSummary shown_summary(std::vector<double> level_tops, std::vector<ReportLine> lines,
                            std::uint64_t gaps) {
    ImportSummary s;
    s.format = "AnyRail";
    s.pieces = 6;
    s.objects = 10;
    s.ends_total = 12;
    s.ends_connected = 9;
    s.open_ends = 4;
    // Given by the caller and not counted from a layout, so a test can show a number that differs
    // from the plan's real gaps.
    s.gaps = gaps;
    s.systems = {{"Maerklin H0 C", 5}};
    // The first level has no name and later ones share one; each has 3 pieces and starts at height
    // 0. Tops of 0 and 12 thus give an unnamed level of 0–0 and "yard / upper" of 0–12.
    for (std::size_t i = 0; i < level_tops.size(); ++i)
        s.levels.push_back({i == 0 ? "" : "yard / upper", 3, 0, level_tops[i]});
    s.lines = std::move(lines);
    return s;
}

using ReportWindow = AppTest;

// The summary claims 2 gaps while the layout has one. After joining it must say 0, which shows
// that the gaps are counted again from the layout: taking the one join off the 2 would leave 1.
TEST_F(ReportWindow, ShowsTheSummaryAndJoinsTheGaps) {
    App &a = start({"--no-start"});
    a.replace_layout(chain(2, 3), std::nullopt);
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("rep-summary")); // no summary, no window

    // The sections are mixed on purpose, with the notes apart from each other, so that the order
    // on screen and "Notes (3)" come from the window's own grouping.
    a.import_summary = shown_summary({0, 12},
                                     {{"", "n1", S::Note},
                                      {"", "n2", S::Note},
                                      {"24077", "approximate", S::Approximate},
                                      {"", "skipped", S::NotBroughtOver},
                                      {"", "n3", S::Note},
                                      {"", "unknown", S::NotUnderstood}},
                                     2);
    d.frames(3);
    EXPECT_EQ(d.widget("rep-summary").value, "AnyRail: 6 pieces from 10 objects");
    EXPECT_EQ(d.widget("rep-ends").value, "9 of 12 ends connected, 4 open");
    EXPECT_TRUE(d.probe().has_state("rep-systems", "open"));
    EXPECT_EQ(d.widget("rep-system-0").value, "5 × " + tracklib::display_system_name("Maerklin H0 C"));
    EXPECT_FALSE(d.probe().has_state("rep-levels", "open"));
    EXPECT_EQ(d.widget("rep-approx-0").value, "24077 approximate");
    // The four sections in their order; Notes starts closed.
    const char *order[] = {"rep-unknown", "rep-skipped", "rep-approx", "rep-notes"};
    // Compares each heading with the one before it, hence the start at 1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(d.widget(order[i - 1]).y, d.widget(order[i]).y) << order[i];
    EXPECT_EQ(d.widget("rep-notes").value, "Notes (3)");
    EXPECT_FALSE(d.probe().has_state("rep-notes", "open"));
    EXPECT_FALSE(d.shown("rep-notes-0"));
    EXPECT_TRUE(d.probe().has_state("rep-unknown", "open"));
    EXPECT_EQ(d.widget("rep-gaps").value,
              "2 places where two ends almost meet. Closed in reality?");

    const std::size_t steps = a.session.undo_steps();
    d.click("rep-join-all");
    d.frames(2);
    EXPECT_EQ(a.status, "Joined 1");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    // Joining must leave the window open; the check also guards the access on the next line.
    ASSERT_TRUE(a.import_summary);
    EXPECT_EQ(a.import_summary->gaps, 0u);
    EXPECT_FALSE(d.shown("rep-join-all"));
    EXPECT_FALSE(d.shown("rep-gaps"));

    // The optional summary is both the window's content and its open state, so closing empties it.
    d.click("rep-close");
    d.frames(2);
    EXPECT_FALSE(a.import_summary);
    EXPECT_FALSE(d.shown("rep-summary"));
}

TEST_F(ReportWindow, LayersAndSectionsShownOnlyWithContent) {
    App &a = start({"--no-start"});
    Driver d(a);
    // An empty level name reads "—"; the section starts closed.
    a.import_summary = shown_summary({0, 0}, {}, 0);
    d.frames(3);
    EXPECT_FALSE(d.shown("rep-level-0"));
    d.click("rep-levels");
    d.frames(2);
    EXPECT_EQ(d.widget("rep-level-0").value, "— — 3 · 0–0 mm");

    struct Case {
        std::vector<double> tops;
        bool layers;
    };
    // The levels are worth showing when there are two or more, or when a single one rises above 0:
    // {0} and {} stay hidden, {12} and {0, 0} do not.
    for (const Case &c : {Case{{0}, false}, Case{{12}, true}, Case{{0, 0}, true}, Case{{}, false}}) {
        a.import_summary = shown_summary(c.tops, {}, 0);
        d.frames(2);
        EXPECT_EQ(d.shown("rep-levels"), c.layers) << c.tops.size();
        // With no lines and no gaps, neither an empty heading nor the join button may remain.
        for (const char *key : {"rep-unknown", "rep-skipped", "rep-approx", "rep-notes",
                                "rep-gaps", "rep-join-all"})
            EXPECT_FALSE(d.shown(key)) << key;
    }
}

// Every plan one straight piece; each reports an unknown object.
class ReportingImporters : public server::Importers {
  public:
    // Only the name is used, so the content of a file does not matter. The report names no format,
    // yet the headings expected below begin with "AnyRail".
    Result<server::Imported> import(std::string_view, std::string_view, const std::optional<std::string> &,
                                    const std::string &name, const server::ImportOptions &) const override {
        server::Imported out;
        out.layout = chain(1);
        out.layout.name = name;
        out.report.objects = 2;
        out.report.pieces = 1;
        out.report.unknown = {{"S1", 1, "symbol (no track)"}};
        return out;
    }
    bool reads_plans() const override { return true; }
};

TEST_F(ReportWindow, AnImportOfTwoPlansShowsItsReport) {
    App &a = start({"--no-start"});
    a.importers = std::make_shared<ReportingImporters>();
    const std::string one = (dir.path() / "one.any").string(), two = (dir.path() / "two.any").string();
    for (const std::string &p : {one, two})
        std::ofstream(p) << "x";
    Driver d(a);
    // Both plans go in with one call and share one summary: 1 + 1 pieces, 2 + 2 objects, and each
    // line prefixed with its plan's name.
    a.import_plans({ImportSpec{.path = one, .name = "one"}, ImportSpec{.path = two, .name = "two"}});
    d.frames(3);
    EXPECT_EQ(d.widget("rep-summary").value, "AnyRail: 2 pieces from 4 objects");
    EXPECT_EQ(d.widget("rep-skipped").value, "Not brought over (2)");
    EXPECT_EQ(d.widget("rep-skipped-0").value, "one: symbol (no track): S1");
    EXPECT_EQ(d.widget("rep-skipped-1").value, "two: symbol (no track): S1");

    // Closed, then imported again: a fresh summary.
    d.click("rep-close");
    d.frames(2);
    EXPECT_FALSE(a.import_summary);
    a.import_plans({ImportSpec{.path = one, .name = "one"}});
    d.frames(3);
    // Counts of the earlier import must not be added in; a single piece is also worded in the
    // singular.
    EXPECT_EQ(d.widget("rep-summary").value, "AnyRail: 1 piece from 2 objects");
}

} // namespace
} // namespace cv::gui::test
