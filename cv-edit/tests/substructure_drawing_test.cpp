/*
 * Pins down the cutting plan of a layout's substructure, from the SVG text of single items to
 * printed pages and the estimate of material. Roadbed pieces and frames are built by hand, laid
 * out in rows by svg_body, and then drawn as one SVG by svg, as a grid of SVG pages by
 * paper_pages, or as a PDF by svg_on_paper. Expected positions follow from a 15 mm margin around
 * items and a 14 mm strip for the title above each drawing. The PDF checks run poppler's command
 * line tools on a temporary file, so those tools must be installed.
 */
#include "ops/substructure.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cv/edit/print.hpp"

namespace cv::edit {
namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A straight rectangle along the x axis, with its centre line at y = 0 and half the width on
// either side. A width of 20 gives an outline from y = -10 to 10, which keeps the expected
// coordinates easy to work out.
RoadbedPiece piece(std::string name, double length, double width) {
    RoadbedPiece p;
    p.name = std::move(name);
    p.centre = {{0, 0}, {length, 0}};
    p.outline = {{0, -width / 2}, {length, -width / 2}, {length, width / 2}, {0, width / 2}};
    p.width_mm = width;
    p.length_mm = length;
    p.extent_mm = {length, width};
    return p;
}

// A rectangle standing on y = 0, with y measured upwards from the foot, unlike the drawing, where
// y grows downwards.
SubstructureFrame frame(std::string name, double length, double height) {
    SubstructureFrame f;
    f.name = std::move(name);
    f.lo = {0, 0};
    f.hi = {length, height};
    f.outline = {{0, height}, {length, height}, {length, 0}, {0, 0}};
    return f;
}

TEST(CuttingPlan, EmptyIsThirtyMillimetresSquare) {
    Layout l;
    l.name = "Bahn & Hof";
    CuttingPlan plan = Substructure{}.svg_body(l, 800);
    EXPECT_EQ(plan.body, "");
    // With no items only the two margins remain, 15 + 15 in each direction.
    EXPECT_EQ(plan.width_mm, 30);
    EXPECT_EQ(plan.height_mm, 30);
    EXPECT_EQ(Substructure{}.svg(l),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30.00mm\" height=\"30.00mm\" "
              "viewBox=\"0 0 30.00 30.00\">\n<rect width=\"30.00\" height=\"30.00\" "
              "fill=\"#ffffff\"/>\n</svg>\n");
    // Even an empty plan gives one page on each of these papers, so the result can be printed with
    // its label. The ampersand in the layout's name has to arrive escaped, or the SVG would not
    // parse.
    for (Paper paper : {Paper{}, Paper{Paper::Size::A0}, Paper::sheet(300, 200)}) {
        auto pages = Substructure{}.paper_pages(l, paper);
        ASSERT_TRUE(pages.ok()) << pages.error();
        ASSERT_EQ(pages->size(), 1u);
        EXPECT_NE(pages->front().find(">A1 · Bahn &amp; Hof · 1:1</text>"), std::string::npos)
            << pages->front();
    }
}

TEST(CuttingPlan, PieceWithItsRiser) {
    Layout l;
    Substructure s;
    RoadbedPiece p = piece("R1", 100, 20);
    p.next = "R2";
    p.with = {"R3", "R<4>"};
    s.roadbed.push_back(p);
    s.risers.push_back({"S1", "R1", {50, 0}, 0, 88, 0});
    // The body below must show no trace of S2, since a riser is drawn only on the piece it names.
    s.risers.push_back({"S2", "R9", {50, 0}, 0, 88, 0}); // under another piece
    CuttingPlan plan = s.svg_body(l, 800);
    // The item starts at 15, 15 and its outline 14 lower, so y = -10 becomes 29 and y = 10 becomes
    // 49. The riser at 50 becomes a band at x = 65 across the whole width, with its label 1.2
    // below the centre line at 39.
    EXPECT_EQ(plan.body,
              "<g id=\"R1\">\n"
              "<path d=\"M15.00,29.00 L115.00,29.00 L115.00,49.00 L15.00,49.00 Z\" fill=\"none\" "
              "stroke=\"#000000\" "
              "stroke-width=\"0.5\"/>\n"
              "<path d=\"M15.00,39.00 L115.00,39.00 \" fill=\"none\" stroke=\"#2563eb\" "
              "stroke-width=\"0.3\" "
              "stroke-dasharray=\"6 3\"/>\n"
              "<path d=\"M65.00,49.00 L65.00,29.00\" stroke=\"#c2410c\" stroke-width=\"40.00\" "
              "stroke-opacity=\"0.35\"/>\n"
              "<text x=\"65.00\" y=\"40.20\" font-family=\"Inter, sans-serif\" font-size=\"3.5\" "
              "text-anchor=\"middle\" fill=\"#9a3412\">S1 · 88</text>\n"
              "<text x=\"15.00\" y=\"21.00\" font-family=\"Inter, sans-serif\" font-size=\"5\" "
              "fill=\"#000000\">"
              "R1 · Plywood 12 mm · 100 × 20 · → R2 · with R3, R&lt;4&gt;</text>\n"
              "</g>\n");
    EXPECT_EQ(plan.width_mm, 130);
    // Margin, title strip, width and margin: 15 + 14 + 20 + 15 = 64.
    EXPECT_EQ(plan.height_mm, 64);

    // A centre of one point, or whose ends coincide, leaves the piece in the plan's own axes.
    for (std::vector<Vec2> centre :
         {std::vector<Vec2>{{0, 0}}, std::vector<Vec2>{{0, 0}, {50, 5}, {0, 0}}}) {
        Substructure one;
        one.roadbed.push_back(piece("R1", 100, 20));
        one.roadbed[0].centre = centre;
        std::string body = one.svg_body(l, 800).body;
        EXPECT_NE(body.find("<path d=\"M15.00,29.00 L115.00,29.00 L115.00,49.00 L15.00,49.00 Z\""),
                  std::string::npos)
            << body;
    }
}

TEST(CuttingPlan, GroupIdsAreEscapedForTheirAttribute) {
    // A quote in a name would end the id attribute and let the rest of the
    // name become markup of its own.
    Substructure s;
    s.roadbed.push_back(piece("R\" onload=\"x", 100, 20));
    s.frames.push_back(frame("F<&\"", 200, 50));
    const std::string body = s.svg_body(Layout{}, 800).body;
    EXPECT_NE(body.find("<g id=\"R&quot; onload=&quot;x\">\n"), std::string::npos) << body;
    EXPECT_NE(body.find("<g id=\"F&lt;&amp;&quot;\">\n"), std::string::npos) << body;
    // Text content keeps its quotes, as every label does.
    EXPECT_NE(body.find(">R\" onload=\"x · Plywood"), std::string::npos) << body;
}

TEST(CuttingPlan, RowsWrapOnlyAfterTheFirstItem) {
    Layout l;
    Substructure s;
    s.roadbed.push_back(piece("R1", 900, 20)); // wider than the limit, yet first in its row
    s.roadbed.push_back(piece("R2", 100, 20));
    s.roadbed.push_back(piece("R3", 100, 20));
    // R1 ends far beyond the limit of 300 but stays, because a row accepts its first item whatever
    // its length; wrapping there would only leave an empty row. R2 then opens row 2 at y = 15 + 34
    // + 15 = 64, with its title 6 lower at 70.
    CuttingPlan plan = s.svg_body(l, 300);
    EXPECT_NE(plan.body.find("<text x=\"15.00\" y=\"21.00\""), std::string::npos) << "R1 on row 1";
    EXPECT_NE(plan.body.find("<text x=\"15.00\" y=\"70.00\""), std::string::npos)
        << "R2 starts row 2";
    // R3 starts one gap after R2: 15 + 100 + 15 = 130.
    EXPECT_NE(plan.body.find("<text x=\"130.00\" y=\"70.00\""), std::string::npos)
        << "R3 beside it";
    // The widest row sets the width: 15 + 900 + 15.
    EXPECT_EQ(plan.width_mm, 930);
    EXPECT_EQ(plan.height_mm, 15 + 34 + 15 + 34 + 15);
}

TEST(CuttingPlan, FrameWithHoleAndTicks) {
    Layout l;
    Substructure s;
    SubstructureFrame f = frame("F1", 250, 92);
    f.note = "across";
    f.cutouts = {{{100, 10}, {150, 10}, {150, 40}, {100, 40}}};
    f.cut_outs = 1;
    s.frames.push_back(f);
    CuttingPlan plan = s.svg_body(l, 800);
    // Frames are flipped so that the foot lies at the bottom: height 0 is drawn at 29 + 92 = 121,
    // and the hole from 10 to 40 runs from 111 to 81. The hole shares one path with the outline,
    // and the evenodd rule keeps it open. Ticks 4 mm long mark every 100 mm along the foot, the
    // last at 200 because 300 lies past the end.
    EXPECT_EQ(
        plan.body,
        "<g id=\"F1\">\n"
        "<path d=\"M15.00,29.00 L265.00,29.00 L265.00,121.00 L15.00,121.00 Z M115.00,111.00 "
        "L165.00,111.00 "
        "L165.00,81.00 L115.00,81.00 Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\" "
        "fill-rule=\"evenodd\"/>\n"
        "<path d=\"M15.00,121.00 L15.00,117.00\" stroke=\"#2563eb\" stroke-width=\"0.3\"/>\n"
        "<path d=\"M115.00,121.00 L115.00,117.00\" stroke=\"#2563eb\" stroke-width=\"0.3\"/>\n"
        "<path d=\"M215.00,121.00 L215.00,117.00\" stroke=\"#2563eb\" stroke-width=\"0.3\"/>\n"
        "<text x=\"15.00\" y=\"21.00\" font-family=\"Inter, sans-serif\" font-size=\"5\" "
        "fill=\"#000000\">"
        "F1 (across) · Plywood 10 mm · 250 × 92 · foot 0 mm</text>\n"
        "</g>\n");
}

TEST(CuttingPlan, OneSvgWidensItsLimitForLongItems) {
    Layout l;
    Substructure s;
    s.roadbed.push_back(piece("R1", 790, 20));
    s.roadbed.push_back(piece("R2", 400, 20));
    s.roadbed.push_back(piece("R3", 380, 20));
    // The limit is 790 + 30: R2 and R3 share the second row (430 + 380 = 810),
    // which a limit of 800 would have split.
    std::string svg = s.svg(l);
    // Row 2 sets the width: 15 + 400 + 15 + 380 + 15 = 825. That exceeds the limit of 820 because
    // the closing margin does not count when wrapping.
    EXPECT_EQ(
        svg.rfind(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"825.00mm\" height=\"113.00mm\"", 0),
        0u)
        << svg.substr(0, 120);
    // At a limit of 800 each piece gets its own row: 15 + 3 * (34 + 15) = 162.
    EXPECT_EQ(s.svg_body(l, 800).height_mm, 162);
}

TEST(CuttingPlanPages, GridOfOverlappingPages) {
    Layout l;
    l.name = "Hof";
    Substructure s;
    s.frames.push_back(frame("F1", 514, 156)); // a plan of 544 × 200 mm
    ASSERT_EQ(s.svg_body(l, 544).width_mm, 544);
    ASSERT_EQ(s.svg_body(l, 544).height_mm, 200);
    auto pages = s.paper_pages(l, Paper{});
    ASSERT_TRUE(pages.ok()) << pages.error();
    // A landscape A4 page shows a window of 277 × 184 mm, and neighbouring windows overlap by 10
    // mm, so they advance by 267 and 174. Two columns reach 267 + 277 = 544, exactly the plan's
    // width, and 200 mm of height needs a second row.
    ASSERT_EQ(pages->size(), 4u);
    // Letters name the columns and numbers the rows, and the pages come row by row.
    const char *labels[] = {"A1", "B1", "A2", "B2"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE((*pages)[i].find(std::string(">") + labels[i] + " · Hof · 1:1</text>"),
                  std::string::npos)
            << i;
    const std::string &first = (*pages)[0];
    EXPECT_EQ(
        first.rfind(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"297.00mm\" height=\"210.00mm\" "
            "viewBox=\"0 0 297.00 210.00\">\n<rect width=\"297.00\" height=\"210.00\" "
            "fill=\"#ffffff\"/>\n"
            "<svg x=\"10\" y=\"10\" width=\"277.00\" height=\"184.00\" viewBox=\"0.00 0.00 277.00 "
            "184.00\">\n",
            0),
        0u);
    // The last page, B2, starts one step along in both directions.
    EXPECT_NE((*pages)[3].find("viewBox=\"267.00 174.00 277.00 184.00\""), std::string::npos);
    // Crosses every 100 mm inside the window: x 0, 100, 200 and y 0, 100.
    EXPECT_EQ(count(first, "stroke=\"#888888\""), 6u);
    EXPECT_NE(
        first.find("<path d=\"M196.0,0.0 L204.0,0.0 M200.0,-4.0 L200.0,4.0\" stroke=\"#888888\" "
                   "stroke-width=\"0.2\"/><path"),
        std::string::npos)
        << "crosses follow each other directly";
    EXPECT_NE(first.find(
                  "<text x=\"10\" y=\"201.00\" font-family=\"Inter, sans-serif\" font-size=\"4\">"),
              std::string::npos);

    // A page carries only the items that show in its window.
    Substructure rows;
    for (const char *name : {"R1", "R2", "R3"})
        rows.roadbed.push_back(piece(name, 500, 300)); // one a row, at y 15, 344 and 673
    auto apart = rows.paper_pages(l, Paper{});
    ASSERT_TRUE(apart.ok());
    // The plan is 530 mm wide and 673 + 314 + 15 = 1002 mm high. Five rows of pages reach 4 * 174
    // + 184 = 880, so a sixth is needed.
    ASSERT_EQ(apart->size(), 2u * 6);
    EXPECT_EQ(count((*apart)[0], "<g id="), 1u);
    EXPECT_NE((*apart)[0].find("<g id=\"R1\">"), std::string::npos);
    // R1 ends at 329 and R3 begins at 673, so only R2, from 344 to 658, falls in this window.
    EXPECT_EQ(count((*apart)[4], "<g id="), 1u) << "row 3 of pages, 348 to 532 mm down";
    EXPECT_NE((*apart)[4].find("<g id=\"R2\">"), std::string::npos);

    auto letter = s.paper_pages(l, Paper{Paper::Size::Letter});
    ASSERT_TRUE(letter.ok());
    // Letter is 279.4 × 215.9 mm when turned, less 20 mm across and 26 mm down, the same borders
    // as on A4.
    EXPECT_NE(letter->front().find("width=\"259.40\" height=\"189.90\""), std::string::npos);
}

TEST(CuttingPlanPages, RefusesWhatCannotPrint) {
    Layout l;
    Substructure far;
    // The plan is 10000030 mm wide; (10000030 - 277) / 267 is a little over 37452, which rounds up
    // to 37453 further pages after the first. The refusal comes as an error instead of a huge
    // result.
    far.frames.push_back(frame("F1", 1e7, 100));
    auto pages = far.paper_pages(l, Paper{});
    ASSERT_FALSE(pages.ok());
    EXPECT_EQ(
        pages.error(),
        "the plan needs 37454 × 1 pages at 1:1, more than 10000: choose a larger scale or move "
        "what lies far out");
    // The sheet is turned to landscape first, hence 100 × 30 in the message. The borders take 20
    // and 26 mm and the overlap 10 more, so at 30 × 36 the windows could not advance. The paper is
    // refused even though the plan is empty.
    auto tiny = Substructure{}.paper_pages(l, Paper::sheet(30, 100));
    ASSERT_FALSE(tiny.ok());
    EXPECT_EQ(
        tiny.error(),
        "the paper of 100.0 × 30.0 mm is too small for 1:1 pages: it needs more than 30 × 36 mm");
}

// What poppler's `tool` prints about the PDF.
std::string poppler(const char *tool, const std::string &pdf) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "cutting_plan_test.pdf";
    // The unnamed stream is closed at the end of this statement, so the tool started below reads a
    // complete file.
    std::ofstream(path, std::ios::binary) << pdf;
    std::string out;
    // Error output is merged in, so a tool that cannot run leaves its message in the text. If no
    // process starts, the text stays empty and the callers' searches fail.
    if (FILE *p = ::popen((std::string(tool) + " '" + path.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    std::filesystem::remove(path);
    std::string squeezed; // runs of blanks as one, whatever the columns' widths
    for (char c : out)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ')
            squeezed += c;
    return squeezed;
}

TEST(CuttingPlanPages, PdfOnLandscapeSheets) {
    Layout l;
    l.name = "Hof";
    auto empty = Substructure{}.svg_on_paper(l, Paper{});
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty->rfind("%PDF-", 0), 0u);
    std::string info = poppler("pdfinfo", *empty);
    EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
    // A4 in points with the long side first, which shows that the sheet is landscape.
    EXPECT_NE(info.find("Page size: 841.89 x 595.276 pts"), std::string::npos) << info;
    std::string fonts = poppler("pdffonts", *empty);
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << "the label's font is embedded: " << fonts;

    Substructure s;
    s.frames.push_back(frame("F1", 514, 156));
    auto four = s.svg_on_paper(l, Paper{});
    ASSERT_TRUE(four.ok()) << four.error();
    EXPECT_NE(poppler("pdfinfo", *four).find("Pages: 4\n"), std::string::npos);
    Substructure far;
    far.frames.push_back(frame("F1", 1e7, 100));
    // The limit on the number of pages reaches the PDF as well, as an error and not as a truncated
    // document.
    EXPECT_FALSE(far.svg_on_paper(l, Paper{}).ok());
}

// The words of a PDF as `pdftotext -bbox` finds them, page by page: each
// word's text and box in points.
struct Word {
    std::string text;
    // In the order xMin, yMin, xMax, yMax, as the regular expression in words_of captures them.
    std::array<double, 4> box;
};
// What `command` prints for the PDF given as its last argument, through a
// file of this process alone: ctest runs the other tests beside it.
std::string run_on(const std::string &command, const std::string &pdf) {
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      ("cutting_plan_words_" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary) << pdf;
    std::string out;
    if (FILE *p = ::popen((command + " '" + path.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    std::filesystem::remove(path);
    return out;
}

std::vector<std::vector<Word>> words_of(const std::string &pdf) {
    // The file's name comes as $0; "-" writes the words to the output.
    const std::string xml = run_on("sh -c 'pdftotext -bbox \"$0\" -'", pdf);
    std::vector<std::vector<Word>> pages;
    const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::istringstream in(xml);
    for (std::string line; std::getline(in, line);) {
        // A page gets its entry before its words are read, so a page without words still counts
        // and page indexes stay aligned. Word lines ahead of the first page are skipped, since
        // there would be no entry to add them to.
        if (line.find("<page ") != std::string::npos)
            pages.emplace_back();
        std::smatch m;
        if (!pages.empty() && std::regex_search(line, m, word))
            pages.back().push_back(
                {m[5], {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
    }
    return pages;
}

// Two routes lead to a PDF: converting the finished SVG pages, and svg_on_paper directly. The
// first serves as the reference, and the second must place the same words in the same spots on the
// same pages.
TEST(CuttingPlanPages, PdfLabelsAsTheSvgPagesPlaceThem) {
    Layout l;
    l.name = "Hof & Halle";
    Substructure s;
    for (const char *name : {"R1", "A&B", "R3"}) {
        RoadbedPiece p = piece(name, 500, 70);
        s.roadbed.push_back(std::move(p));
    }
    s.roadbed[0].next = "A&B";
    s.roadbed[1].with = {"R1", "R3"};
    // The risers sit at both ends and in the middle of R1. The middle one lands at plan x = 265,
    // beside the second column's left edge at 267, so its label lies where two pages overlap.
    for (double at : {0.0, 250.0, 490.0})
        s.risers.push_back({"S" + std::to_string(s.risers.size() + 1), "R1", {at, 0}, 0, 88, 0});
    s.risers.push_back({"S9", "R3", {400, 0}, 30, 120, 0});
    s.frames.push_back(frame("F1", 300, 100));
    auto pages = s.paper_pages(l, Paper{});
    ASSERT_TRUE(pages.ok()) << pages.error();
    auto plain = print::pdf_from_svgs(*pages);
    auto pdf = s.svg_on_paper(l, Paper{});
    ASSERT_TRUE(plain.ok() && pdf.ok());
    const auto want = words_of(*plain), got = words_of(*pdf);
    // Without this, two unreadable PDFs would both give empty lists and compare as equal.
    ASSERT_GT(want.size(), 2u);
    ASSERT_EQ(got.size(), want.size());
    std::size_t words = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // j.
        ASSERT_EQ(got[i].size(), want[i].size()) << "page " << i;
        for (std::size_t j = 0; j < want[i].size(); ++j) {
            EXPECT_EQ(got[i][j].text, want[i][j].text) << "page " << i;
            // The tolerance is in points; 0.02 is about 0.007 mm on paper.
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(got[i][j].box[k], want[i][j].box[k], 0.02)
                    << "page " << i << " " << want[i][j].text;
        }
        words += want[i].size();
    }
    EXPECT_GT(words, 40u);
    EXPECT_NE(run_on("pdffonts", *pdf).find(" yes "), std::string::npos);
}

TEST(SubstructureMaterialEstimate, Cases) {
    struct Case {
        double area_m2;
        std::pair<double, double> sheet;
        std::uint64_t sheets;
    } cases[] = {
        {0.5, {1250, 625}, 1},
        {1.0, {1250, 625}, 2},
        {1.0, {0, 0}, 120},
        {0, {1250, 625}, 0},
    };
    // A sheet of 1250 × 625 mm covers 0.78125 m², so 0.5 m² fits on one and 1.0 m² needs a second.
    // A sheet size of zero must still give a finite count.
    for (const Case &c : cases) {
        Layout l;
        Construction k;
        k.sheet_mm = c.sheet;
        l.settings.construction = k;
        Substructure s;
        // The piece is 100 mm wide, so the length follows from the area: 0.5 m² is 500000 mm², or
        // 5000 mm. An area of 0 leaves the roadbed empty.
        if (c.area_m2 > 0)
            s.roadbed.push_back(piece("R1", c.area_m2 * 1e6 / 100, 100));
        SubstructureMaterial m = s.material(l);
        EXPECT_DOUBLE_EQ(m.roadbed_m2, c.area_m2);
        EXPECT_EQ(m.sheets, c.sheets) << c.area_m2 << " m² on " << c.sheet.first;
    }
    Layout l;
    Substructure s;
    SubstructureFrame f = frame("F1", 1000, 500);
    f.cutouts = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}; // not deducted
    s.frames.push_back(f);
    s.risers.push_back({"S1", "R1", {0, 0}, 0, 88, 0});
    s.risers.push_back({"S2", "R1", {0, 0}, 0, 112, 0});
    SubstructureMaterial m = s.material(l);
    // The frame's 1000 × 500 mm counts towards this area although there is no roadbed piece.
    EXPECT_DOUBLE_EQ(m.roadbed_m2, 0.5);
    // Risers add up by height: 88 + 112 = 200 mm.
    EXPECT_DOUBLE_EQ(m.riser_m, 0.2);
}

} // namespace
} // namespace cv::edit
