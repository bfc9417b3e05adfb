/*
 * Opens small layouts in an App, runs single painters over them and checks how many shapes and
 * which texts land on a named layer, often by colour. A test mostly goes one way: build a Layout,
 * open it, set the App's switches, paint at a chosen zoom, read the PaintCounts. Steps within a
 * test share one App, so a switch set early still holds in the later checks. Two tests build their
 * own Painter instead, as they need the vertices themselves and not only the counts.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run/run.hpp"
#include "cv/edit/command.hpp"
#include "harness/paint_frame.hpp"
#include "cv/i18n/language.hpp"
#include "paint_fixture.hpp"
#include "plan_fixture.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/widgets/style.hpp"
#include "ui/canvas/painters/track_draw.hpp"

namespace cv::gui {
namespace {

using namespace test::plans;
using ui::rgba;

class PlanMarks : public test::PaintTest {};

// One straight 100 mm long rising by `rise` mm.
Layout ramp(double rise) {
    // Over 100 mm the rise in millimetres is also the grade in percent: ramp(2.5) climbs 2.5 mm
    // and is labelled "2.5 %".
    Layout l;
    add_node(l, "n0", {0, 0});
    add_node(l, "n1", {100, 0});
    // n1 is the edge's B end, so its height and the edge's height_b below must stay the same
    // number, or node and track would disagree about the climb.
    l.nodes[1].pos.z = rise;
    l.edges.push_back(straight("r", "n0", "n1", {0, 0}, {100, 0}));
    l.edges[0].height_b = rise;
    return l;
}

TEST_F(PlanMarks, GradePlacesAreRingedWhileTheGradeToolShowsARun) {
    App &a = open(ramp(10));
    // Adds up the shapes of all layers, so the count holds whatever layer the rings go to, but
    // anything else profile_canvas_marks might draw would count as a ring too.
    auto rings = [&] {
        const ui::PaintCounts c =
            paint(1, {-50, -150}, [&](ui::Painter &p) { profile_canvas_marks(a, p); });
        std::size_t n = 0;
        for (const auto &[layer, colours] : c.layers)
            n += c.total(layer).shapes;
        return n;
    };
    a.tool = Tool::Grade;
    EXPECT_EQ(rings(), 0u) << "no run chosen";
    a.grade_view.edge = "r";
    a.grade_view.from = "n0";
    EXPECT_EQ(rings(), 1u);
    a.grade_view.to = "n1";
    EXPECT_EQ(rings(), 2u);
    // An id that names no node loses its own ring only; the one at n0 stays.
    a.grade_view.to = "gone";
    EXPECT_EQ(rings(), 1u);
    // The chosen run is still set here, so it is run mode alone that takes the rings away.
    a.run_mode = true;
    EXPECT_EQ(rings(), 0u);
}

TEST_F(PlanMarks, GradeLabelsByLimit) {
    const ImU32 ok = rgba(22, 150, 80), warn = rgba(215, 140, 0), over = rgba(210, 50, 45);
    // The rises stand in pairs on either side of a limit: 0.09 and 0.1 for having a label at all,
    // 2.5 and 2.6 for the warning colour, 4.0 and 4.1 for the last colour. The upper limits belong
    // to the milder side, so 4.0 is still a warning.
    struct Case {
        double rise;
        std::optional<ImU32> colour;
        std::string text;
    } cases[] = {
        {0.09, std::nullopt, ""}, {0.1, ok, "0.1 %"},   {2.5, ok, "2.5 %"},
        {2.6, warn, "2.6 %"},     {4.0, warn, "4.0 %"}, {4.1, over, "4.1 %"},
    };
    for (const Case &c : cases) {
        App &a = open(ramp(c.rise));
        a.tool = Tool::Grade;
        // At zoom 0.05 the whole run is only 5 points long on screen, and its label is still
        // expected: unlike the heights, grade labels are not dropped at small zooms.
        auto counts = paint(0.05f, {-50, -50}, [&](ui::Painter &p) {
            track_draw::draw_heights_and_grades(a, p, kCanvas);
        });
        auto texts = counts.texts_of("labels");
        if (!c.colour) {
            EXPECT_TRUE(texts.empty()) << c.rise;
            // A case without a colour has nothing to compare below, where the optional is
            // dereferenced.
            continue;
        }
        EXPECT_EQ(texts, std::vector<std::string>{c.text}) << c.rise;
        EXPECT_EQ(counts.of("labels", *c.colour).shapes, 1u) << c.rise;
    }
    // Switched only after the cases above, whose texts are written with a decimal point; German
    // puts a comma there.
    i18n::set_language(i18n::Language::De);
    App &a = open(ramp(2.5));
    a.tool = Tool::Grade;
    auto de = paint(1, {-50, -50},
                    [&](ui::Painter &p) { track_draw::draw_heights_and_grades(a, p, kCanvas); });
    EXPECT_EQ(de.texts_of("labels"), std::vector<std::string>{"2,5 %"});
}

TEST_F(PlanMarks, HeightsNeedTheOptionAndZoom) {
    App &a = open(ramp(0)); // flat: no grade label either
    a.tool = Tool::Grade;
    auto draw = [&](float zoom) {
        return paint(zoom, {-50, -50},
                     [&](ui::Painter &p) { track_draw::draw_heights_and_grades(a, p, kCanvas); })
            .texts_of("labels");
    };
    // The Grade tool alone does not bring the heights; show_heights has to be on as well.
    EXPECT_TRUE(draw(1).empty());
    a.show_heights = true;
    // The limit lies between these two zooms. A flat run gives no grade label, so the two "0" are
    // the heights of its two nodes.
    EXPECT_TRUE(draw(0.12f).empty());
    EXPECT_EQ(draw(0.13f), (std::vector<std::string>{"0", "0"}));
}

TEST_F(PlanMarks, EndMarks) {
    Layout l = pieces_layout();
    // "lonely" is listed as a track end, but no piece reaches its node. It must add nothing to the
    // three open-end shapes counted below.
    l.track_ends = {{"n0", true}, {"n5", false}, {"lonely", false}};
    add_node(l, "lonely", {900, 900});
    Turnout t;
    t.id = "t";
    t.node = "n2";
    l.turnouts.push_back(t);
    // The layout holds copies, so t can be changed and pushed again. This second turnout has its
    // toe on track and therefore gets no ring.
    t.id = "toed";
    t.node = "n3";
    t.toe = EdgeEnd{"t1", End::B};
    l.turnouts.push_back(t);
    App &a = open(l);
    const ImU32 open_end = rgba(37, 99, 235), buffer = rgba(90, 90, 90);
    auto counts =
        paint(1, {-50, -150}, [&](ui::Painter &p) { track_draw::draw_end_marks(a, p, kCanvas); });
    EXPECT_EQ(counts.of("end-marks", buffer).shapes, 1u);
    // n5: ring and tick; the turnout without a toe: a ring.
    EXPECT_EQ(counts.of("end-marks", open_end).shapes, 3u);
    // A second turnout toe to toe with it: joined track, no open end.
    Layout toe_to_toe = l;
    // t still carries the toe of "toed" at this point. It has to be cleared, since two turnouts
    // count as joined toe to toe here when both stand on n2 without one.
    t.id = "t2";
    t.node = "n2";
    t.toe.reset();
    toe_to_toe.turnouts.push_back(t);
    App &joined = open(toe_to_toe);
    counts = paint(1, {-50, -150},
                   [&](ui::Painter &p) { track_draw::draw_end_marks(joined, p, kCanvas); });
    // Both turnouts on n2 lose their ring, so of the three shapes only the ring and the tick at n5
    // are left.
    EXPECT_EQ(counts.of("end-marks", open_end).shapes, 2u);
    App &b = open(l);
    // Hidden track takes its marks along.
    b.view_filters.hidden_track_only = true;
    counts =
        paint(1, {-50, -150}, [&](ui::Painter &p) { track_draw::draw_end_marks(b, p, kCanvas); });
    EXPECT_EQ(counts.total("end-marks").shapes, 0u);
}

// Loose straights of 100 mm in rows of 50, 20 mm apart, each end an open
// end but every seventh a buffer stop: piece "L<k>" on nodes "L<k>a" and
// "L<k>b". Two thousand of them make the end marks' list split its vertices
// across several offsets.
Layout loose_pieces(int count) {
    Layout l;
    l.name = "loose";
    for (int k = 0; k < count; ++k) {
        // The division of k by 50 is meant to drop the remainder and give the row. Piece 130 is in
        // column 30 of row 2, so it starts at (3600, 120).
        const double x = (k % 50) * 120.0, y = (k / 50) * 60.0;
        const std::string id = "L" + std::to_string(k);
        add_node(l, id + "a", {x, y});
        add_node(l, id + "b", {x + 100, y});
        // The edge is named after its piece with ".1" added; the moves and the delete in the test
        // below rely on that form, as in "L1000.1".
        l.edges.push_back(straight(id + ".1", id + "a", id + "b", {x, y}, {x + 100, y},
                                   static_cast<std::size_t>(k)));
        // Only the "a" end of every seventh piece is a buffer stop: 286 of the 4000 ends for 2000
        // pieces. The sort below compares the ids as text, so "L10a" comes before "L1a" and a
        // piece's number does not tell its place in the list.
        l.track_ends.push_back({id + "a", k % 7 == 0});
        l.track_ends.push_back({id + "b", false});
    }
    // In the order an edit leaves them.
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
    return l;
}

// What a painting appended, byte for byte, and what it counted.
struct Painted {
    std::vector<unsigned char> vertices;
    std::vector<ImDrawIdx> indices;
    // Where the list splits its vertices shows up here. Clip rectangle and texture of a command
    // are not kept and so not compared.
    std::vector<std::array<unsigned, 3>> commands; // vertex offset, index offset, count
    ui::PaintCounts counts;
};

// After every step the same state is painted twice, once with a cache that lives through the whole
// test and once without, and both must give identical lists. The cache's counters then tell
// whether marks were really copied, since painting everything afresh would pass the comparison
// too.
TEST_F(PlanMarks, EndMarksCopiedFromTheLastPaintingAreTheFreshOnes) {
    App &a = open(loose_pieces(2000));
    track_draw::EndMarkCache cache;
    view::Mapping view{{-100, -100}, 0.25f, {0, 0}};
    const ScreenRect region{-1200, -800, 3600, 2400};
    // One frame throughout, as the editor's: its lists share its data.
    test::PaintFrame frame;
    // Stands in for the fixture's paint, because the cache has to be passed in and the raw buffers
    // read out. A new list for each call starts both paintings at vertex 0, without which offsets
    // and indices could not be compared.
    auto paint = [&](track_draw::EndMarkCache *with) {
        // Brings the drawn plan up to the layout that a step has just changed; the filters are
        // worked out after it, on the new plan.
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        ImDrawList list(ImGui::GetDrawListSharedData());
        // A list made by hand has no draw command yet; the reset gives it the first one.
        list._ResetForNewFrame();
        // Must come after the reset, which sets the flags anew. They decide on smoothed edges and
        // on whether the list may start a new vertex offset when 16-bit indices run out.
        list.Flags = frame.list().Flags;
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        Painted out;
        ui::Painter p(list, view, &out.counts);
        track_draw::draw_end_marks(a, p, region, with);
        // The raw bytes take in position, texture coordinate and colour exactly, so a copied mark
        // that is off by a rounding error already fails.
        const auto *bytes = reinterpret_cast<const unsigned char *>(list.VtxBuffer.Data);
        out.vertices.assign(bytes, bytes + list.VtxBuffer.size_in_bytes());
        out.indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
        for (const ImDrawCmd &c : list.CmdBuffer)
            out.commands.push_back({c.VtxOffset, c.IdxOffset, c.ElemCount});
        return out;
    };
    auto move = [&](const std::string &edge, double dx, double dy) {
        edit::Move m;
        m.edges = {edge};
        m.dx = dx;
        m.dy = dy;
        m.strand = false;
        // ASSERT_TRUE leaves only this lambda when it fails: a refused move is reported, and the
        // remaining steps still run.
        ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        bool all_painted; // else only the ends that moved
    };
    // The order matters, as a step is measured against what the one before left in the cache. The
    // first undo takes back the move of L830.1, while L1000.1 stays moved. Theme, pan and zoom
    // change the colour or screen position of every vertex, so nothing can be copied. The last
    // step changes nothing and shows that copying works again after such a full painting.
    const std::vector<Step> steps{
        {"the first painting", [] {}, true},
        {"a piece moved", [&] { move("L1000.1", 3, 0.5); }, false},
        {"a piece near the list's split moved", [&] { move("L830.1", -2, 1); }, false},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()); }, false},
        {"a piece deleted", [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"L5.1"}})).ok()); }, false},
        {"undo of the delete", [&] { ASSERT_TRUE(a.undo().ok()); }, false},
        {"the dark theme", [&] { a.appearance = Appearance::Dark; }, true},
        {"a pan", [&] { view.pan.x += 7.5; }, true},
        {"a zoom", [&] { view.zoom = 0.5f; }, true},
        {"the same again", [] {}, false},
    };
    for (const Step &step : steps) {
        step.change();
        // The painting with the cache comes first, so it meets the change with the cache as the
        // previous step left it. The fresh one gets no cache and leaves the counters as they are.
        const Painted kept = paint(&cache), fresh = paint(nullptr);
        // One vertex offset reaches 65536 vertices with 16-bit indices. With fewer, the list would
        // never split and the comparison of the commands would prove little.
        ASSERT_GT(fresh.vertices.size(), 0x10000 * sizeof(ImDrawVert)) << "the vertices span two offsets";
        EXPECT_EQ(kept.vertices, fresh.vertices) << step.what;
        EXPECT_EQ(kept.indices, fresh.indices) << step.what;
        EXPECT_EQ(kept.commands, fresh.commands) << step.what;
        EXPECT_EQ(kept.counts.layers, fresh.counts.layers) << step.what;
        // A moved piece has two ends, so a handful of the 4000 may be painted again. The margin up
        // to 10 leaves room for neighbours without letting a full painting through.
        if (step.all_painted)
            EXPECT_EQ(cache.reused, 0u) << step.what;
        else
            EXPECT_LT(cache.painted, 10u) << step.what;
    }
}

TEST_F(PlanMarks, ProblemMarkers) {
    App &a = open(pieces_layout());
    auto issue = [](std::string check, Severity s, std::optional<Vec3> at) {
        // The text is put together before the next line moves `check` away; the other way round it
        // would read only "problem ".
        Issue i = Issue::make(s, "x", "problem " + check);
        i.check = std::move(check);
        i.at = at;
        return i;
    };
    // Of the six, "mapping" and the graph warning at x = 100 give the two warning markers and the
    // contradiction at x = 200 the one error marker. The hint adds to neither colour, and the
    // contradiction without a place cannot be marked.
    a.issues = {issue("open_ends", Severity::warning, Vec3{}),
                issue("mapping", Severity::warning, Vec3{}),
                issue("graph", Severity::hint, Vec3{}),
                issue("graph", Severity::contradiction, std::nullopt),
                issue("graph", Severity::warning, Vec3{100, 0, 0}),
                issue("graph", Severity::contradiction, Vec3{200, 0, 0})};
    const ImU32 warn = rgba(0xd7, 0x8c, 0x00), err = rgba(0xd2, 0x32, 0x2d);
    auto draw = [&](float zoom) {
        return paint(zoom, {0, -100},
                     [&](ui::Painter &p) { paint_problem_markers(a, p, kCanvas); });
    };
    // The control's findings are marked as the problems list lists them,
    // in either view; open ends have marks of their own.
    auto c = draw(1);
    EXPECT_EQ(c.of("problems", warn).shapes, 2u);
    EXPECT_EQ(c.of("problems", err).shapes, 1u);
    a.developer = true;
    EXPECT_EQ(draw(1).of("problems", warn).shapes, 2u);
    // Zoomed out this far the markers go, unless the problems list is open, as the next check
    // shows.
    EXPECT_EQ(draw(0.2f).total("problems").shapes, 0u);
    a.problems_open = true;
    EXPECT_EQ(draw(0.2f).of("problems", err).shapes, 1u);
    // The pointer on the marker of the error at (200, 0): its text.
    a.pointer = Vec2{200 + 9, -9};
    // The pointer is in plan millimetres, so 9 to the right and 9 up are 9 points only at zoom 1.
    // The marker at x = 100 is too far off to add its text.
    EXPECT_EQ(draw(1).texts_of("problems"), std::vector<std::string>{"problem graph"});
    // problems_open is still true, so run mode has to win over it.
    a.run_mode = true;
    EXPECT_EQ(draw(1).total("problems").shapes, 0u);
}

TEST_F(PlanMarks, BoardsAndDrawings) {
    Layout l;
    l.boards.push_back(Board::rectangle("a", 300, 200));
    l.boards.push_back(Board::rectangle("b", 100, 100));
    l.boards.push_back(Board::rectangle("line", 10, 10));
    // Cut down to two corners the outline encloses no area.
    l.boards.back().outline.resize(2);
    l.boards[1].layer = "off";
    l.layers.push_back({"off", "", true, false});
    Drawing two;
    two.points = {{0, 0}, {100, 0}};
    two.closed = true;
    two.fill = std::array<std::uint8_t, 3>{200, 100, 0};
    two.name = "exactly forty";
    // Copied after all is set, so the area is closed and filled like the first drawing and differs
    // only in points and name.
    Drawing area = two;
    area.points = {{0, 0}, {200, 0}, {200, 100}};
    area.name = "area";
    l.drawings = {two, area};
    App &a = open(l);
    const ImU32 fill = rgba(0xe8, 0xde, 0xca);
    auto c = paint(1, {0, 0}, [&](ui::Painter &p) { paint_boards(a, p, kCanvas); });
    EXPECT_EQ(c.of("boards", fill).shapes, 1u); // b hidden, the line has two corners
    // A board whose shape is being edited is left out by this painter. It was the only one drawn
    // before, so nothing remains.
    a.edited_shape = std::pair{Selection::Kind::Board, std::size_t{0}};
    EXPECT_EQ(paint(1, {0, 0}, [&](ui::Painter &p) { paint_boards(a, p, kCanvas); })
                  .total("boards")
                  .shapes,
              0u);

    // At zoom 0.4 the two-point drawing spans 40 points: no label.
    c = paint(0.4f, {0, 0}, [&](ui::Painter &p) { paint_drawings(a, p, kCanvas); });
    // Three quarters of the drawing's own fill: 200 and 100 become 150 and 75, and the opacity 191
    // is about 0.75 of 255.
    const ImU32 dim_fill = rgba(150, 75, 0, 191);
    EXPECT_EQ(c.of("drawings", dim_fill).shapes, 1u); // only the area is filled
    EXPECT_EQ(c.of("drawings", rgba(110, 115, 125)).shapes, 2u);
    // The area is 200 mm wide, 80 points at this zoom, and is labelled. The other comes to exactly
    // 40, so a label needs more than that.
    EXPECT_EQ(c.texts_of("drawings"), std::vector<std::string>{"area"});
}

TEST_F(PlanMarks, JointsByZoom) {
    App &a = open(pieces_layout());
    const ImU32 ink = rgba(0x28, 0x2c, 0x34), bar = rgba(0xfc, 0xfc, 0xfd);
    auto draw = [&](float zoom) {
        return paint(zoom, {-50, -150}, [&](ui::Painter &p) { paint_joints(a, p, kCanvas); });
    };
    EXPECT_EQ(draw(1).total("joints").shapes, 0u); // the option is off
    a.show_joints = true;
    // Three joints: n2, n3, n4.
    EXPECT_EQ(draw(0.4f).of("joints", ink).shapes, 3u);
    EXPECT_EQ(draw(0.4f).of("joints", bar).shapes, 0u);
    // Zoomed in, a joint takes two shapes in ink and a light bar, which makes 6 and 3 for the
    // three joints; at 0.4 it was a single ink shape.
    EXPECT_EQ(draw(0.6f).of("joints", ink).shapes, 6u);
    EXPECT_EQ(draw(0.6f).of("joints", bar).shapes, 3u);
    EXPECT_EQ(draw(0.14f).total("joints").shapes, 0u);
}

TEST_F(PlanMarks, PartNumbers) {
    Layout l = pieces_layout();
    // A short piece whose label does not fit, and three pieces on one line:
    // the first two labels take the two sides, the third has none left.
    l.edges.push_back(straight("tiny", "x0", "x1", {0, 300}, {3, 300}, 40, "24071"));
    for (std::size_t i = 0; i < 3; ++i)
        l.edges.push_back(straight("p" + std::to_string(i), "y0", "y1", {0, 250}, {200, 250},
                                   41 + i, "2418" + std::to_string(i)));
    App &a = open(l);
    a.show_part_numbers = true;
    // At zoom 2 the "tiny" piece is 6 points long, too short for its number. The three stacked
    // pieces are 400 points long, so "24182" is missing for want of a free side and not of length.
    auto c = paint(2, {-50, -50}, [&](ui::Painter &p) { paint_part_numbers(a, p, kCanvas); });
    auto texts = c.texts_of("part-numbers");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "24071"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "24180"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "24181"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "24182"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2200"), 2);   // pieces 1 and 2
    // Flex track shows its length in the place where other pieces show a part number.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "100 mm"), 2); // the two flex edges
}

TEST_F(PlanMarks, CatenaryDisappearsBelowItsZoom) {
    Layout l;
    add_node(l, "a", {0, 0});
    add_node(l, "b", {3000, 0});
    l.edges.push_back(straight("c", "a", "b", {0, 0}, {3000, 0}));
    l.edges[0].catenary = true;
    App &a = open(l);
    auto draw = [&](float zoom) {
        return paint(zoom, {-100, -100}, [&](ui::Painter &p) { paint_catenary(a, p, kCanvas); })
            .total("catenary")
            .shapes;
    };
    // The limit itself still draws. At 0.15 the wire is 450 points long, so it is the zoom and not
    // a short span that hides it just below.
    EXPECT_GT(draw(0.15f), 0u);
    EXPECT_EQ(draw(0.149f), 0u);
}

TEST_F(PlanMarks, TablesFlagTracksAwayFromTheirPosition) {
    Layout l = pieces_layout();
    Table t;
    t.id = "tt";
    t.kind = TableKind::turn;
    t.positions = {{"one", "s1", 0.0}, {"two", "s2", 180.0}};
    t.default_position = "two";
    t.outline = {{0, -50}, {200, -50}, {200, 50}, {0, 50}};
    t.bridge_width_mm = 40;
    l.tables.push_back(t);
    App &a = open(l);
    std::vector<std::uint8_t> flags;
    auto c = paint(1, {-50, -150}, [&](ui::Painter &p) { flags = paint_tables(a, p, kCanvas); });
    // One flag for each edge of the layout. The table stands at "two", so the track of "one", edge
    // 0, is flagged as turned away.
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(c.of("tables", rgba(214, 208, 196)).shapes, 1u);
    EXPECT_EQ(c.of("tables", rgba(150, 140, 125)).shapes, 2u); // outline, bridge
    // The track painter leaves the flagged edge out.
    auto track = paint(0.3f, {-50, -150},
                       [&](ui::Painter &p) { track_draw::draw_track(a, p, kCanvas, {}, flags); });
    // Four of the five edges, as the flags from paint_tables are handed on to draw_track.
    EXPECT_EQ(track.of("track", rgba(70, 78, 90)).shapes, 4u);

    // In run mode the simulator's position counts, also while it turns.
    a.set_run_mode(true);
    sim::Sim *sim = live_sim(a);
    // Checked before the pointer is used: without a running simulator or its table the lines below
    // would have nothing to work on.
    ASSERT_TRUE(sim && sim->tables.size() == 1u);
    ASSERT_TRUE(sim->set_table_position(0, "one").ok());
    paint(1, {-50, -150}, [&](ui::Painter &p) { flags = paint_tables(a, p, kCanvas); });
    // The layout's default is still "two", but the simulator now stands at "one", so the flag has
    // moved over to edge 1.
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 1, 0, 0, 0}));
    Layout turning = l;
    // The middle of the outline, which runs from 0 to 200 and from -50 to 50: the point the bridge
    // turns about.
    turning.tables[0].centre = Vec2{100, 0};
    a.set_run_mode(false);
    open(turning);
    a.set_run_mode(true);
    // Run mode was left and entered again for the new plan, so the simulator has to be fetched
    // anew; the earlier pointer belongs to the run that ended.
    sim = live_sim(a);
    ASSERT_TRUE(sim);
    // Sends table 0 to its position 0, "one". It starts at the default "two", half a turn away,
    // and is therefore still moving when painted.
    sim->move_table(0, 0);
    ASSERT_TRUE(sim->table_position(0).moving);
    c = paint(1, {-50, -150}, [&](ui::Painter &p) { flags = paint_tables(a, p, kCanvas); });
    EXPECT_EQ(c.of("tables", rgba(150, 140, 125)).shapes, 2u) << "the bridge turns with it";
    a.set_run_mode(false);

    Layout hidden = l;
    // Only the two tracks on the table are hidden. That is enough to leave out the table, and with
    // it the flags.
    hidden.edges[0].layer = hidden.edges[1].layer = "off";
    hidden.layers.push_back({"off", "", true, false});
    open(hidden);
    c = paint(1, {-50, -150}, [&](ui::Painter &p) { flags = paint_tables(a, p, kCanvas); });
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(c.total("tables").shapes, 0u);
}

TEST_F(PlanMarks, BridgesAsWideAsTheirKit) {
    Layout l;
    add_node(l, "a", {0, 0});
    add_node(l, "b", {400, 0});
    l.edges.push_back(straight("e", "a", "b", {0, 0}, {400, 0}));
    l.bridges.push_back({"br1", {"nobody", "nothing"}, "e", 200, 35});
    App &a = open(l);
    auto draw = [&](float zoom) {
        test::PaintFrame frame;
        a.drawn.refresh(a.layout(), a.layout_revision);
        ui::PaintCounts counts;
        ui::Painter p(frame.list(), {{-50, -100}, zoom, {0, 0}}, &counts);
        view::paint_bridges(a, p);
        // Starts inside out so that the first vertex found sets both. If no vertex has the colour
        // the width means nothing, which is why the last check reads the counts alone.
        float lo = FLT_MAX, hi = -FLT_MAX;
        // The counts say nothing about size, so the width is read from the vertices in the colour
        // of the side lines and divided by the zoom to get millimetres.
        for (const ImDrawVert &v : frame.list().VtxBuffer)
            if (v.col == rgba(0x6e, 0x73, 0x7d)) {
                lo = std::min(lo, v.pos.y);
                hi = std::max(hi, v.pos.y);
            }
        return std::pair{counts, (hi - lo) / zoom};
    };
    auto [c, width] = draw(1);
    EXPECT_NEAR(width, 50, 3); // 25 mm each side, plus the stroke
    EXPECT_EQ(c.texts_of("bridges"), std::vector<std::string>{"nothing"});
    // At zoom 0.5 the label is gone, but a selected bridge keeps it, as the check after the
    // selection shows.
    EXPECT_TRUE(draw(0.5f).first.texts_of("bridges").empty());
    a.selection = {Selection::Kind::Bridge, "br1"};
    EXPECT_EQ(draw(0.5f).first.texts_of("bridges"), std::vector<std::string>{"nothing"});
    l.bridges[0].edge = "gone";
    // The App goes on with the plan it was given until the changed layout is opened.
    open(l);
    EXPECT_EQ(draw(1).first.total("bridges").shapes, 0u);
}

} // namespace
} // namespace cv::gui

namespace cv::gui {
namespace {

// Every painter over a plan of broken records: nothing fails, the broken
// records paint nothing and the sound piece is still drawn.
TEST_F(PlanMarks, BadDataIsPassedOver) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Layout l;
    test::plans::add_node(l, "a", {0, 0});
    test::plans::add_node(l, "b", {100, 0});
    test::plans::add_node(l, "bad", {nan, 5});
    l.edges.push_back(test::plans::straight("good", "a", "b", {0, 0}, {100, 0}));
    // Half a position is enough to spoil it: one end lacks its x, the other its y.
    l.edges.push_back(test::plans::straight("nan", "bad", "b", {nan, 0}, {100, nan}));
    Edge empty = test::plans::straight("empty", "x", "y", {0, 0}, {0, 0});
    empty.geometry = Polyline{};
    empty.length_mm = nan;
    l.edges.push_back(empty);
    // Takes over the missing nodes and the NaN length as well; only the geometry differs, with one
    // point instead of none.
    Edge one = empty;
    one.id = "one";
    one.geometry = Polyline{{{5, 5}}};
    l.edges.push_back(one);
    Turnout t;
    t.id = "t";
    t.node = "missing";
    // One leg leads to an edge that does not exist, the other to the sound one, while the
    // turnout's own node is missing.
    t.legs = {{"x", {"gone", End::A}}, {"y", {"good", End::A}}};
    l.turnouts.push_back(t);
    l.track_ends = {{"missing", false}, {"bad", true}};
    Board short_board = Board::rectangle("s", 10, 10);
    short_board.outline.resize(2);
    l.boards.push_back(short_board);
    Board nan_board = Board::rectangle("n", 10, 10);
    // A single bad coordinate among the corners must keep the whole board from being painted.
    nan_board.outline[1].x = nan;
    l.boards.push_back(nan_board);
    Drawing dr;
    dr.points = {{nan, 0}, {10, 10}, {20, nan}};
    dr.closed = true;
    dr.fill = std::array<std::uint8_t, 3>{1, 2, 3};
    dr.name = "broken";
    l.drawings.push_back(dr);
    l.bridges.push_back({"br", {"m", "k"}, "gone", 0, 10});
    Table tab;
    tab.id = "tt";
    tab.positions = {{"p", "gone", std::nullopt}};
    tab.default_position = "p";
    tab.outline = {{0, 0}, {nan, 1}};
    l.tables.push_back(tab);
    // Set on the sound piece, so the catenary painter has a real span to work on among the broken
    // ones.
    l.edges[0].catenary = true;
    Issue i = Issue::make(Severity::contradiction, "x", "nan");
    i.at = Vec3{nan, nan, 0};
    App &a = open(l);
    a.issues = {i};
    // Heights, part numbers and joints are painted only with their options on; left off, those
    // painters would return before they met the bad records.
    a.show_heights = a.show_part_numbers = a.show_joints = a.faint_hidden = true;
    a.tool = Tool::Grade;
    a.pointer = Vec2{nan, 0};
    // The zooms lie on different sides of the limits tested above: at 0.1 joints and heights are
    // off, at 0.6 both are on, and 2 is the zoom the part numbers were tested at.
    for (float zoom : {0.1f, 0.6f, 2.0f}) {
        auto c = paint(zoom, {-50, -50}, [&](ui::Painter &p) {
            paint_boards(a, p, kCanvas);
            paint_drawings(a, p, kCanvas);
            auto skip = paint_tables(a, p, kCanvas);
            view::paint_bridges(a, p);
            track_draw::draw_track(a, p, kCanvas, {}, skip);
            paint_catenary(a, p, kCanvas);
            track_draw::draw_end_marks(a, p, kCanvas);
            paint_joints(a, p, kCanvas);
            paint_problem_markers(a, p, kCanvas);
            paint_part_numbers(a, p, kCanvas);
            track_draw::draw_heights_and_grades(a, p, kCanvas);
        });
        EXPECT_GT(c.total("track").shapes, 0u) << zoom;
        EXPECT_EQ(c.total("boards").shapes, 0u) << zoom;
        EXPECT_EQ(c.total("problems").shapes, 0u) << zoom;
        EXPECT_EQ(c.total("end-marks").shapes, 0u) << zoom;
    }
    // The radius spans the whole plan, so a piece is sure to be found and the result can be
    // dereferenced. Index 2 is "empty", which has no point to be near to and must not be the
    // answer.
    EXPECT_FALSE(view::nearest_piece(a.drawn.paths, a.drawn.pickable, {5, 5}, 1e9)->index == 2);
}

} // namespace
} // namespace cv::gui
