#include "cv/edit/print.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"
#include "print_fixtures.hpp"

namespace cv {
namespace {

using test::count;
using test::one_to_one_a4_portrait;
using test::plan_1000_by_500;

using edit::PrintOptions;

TEST(PrintPages, SizesAndScales) {
    PrintOptions o;
    EXPECT_EQ(edit::printable_size(o), (std::pair{277.0, 182.0})); // A4 landscape
    o.landscape = false;
    EXPECT_EQ(edit::printable_size(o), (std::pair{190.0, 269.0}));
    const Layout l = plan_1000_by_500();
    EXPECT_DOUBLE_EQ(edit::print_scale(l, o), 1000.0 / 190 * 1.02);
    o.mode = edit::PrintRatio{25};
    EXPECT_EQ(edit::print_scale(l, o), 25);
    // Nothing to fit still gives a usable scale.
    Layout dot;
    dot.drawings.push_back(Drawing{});
    dot.drawings.back().points = {{5, 5}};
    o.mode = edit::PrintFit{};
    EXPECT_DOUBLE_EQ(edit::print_scale(dot, o), 0.000001 * 1.02);
}

TEST(PrintPages, FitIsOnePageEvenForAnEmptyLayout) {
    const auto pages = *edit::print::pages(Layout{}, PrintOptions{});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].label, "A1");
    EXPECT_FALSE(pages[0].empty);
    EXPECT_DOUBLE_EQ((pages[0].x0 + pages[0].x1) / 2, 50);
    EXPECT_DOUBLE_EQ((pages[0].y0 + pages[0].y1) / 2, 50);
}

TEST(PrintPages, OneToOneGridOnA4) {
    const Layout l = plan_1000_by_500();
    PrintOptions o = one_to_one_a4_portrait();
    o.skip_empty = false;
    const auto pages = *edit::print::pages(l, o);
    ASSERT_EQ(pages.size(), 12u);
    std::string labels;
    for (const auto &p : pages)
        labels += p.label + " ";
    EXPECT_EQ(labels, "A1 B1 C1 D1 E1 F1 A2 B2 C2 D2 E2 F2 ");
    EXPECT_EQ(pages[1].x0, 180);
    EXPECT_EQ(pages[1].x1, 370);
    EXPECT_EQ(pages[6].y0, 259);
    EXPECT_EQ(pages[6].y1, 528);
    // B1 lies on the top straight though it holds neither of its ends.
    EXPECT_FALSE(pages[0].empty);
    EXPECT_FALSE(pages[1].empty);
    EXPECT_FALSE(pages[5].empty);
    EXPECT_TRUE(pages[6].empty);
    EXPECT_FALSE(pages[11].empty);

    // Empty pages and pages left out are not printed; a cell naming no page is harmless.
    o.skip_empty = true;
    o.left_out = {{0, 0}, {40, 40}};
    std::string printed;
    const auto to_print = *edit::print::pages_to_print(l, o);
    for (const auto &p : to_print)
        printed += p.label + " ";
    EXPECT_EQ(printed, "B1 C1 D1 E1 F1 F2 ");
}

TEST(PrintPages, APageIsEmptyWhenNoTrackPassesOverIt) {
    // One diagonal straight from (0, 0) to (1000, 500): its box covers every
    // page, but it passes over only some. D1 misses it by a millimetre
    // (y = 270 at x = 540, the page ends at 269).
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {1000, 500});
    PrintOptions o = one_to_one_a4_portrait();
    std::string empty;
    const auto pages = *edit::print::pages(l, o);
    for (const auto &p : pages)
        if (p.empty)
            empty += p.label + " ";
    EXPECT_EQ(empty, "D1 E1 F1 A2 B2 ");
}

TEST(PrintPages, StepNeverBelowHalfAPageAndBordersCount) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {190, 0});
    PrintOptions o = one_to_one_a4_portrait();
    o.overlap_mm = 150;
    const auto pages = *edit::print::pages(l, o);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].x0, 95);
    // The end point at x = 190 lies on A1's right border.
    o.overlap_mm = 10;
    const auto two = *edit::print::pages(l, o);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FALSE(two[0].empty);
    EXPECT_FALSE(two[1].empty);
}

TEST(PrintPages, SettingsNoSheetCanBeMadeOfAreRefusedBeforeAPageIsMade) {
    const Layout l = plan_1000_by_500();
    struct Case {
        const char *what;
        edit::PrintMode mode;
        double margin;
        const char *error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // 1:0.001 would be 10,889,622 pages of a quarter of a millimetre;
        // 1:1e-300 a grid of 2^32 × 2^32.
        {"1:0.001", edit::PrintRatio{0.001}, 10,
         "the plan needs 3746 × 2907 pages at 1000:1, more than 10000: choose a larger scale or move what lies far "
         "out"},
        {"1:1e-300", edit::PrintRatio{1e-300}, 10,
         "the plan needs 4294967295 × 4294967295 pages at 1e+300:1, more than 10000: choose a larger scale or move "
         "what lies far out"},
        {"1:-2", edit::PrintRatio{-2}, 10, "the scale 1:-2 is no scale: n is above 0"},
        {"1:nan", edit::PrintRatio{nan}, 10, "the scale 1:nan is no scale: n is above 0"},
        {"margin -5", edit::PrintOneToOne{}, -5, "a margin of -5 mm: a margin is 0 mm or more"},
        {"margin nan", edit::PrintFit{}, nan, "a margin of nan mm: a margin is 0 mm or more"},
        {"margin 150", edit::PrintFit{}, 150,
         "the sheet of 210 × 297 mm leaves -3 × -98 mm to print within margins of 150 mm and the footer: nothing"},
    };
    for (const Case &c : cases) {
        PrintOptions o;
        o.mode = c.mode;
        o.margin_mm = c.margin;
        ASSERT_FALSE(edit::print::pages(l, o).ok()) << c.what;
        EXPECT_EQ(edit::print::pages(l, o).error(), c.error) << c.what;
        EXPECT_EQ(edit::print::pages_to_print(l, o).error(), c.error) << c.what;
        EXPECT_EQ(edit::print::key_page_svg(l, o).error(), c.error) << c.what;
        EXPECT_EQ(edit::print::pages_pdf(l, o).error(), c.error) << c.what;
    }
}

TEST(PrintSheets, FooterLeavesOutEmptyFieldsAndNeverSaysOneToNought) {
    // A plan of 50 mm fitted on A4 is enlarged about five times.
    Layout small;
    test::add_straight(small, "e1", "a", "b", {0, 0}, {50, 0});
    PrintOptions o;
    auto page = edit::print::pages(small, o);
    ASSERT_TRUE(page.ok()) << page.error();
    std::string s = edit::print::page_svg(small, o, page->front());
    EXPECT_NE(s.find(">A1 · 5:1</text>"), std::string::npos) << s;

    const Layout l = plan_1000_by_500();
    o.mode = edit::PrintRatio{5};
    struct Case {
        const char *title, *subtitle, *footer;
    };
    for (const Case &c : {Case{"Bahnhof", "", ">A1 · Bahnhof · 1:5</text>"}, Case{"", "v2", ">A1 · 1:5 · v2</text>"},
                          Case{"T", "v2", ">A1 · T · 1:5 · v2</text>"}}) {
        o.title = c.title;
        o.subtitle = c.subtitle;
        s = edit::print::page_svg(l, o, (*edit::print::pages(l, o))[0]);
        EXPECT_NE(s.find(c.footer), std::string::npos) << c.footer << "\n" << s;
    }
}

TEST(PrintSheets, PartNumbersNearTheTopStayOnThePage) {
    // A straight 5 mm below the page's top: its label, 18 mm above the
    // track, would stand outside the window.
    Layout l;
    test::add_straight(l, "e1", "a", "b", {300, 5}, {100, 5});
    l.edges[0].source.part_no = "24188";
    PrintOptions o;
    o.mode = edit::PrintRatio{2};
    o.offset = {0, 0};
    const auto pages = *edit::print::pages(l, o);
    const std::string s = edit::print::page_svg(l, o, pages[0]);
    // The window starts at y 5; the baseline lies 14 mm (the font size) lower.
    EXPECT_NE(s.find("<text x=\"200.0\" y=\"19.0\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"14\" "
                     "text-anchor=\"middle\" fill=\"#333333\">24188</text>"),
              std::string::npos)
        << s;
}

TEST(PrintPages, ColumnLetters) {
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"},
    };
    for (const auto &[c, text] : cases)
        EXPECT_EQ(edit::print::column_letters(c), text) << c;
}

TEST(PrintSheets, FooterAndCropMarks) {
    const Layout l = plan_1000_by_500();
    PrintOptions o = one_to_one_a4_portrait();
    const auto pages = *edit::print::pages(l, o);
    std::string s = edit::print::page_svg(l, o, pages[0]);
    EXPECT_EQ(s.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210.00mm\" height=\"297.00mm\" "
                      "viewBox=\"0 0 210.00 297.00\">\n<rect width=\"210.00\" height=\"297.00\" fill=\"#ffffff\"/>\n"
                      "<svg x=\"10.00\" y=\"10.00\" width=\"190.00\" height=\"269.00\" viewBox=\"0.00 0.00 190.00 "
                      "269.00\">\n<rect x=\"0.00\"",
                      0),
              0u)
        << s;
    // Empty title and subtitle are left out with their separators.
    EXPECT_NE(s.find("fill=\"#333333\">A1 · 1:1</text>\n</svg>\n"), std::string::npos) << s;
    // At 1:1: crosses every 100 mm (0 and 100 across, 0, 100, 200 down) and
    // at the four corners; the detailed track and node labels.
    EXPECT_EQ(count(s, "stroke=\"#000000\""), 6u + 4u);
    EXPECT_NE(s.find("<path d=\"M97.00,100.00 L103.00,100.00 M100.00,97.00 L100.00,103.00\" stroke=\"#000000\" "
                     "stroke-width=\"0.25\"/>"),
              std::string::npos);
    EXPECT_NE(s.find("#8a7a6a"), std::string::npos);
    EXPECT_NE(s.find(" · z 0</text>"), std::string::npos);

    o.mode = edit::PrintRatio{5};
    o.title = "Bahnhof <Süd>";
    o.subtitle = "v2";
    s = edit::print::page_svg(l, o, (*edit::print::pages(l, o))[0]);
    EXPECT_EQ(count(s, "stroke=\"#000000\""), 4u);
    EXPECT_EQ(s.find("#8a7a6a"), std::string::npos);
    EXPECT_NE(s.find(">A1 · Bahnhof &lt;Süd&gt; · 1:5 · v2</text>"), std::string::npos) << s;
}

TEST(PrintSheets, KeyPageShowsTheWholeGrid) {
    const Layout l = plan_1000_by_500();
    PrintOptions o = one_to_one_a4_portrait();
    o.left_out = {{5, 1}};
    const std::string s = *edit::print::key_page_svg(l, o);
    EXPECT_EQ(count(s, "stroke=\"#2563eb\" stroke-width=\"3\""), 12u);
    // A1 to F1 print: F2 is left out, A2 to E2 are empty.
    EXPECT_EQ(count(s, "fill=\"#00000010\""), 6u);
    EXPECT_NE(s.find("font-size=\"60\" fill=\"#2563eb\">F2</text>"), std::string::npos);
    EXPECT_NE(s.find(">key · "), std::string::npos);
    // The grid's box is drawn as a board under the plan, not in the layout.
    EXPECT_NE(s.find("<polygon points=\"0.0,0.0 1090.0,0.0 1090.0,528.0 0.0,528.0\" fill=\"#f5efe2\""),
              std::string::npos)
        << s;
    EXPECT_TRUE(l.boards.empty());
}

} // namespace
} // namespace cv
