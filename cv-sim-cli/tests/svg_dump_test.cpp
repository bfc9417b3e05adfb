// The SVG dump of an imported layout.

#include <gtest/gtest.h>

#include "program/svg_dump.hpp"

namespace cv::program {
namespace {

// Checks the text svg_dump returns for an empty layout, for a fixture holding each kind of
// element, and with labels switched on. The fixture is rebuilt for each test that uses it, so the
// tests share no state. Most checks look for exact pieces of the output, so a change in attribute
// order or number format breaks them. The helper count moves on one character after a match, so
// overlapping matches count too.
std::size_t count(const std::string &s, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(SvgDump, EmptyLayout) {
    // With nothing to measure, the view is a 100 by 100 area with a margin of 50 on each side: 100
    // + 2 * 50 = 200.
    EXPECT_EQ(svg_dump(Layout{}, {}, true),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-50.0 -50.0 200.0 200.0\" width=\"100\" "
              "height=\"100\">\n"
              "<rect x=\"-50.0\" y=\"-50.0\" width=\"200.0\" height=\"200.0\" fill=\"#fafafa\"/>\n"
              "</svg>\n");
}

// A board, an open and a closed drawing, a turnout over e1 whose node
// exists, one over a missing node, and a plain edge e2.
Layout fixture() {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {1000, 0}, {1000, 400}};
    l.boards.push_back(b);
    Drawing open, closed;
    open.points = {{10, 10}, {20, 20}};
    closed.points = {{30, 30}, {40, 30}, {40, 40}};
    closed.closed = true;
    l.drawings = {open, closed};
    l.nodes = {{"n1", {0, 0, 0}}, {"n2", {200, 0, 0}}, {"n3", {200, 100, 0}}};
    Edge e1;
    e1.id = "e1";
    e1.a = "n1";
    e1.b = "n2";
    e1.geometry = Straight{{0, 0}, {200, 0}};
    e1.length_mm = 200;
    e1.source.part_no = "24611";
    Edge e2 = e1;
    e2.id = "e2";
    e2.a = "n2";
    e2.b = "n3";
    e2.geometry = Straight{{200, 0}, {200, 100}};
    e2.length_mm = 100;
    // Holds characters that XML reserves, so the title of e2 shows whether text is escaped.
    e2.source.part_no = "<x&y>";
    l.edges = {e1, e2};
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    t.part_no = "24611";
    t.legs = {Leg{"straight", EdgeEnd{"e1", End::A}}};
    // The copy keeps the leg on e1, so apart from its id only the missing node sets it apart.
    Turnout lost = t;
    lost.id = "t2";
    lost.node = "gone";
    l.turnouts = {t, lost};
    return l;
}

TEST(SvgDump, ElementsInOrder) {
    const std::string svg = svg_dump(fixture(), {{5, 6, "obj 3 \"a\" end 1"}}, false);
    // The board spans 1000 by 400 and encloses the rest; margins of 50 make it 1100 by 500, shown
    // at half size.
    EXPECT_NE(svg.find("viewBox=\"-50.0 -50.0 1100.0 500.0\" width=\"550\" height=\"250\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<polygon points=\"0.0,0.0 1000.0,0.0 1000.0,400.0\" fill=\"#f3e6cc\""), std::string::npos);
    EXPECT_NE(svg.find("<polyline points=\"10.0,10.0 20.0,20.0\" fill=\"#e4e4e4\""), std::string::npos);
    EXPECT_NE(svg.find("<polygon points=\"30.0,30.0 40.0,30.0 40.0,40.0\" fill=\"#e4e4e4\""), std::string::npos);
    EXPECT_NE(svg.find("<polyline points=\"0.0,0.0 200.0,0.0\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"6\" "
                       "stroke-linecap=\"butt\"><title>e1 (24611, 200.0 mm)</title></polyline>\n"),
              std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#34495e\" stroke-width=\"6\" stroke-linecap=\"butt\"><title>e2 (&lt;x&amp;y&gt;, "
                       "100.0 mm)</title>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(count(svg, "r=\"4\" fill=\"#27ae60\""), 3u);
    // One circle for two turnouts: t2 has no node to give it a position.
    EXPECT_EQ(count(svg, "r=\"10\""), 1u);
    EXPECT_NE(svg.find("<title>t1 24611</title>"), std::string::npos);
    // Ending the match with the closing svg tag proves that the mark is drawn last.
    EXPECT_NE(svg.find("<circle cx=\"5.0\" cy=\"6.0\" r=\"14\" fill=\"none\" stroke=\"#e67e22\" stroke-width=\"4\">"
                       "<title>obj 3 &quot;a&quot; end 1</title></circle>\n</svg>\n"),
              std::string::npos);
    EXPECT_EQ(count(svg, "<text"), 0u);
    // Boards, drawings, edges, nodes, turnouts, marks.
    EXPECT_LT(svg.find("#f3e6cc"), svg.find("#e4e4e4"));
    EXPECT_LT(svg.find("#e4e4e4"), svg.find("<title>e1"));
    EXPECT_LT(svg.find("<title>e2"), svg.find("<title>n1"));
    EXPECT_LT(svg.find("<title>n3"), svg.find("<title>t1"));
}

TEST(SvgDump, Labels) {
    const std::string svg = svg_dump(fixture(), {}, true);
    EXPECT_EQ(count(svg, "<text"), 3u); // two edges, the turnout whose node exists
    // The middle of e1 is (100, 0), and the label sits 8 above it.
    EXPECT_NE(svg.find("<text x=\"100.0\" y=\"-8.0\" font-size=\"14\" fill=\"#555\">24611</text>"), std::string::npos);
    EXPECT_NE(svg.find("<text x=\"12.0\" y=\"24.0\" font-size=\"16\" fill=\"#c0392b\">t1</text>"), std::string::npos);
}

} // namespace
} // namespace cv::program
