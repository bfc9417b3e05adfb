/*
 * Draws layouts as SVG text and looks for exact fragments in the result, so number formats,
 * colours and the order of attributes are part of what is tested. Small tests cover the extent,
 * path data, escaping and part labels on their own. Others switch options on and off to see which
 * marks appear. The last two compare drawings cut down to a window with full ones, and one
 * prepared drawing used for several windows with drawings made afresh for each.
 */
#include "cv/edit/plan_svg.hpp"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "print/plan_draw.hpp"
#include "cv/testing/track.hpp"
#include "print_fixtures.hpp"

namespace cv {
namespace {

using test::count;

using edit::PlanSvgOptions;

// Makes an edge without adding it to a layout or creating nodes. The index tells pieces apart; the
// flexible track in these tests has index 0 and is grouped by its id instead.
Edge piece(std::string id, std::string a, std::string b, Vec2 from, Vec2 to, std::size_t index, std::string part) {
    Edge e = test::straight(std::move(id), std::move(a), std::move(b), from, to);
    e.source.index = index;
    e.source.part_no = std::move(part);
    return e;
}

// A gap 50 mm along `gap_edge`, one on an edge the plan lacks, and a point
// sensor 25 mm along "e1".
void add_marks(Layout &l, const std::string &gap_edge) {
    l.gaps.push_back(Gap{"g1", gap_edge, 50, Rail::both});
    l.gaps.push_back(Gap{"g2", "gone", 50, Rail::both});
    PointSensor p;
    p.edge = "e1";
    p.offset_mm = 25;
    l.point_sensors = {p};
}

TEST(PlanSvg, EmptyLayoutIsAWhiteSquareAroundTheDefaultExtent) {
    // An empty plan counts as 100 by 100 from the origin. With 30 added on each side the window
    // runs from -30 over 160, and the paper size is the same number in mm.
    EXPECT_EQ(edit::plan_svg(Layout{}, PlanSvgOptions{}),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160.00mm\" height=\"160.00mm\" "
              "viewBox=\"-30.00 -30.00 160.00 160.00\">\n"
              "<rect x=\"-30.00\" y=\"-30.00\" width=\"160.00\" height=\"160.00\" fill=\"#ffffff\"/>\n"
              "</svg>\n");
}

TEST(PlanSvg, ExtentCoversTrackBoardsAndDrawingsAndIgnoresNaN) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {10, 20}, {110, 20});
    l.boards.push_back(Board{});
    l.boards.back().outline = {{-5, 0}, {50, std::nan("")}, {50, 300}};
    l.drawings.push_back(Drawing{});
    l.drawings.back().points = {{200, -40}};
    // The board gives the lowest x, -5, and the highest y, 300; the drawing gives the highest x,
    // 200, and the lowest y, -40. The track lies inside these, and the NaN coordinate must not
    // spoil the minimum or maximum.
    EXPECT_EQ(edit::plan_extent(l), (edit::PlanExtent{-5, -40, 200, 300}));
}

TEST(PlanSvg, PathDataAndEscaping) {
    EXPECT_EQ(edit::svg_path_data({}), "");
    // 2.005 becomes 2.00 because the nearest double is slightly below it. Each point ends with a
    // space, the last one too.
    EXPECT_EQ(edit::svg_path_data({{1, 2.005}, {-3.5, 0}}), "M1.00,2.00 L-3.50,0.00 ");
    // Numbers as "{:.2f}" writes them, ties and extremes included.
    for (double v : {1.115, 0.125, -0.001, 1e-300, 123456789.995, 1e300, -2.675, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(edit::svg_path_data({{v, -v}}), fmt::format("M{:.2f},{:.2f} ", v, -v)) << v;
    // XML 1.0 forbids the control character, so U+FFFD takes its place. Double quotes stay as they
    // are, which suits element text but not an attribute value in double quotes.
    EXPECT_EQ(edit::xml_escape("a&b<c>\"d\x01"), "a&amp;b&lt;c&gt;\"d\xEF\xBF\xBD");
}

TEST(PlanSvg, WindowGivenWithOtherPhysicalSizeStaysTheViewBox) {
    PlanSvgOptions o;
    // The window is twice as wide as high and the page is upright. The viewBox must keep the
    // window's numbers and not be stretched to the page's shape.
    o.viewport = edit::PlanRect{0, 0, 400, 200};
    o.width_mm = 190;
    o.height_mm = 269;
    const std::string s = edit::plan_svg(Layout{}, o);
    EXPECT_NE(s.find("width=\"190.00mm\" height=\"269.00mm\" viewBox=\"0.00 0.00 400.00 200.00\""), std::string::npos)
        << s;
}

TEST(PlanSvg, PartLabelsGroupPiecesAndFlexTrack) {
    Layout l;
    // Spaces around a part number are trimmed for the label, and a part number of spaces alone
    // gives no label.
    l.edges.push_back(piece("t2", "a", "b", {0, 0}, {100, 0}, 2, "  24188 "));
    l.edges.push_back(piece("t1", "c", "d", {0, 100}, {50, 100}, 1, "   "));
    // One flexible track of two edges: the longer one carries the label.
    l.edges.push_back(piece("f1.1", "e", "f", {0, 200}, {100, 200}, 0, "flex"));
    l.edges.push_back(piece("f1.2", "f", "g", {100, 200}, {400, 200}, 0, "flex"));
    l.edges.push_back(piece("f2.1", "h", "i", {0, 300}, {10.4, 300}, 0, "flex"));
    l.edges.back().source.leg = "left";

    const auto labels = edit::part_labels(l);
    ASSERT_EQ(labels.size(), 3u);
    // Keys in byte order: "2", then "flex:f1", "flex:f2"; the blank part number has none.
    EXPECT_EQ(labels[0].text, "24188");
    EXPECT_EQ(labels[0].edges, std::vector<std::string>{"t2"});
    EXPECT_EQ(labels[0].position, (Vec2{50, 0}));
    // The text gives the whole flexible track, 100 + 300 = 400 mm. Position and length_mm belong
    // to the longer edge alone: its middle at x = 250 and its 300 mm.
    EXPECT_EQ(labels[1].text, "400 mm");
    EXPECT_EQ(labels[1].edges, (std::vector<std::string>{"f1.1", "f1.2"}));
    EXPECT_EQ(labels[1].position, (Vec2{250, 200}));
    EXPECT_DOUBLE_EQ(labels[1].length_mm, 300);
    // A leg name goes before the length, and 10.4 mm is rounded to 10.
    EXPECT_EQ(labels[2].text, "left · 10 mm");

    // The label stands 18 mm to the left of the track, escaped.
    l.edges[0].source.part_no = "A&B<\"C\">";
    PlanSvgOptions o;
    o.part_labels = true;
    const std::string s = edit::plan_svg(l, o);
    EXPECT_NE(s.find("<text x=\"50.0\" y=\"18.0\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"14\" "
                     "text-anchor=\"middle\" fill=\"#333333\">A&amp;B&lt;\"C\"&gt;</text>\n"),
              std::string::npos)
        << s;
}

TEST(PlanSvg, BandsDetailAndTunnels) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {30, 0});
    l.edges.back().tunnel = true;
    PlanSvgOptions o;
    o.open_ends = false;
    std::string s = edit::plan_svg(l, o);
    // A straight is drawn from its ends only.
    EXPECT_NE(s.find("<path d=\"M0.00,0.00 L30.00,0.00 \" fill=\"none\" stroke=\"#34495e\" stroke-width=\"8\" "
                     "stroke-linecap=\"butt\" stroke-dasharray=\"8 6\"/>\n"),
              std::string::npos)
        << s;

    o.detailed = true;
    s = edit::plan_svg(l, o);
    // Sleepers at 4.5, 13.5 and 22.5 mm; the roadbed dashed, rails and centre line not.
    EXPECT_EQ(count(s, "stroke=\"#8a7a6a\""), 3u);
    // Sleepers are 9 mm apart and begin half a step in. The next would be at 31.5 mm, past the end
    // of the 30 mm track.
    EXPECT_NE(s.find("<line x1=\"4.50\" y1=\"13.00\" x2=\"4.50\" y2=\"-13.00\""), std::string::npos) << s;
    EXPECT_NE(s.find("M0.00,-20.00 L30.00,-20.00 \" fill=\"none\" stroke=\"#999999\" stroke-width=\"0.3\" "
                     "stroke-dasharray=\"8 6\"/>"),
              std::string::npos)
        << s;
    // The two dashed lines are the edges of the roadbed, 20 mm to either side.
    EXPECT_EQ(count(s, "stroke-dasharray=\"8 6\""), 2u);
    // Matching "/>" straight after the width shows that the two rails carry no dash pattern.
    EXPECT_EQ(count(s, "stroke-width=\"0.8\"/>"), 2u);
    EXPECT_NE(s.find("stroke=\"#c0392b\" stroke-width=\"0.25\" stroke-dasharray=\"4 2\"/>"), std::string::npos);
}

TEST(PlanSvg, MarksNodesGapsAndSensors) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {100, 0});
    // The label rounds heights to whole millimetres, so 41.6 reads as z 42.
    l.nodes[0].pos.z = 41.6;
    l.track_ends = {{"a", false}, {"b", true}}; // a buffer stop is no open end
    add_marks(l, "e1");
    PlanSvgOptions o;
    o.node_labels = true;
    const std::string s = edit::plan_svg(l, o);
    EXPECT_EQ(count(s, "<circle cx=\"0.00\" cy=\"0.00\" r=\"9\" fill=\"none\" stroke=\"#2563eb\""), 1u);
    EXPECT_EQ(count(s, "stroke=\"#2563eb\""), 1u);
    EXPECT_NE(s.find(">0.0, 0.0 · z 42</text>"), std::string::npos) << s;
    // The gap is a line across the track 50 mm along it, reaching 18 mm to both sides.
    EXPECT_NE(s.find("<line x1=\"50.00\" y1=\"18.00\" x2=\"50.00\" y2=\"-18.00\" stroke=\"#e65a14\""),
              std::string::npos)
        << s;
    // The gap on the unknown edge "gone" is left out without failing the drawing.
    EXPECT_EQ(count(s, "#e65a14"), 1u);
    EXPECT_NE(s.find("<circle cx=\"25.00\" cy=\"0.00\" r=\"5\" fill=\"#783ca0\"/>"), std::string::npos);

    o.open_ends = o.node_labels = o.gaps_and_sensors = false;
    // Extra markup goes in unescaped, as the last thing before the closing tag.
    o.extra = "<g/>\n";
    const std::string bare = edit::plan_svg(l, o);
    EXPECT_EQ(bare.find("<circle"), std::string::npos);
    EXPECT_NE(bare.find("<g/>\n</svg>\n"), std::string::npos);
}

TEST(PlanSvg, ASheetsDrawingLeavesOutWhatLiesFarFromItsWindow) {
    Layout l;
    test::add_straight(l, "near", "a", "b", {0, 0}, {100, 0});
    test::add_straight(l, "far", "c", "d", {5000, 0}, {5100, 0});
    // Both ends lie about 4000 mm away while the line passes through the window. Leaving out track
    // by its end points alone would lose it.
    test::add_straight(l, "across", "e", "f", {-4000, 50}, {4000, 50}); // no end on the window
    l.edges[0].source = {1, "near-part", std::nullopt, ""};
    l.edges[1].source = {2, "far-part", std::nullopt, ""};
    l.track_ends = {{"a", false}, {"d", false}};
    PlanSvgOptions o;
    o.part_labels = true;
    o.viewport = edit::PlanRect{-50, -50, 150, 100};
    const std::string all = edit::plan_svg(l, o);
    const std::string culled = edit::print::plan_svg_culled(l, o, o.viewport);
    EXPECT_NE(all.find("M5000.00,0.00"), std::string::npos);
    EXPECT_NE(all.find("far-part"), std::string::npos);
    EXPECT_EQ(culled.find("M5000.00,0.00"), std::string::npos);
    EXPECT_EQ(culled.find("far-part"), std::string::npos);
    // Only the open end at "a" is near the window; the one at "d", x = 5100, is left out with its
    // track.
    EXPECT_EQ(count(culled, "r=\"9\""), 1u);
    EXPECT_NE(culled.find("M0.00,0.00"), std::string::npos);
    EXPECT_NE(culled.find("M-4000.00,50.00"), std::string::npos);
    EXPECT_NE(culled.find("near-part"), std::string::npos);
}

// A grid's pages draw from one drawing of the plan: each page's text is the
// one a drawing made for that page alone gives. A node id held twice marks
// its open end at the first node, as the lookup by id finds it.
TEST(PlanSvg, OneDrawingServesEveryWindowAlike) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {100, 0});
    test::add_straight(l, "e2", "c", "d", {3000, 0}, {3100, 0});
    // A second node "a", far from the track. The third window below surrounds it, so a mark
    // wrongly placed there would show.
    l.nodes.push_back(Node{"a", {-700, -700, 0}});
    l.edges[0].source = {1, "p1", std::nullopt, ""};
    l.edges[1].source = {2, "p2", std::nullopt, ""};
    l.track_ends = {{"a", false}, {"d", false}, {"a", false}};
    // The gap goes on e2 at x = 3050 and the sensor on e1 at x = 25, so the first window shows the
    // sensor without the gap.
    add_marks(l, "e2");
    PlanSvgOptions o;
    o.part_labels = true;
    const edit::print::PlanDrawing drawing(l, o, true);
    for (const edit::PlanRect &window : {edit::PlanRect{-50, -50, 150, 100}, edit::PlanRect{2900, -50, 3200, 100},
                                         edit::PlanRect{-900, -900, -500, -500}}) {
        // The window is passed twice: as the viewport it sets the viewBox, as the argument it
        // decides what is left out.
        PlanSvgOptions page = o;
        page.viewport = window;
        const std::string text = drawing.svg(page, window);
        EXPECT_EQ(text, edit::print::plan_svg_culled(l, page, window)) << window.x0;
        EXPECT_EQ(count(text, "cx=\"-700.00\""), 0u) << "the second node of an id is never looked up";
    }
    PlanSvgOptions page = o;
    page.viewport = edit::PlanRect{-50, -50, 150, 100};
    const std::string first = drawing.svg(page, page.viewport);
    EXPECT_EQ(count(first, "<circle cx=\"0.00\" cy=\"0.00\" r=\"9\""), 2u) << "listed twice, drawn twice";
    EXPECT_EQ(first.find("#e65a14"), std::string::npos);
    EXPECT_NE(first.find("<circle cx=\"25.00\" cy=\"0.00\" r=\"5\""), std::string::npos);
    // Without a window nothing is left out, and the text equals that of the plain drawing.
    EXPECT_EQ(drawing.svg(o, std::nullopt), edit::plan_svg(l, o));
}

} // namespace
} // namespace cv
