// The terrain on the plan: the shading of the ground picture, when the
// picture is built again, and what the painters draw of terrain objects.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "app/terrain/plan_caches.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/poles.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/retained_layer.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/terrain_kept.hpp"
#include "ui/terrain/terrain_ui.hpp"
#include "paint_fixture.hpp"
#include "plan_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

// Uploads by key, with the size of each image made.
class RecordingTextures final : public ui::Textures {
  public:
    std::optional<ImTextureID> get(std::string_view key, const ui::TextureImage &image) override {
        auto it = made.find(std::string(key));
        if (it == made.end()) {
            ++uploads;
            it = made.emplace(std::string(key), std::pair{image.width, image.height}).first;
        }
        return reinterpret_cast<ImTextureID>(std::uintptr_t{1});
    }
    void drop(std::string_view key) override { made.erase(std::string(key)); }
    std::map<std::string, std::pair<int, int>> made;
    int uploads = 0;
};

HeightField field(std::size_t nx, std::size_t ny, double cell, auto height) {
    HeightField f;
    f.nx = nx;
    f.ny = ny;
    f.cell_mm = cell;
    for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x)
            f.heights.push_back(height(static_cast<double>(x), static_cast<double>(y)));
    return f;
}

std::array<int, 4> pixel(const std::vector<std::uint8_t> &rgba, std::size_t nx, std::size_t x, std::size_t y) {
    const std::size_t i = (y * nx + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(GroundShade, FlatSlopedAndMissingNodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Flat: brightness 0.7276 × 0.6 + 0.55 of the theme's base.
    const HeightField flat = field(3, 3, 10, [](double, double) { return 5.0; });
    EXPECT_EQ(pixel(shade_ground(flat, false), 3, 1, 1), (std::array<int, 4>{228, 219, 199, 255}));
    EXPECT_EQ(pixel(shade_ground(flat, true), 3, 1, 1), (std::array<int, 4>{63, 57, 47, 255}));
    // Rising 1 mm per mm along x faces the light a little more.
    const HeightField slope = field(3, 3, 10, [](double x, double) { return x * 10; });
    EXPECT_EQ(pixel(shade_ground(slope, false), 3, 1, 1)[0], 246);
    // A node without a height is clear; its neighbours take it as level.
    HeightField holed = flat;
    holed.heights[4] = nan;
    const std::vector<std::uint8_t> px = shade_ground(holed, false);
    EXPECT_EQ(pixel(px, 3, 1, 1)[3], 0);
    EXPECT_EQ(pixel(px, 3, 0, 1), (std::array<int, 4>{228, 219, 199, 255}));
}

Layout board_with(Terrain t) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    l.boards.push_back(b);
    l.terrain = std::move(t);
    return l;
}

Terrain one_tree() {
    Terrain t;
    t.trees.push_back(Tree{{100, 100}, TreeKind::birch, 50});
    return t;
}

class TerrainPlan : public PaintTest, public WindowSwitches {};
CV_WITH_WINDOW_SWITCHES(TerrainPlan);

TEST_F(TerrainPlan, PictureIsBuiltPerRevisionAndBrushStepAndUploadedOnce) {
    App &a = open(board_with(one_tree()));
    RecordingTextures textures;
    const auto frame = [&] {
        PaintFrame f;
        ui::context().textures = &textures;
        ui::Painter p(f.list(), {{0, 0}, 0.5f, {0, 0}}, nullptr, &textures);
        paint_terrain(a, p, kCanvas);
    };
    frame();
    frame();
    ASSERT_TRUE(a.ground_picture);
    EXPECT_EQ(a.ground_picture_builds, 1u);
    EXPECT_EQ(textures.uploads, 1);
    const HeightField *g = ground::ground_field(a.terrain_caches(), a);
    ASSERT_TRUE(g);
    EXPECT_EQ(textures.made.at("terrain"), (std::pair{int(g->nx), int(g->ny)}));
    // The pixels are centred on the nodes.
    EXPECT_DOUBLE_EQ(a.ground_picture->min.x, g->origin.x - g->cell_mm / 2);

    ++a.stroke_counter;
    frame();
    EXPECT_EQ(a.ground_picture_builds, 2u);
    EXPECT_EQ(textures.uploads, 2) << "the new picture replaces the texture";

    // (revision r, step 1000003) and (r + 1, step 0) are different frames.
    a.stroke_counter = 1000003;
    frame();
    Terrain more = one_tree();
    more.trees.push_back(Tree{{300, 100}, TreeKind::beech, 40});
    ASSERT_TRUE(a.apply(edit::SetTerrain{more}).ok());
    a.stroke_counter = 0;
    frame();
    EXPECT_EQ(a.ground_picture_builds, 4u);
}

// A plan with track on a board with a tree: what each edit below touches.
Layout track_on_board() {
    Layout l = board_with(one_tree());
    add_straight(l, "t", {200, 300}, {800, 300});
    l.edges[0].height_a = l.edges[0].height_b = 30;
    return l;
}

void expect_fresh_picture(App &ed, const std::string &what) {
    const std::optional<HeightField> fresh = ground_heights(ed.layout());
    ASSERT_TRUE(fresh && ed.ground_picture) << what;
    const GroundPicture made = make_ground_picture(*fresh, ed.ground_picture->dark, ed.ground_picture->key);
    EXPECT_EQ(ed.ground_picture->rgba, made.rgba) << what;
    EXPECT_EQ(ed.ground_picture->min, made.min) << what;
    EXPECT_EQ(ed.ground_picture->max, made.max) << what;
    EXPECT_EQ(ed.ground_picture->iso, made.iso) << what;
    ASSERT_TRUE(ground::ground_field(ed.terrain_caches(), ed)) << what;
    EXPECT_EQ(ground::ground_field(ed.terrain_caches(), ed)->heights.size(), fresh->heights.size())
        << what;
    EXPECT_EQ(ground::cached_poles(ed.terrain_caches(), ed), pole_positions(ed.layout(), &*fresh))
        << what;
    std::vector<TreeDot> trees;
    for (const TreePlacement &t : forest_trees(ed.layout(), &*fresh))
        trees.push_back(TreeDot{t.pos, t.height_mm * crown_factor(t.kind), t.kind});
    ASSERT_EQ(ground::cached_trees(ed.terrain_caches(), ed).size(), trees.size()) << what;
    for (std::size_t i = 0; i < trees.size(); ++i)
        EXPECT_TRUE(ground::cached_trees(ed.terrain_caches(), ed)[i].pos == trees[i].pos &&
                    ground::cached_trees(ed.terrain_caches(), ed)[i].crown_mm == trees[i].crown_mm)
            << what;
}

// One frame of the plan's terrain, painted without textures.
void paint_plain_frame(App &ed, const ScreenRect &canvas) {
    PaintFrame f;
    ui::Painter p(f.list(), {{0, 0}, 0.5f, {0, 0}}, nullptr, nullptr);
    paint_terrain(ed, p, canvas);
}

struct GroundEdit {
    const char *what;
    std::optional<edit::EditCommand> command; // none: undo
    bool touches;                             // the boards, the terrain or the track's place
};

std::vector<GroundEdit> ground_edits() {
    Board raised;
    raised.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    raised.z_mm = 12;
    Terrain hill = one_tree();
    hill.points.push_back(HeightPoint{600, 150, 60});
    return {
        {"ballast", edit::SetBallast{{"t"}, BallastColour::basalt}, false},
        {"sleepers", edit::SetSleepers{{"t"}, SleeperKind::concrete}, false},
        {"catenary", edit::SetCatenary{{"t"}, true}, false},
        {"track moved", edit::Move{{"t"}, 0, 120, 0, true}, true},
        {"board raised", edit::UpdateBoard{0, raised}, true},
        {"terrain edited", edit::SetTerrain{hill}, true},
        {"undo", std::nullopt, true},
    };
}

void apply_ground_edit(App &ed, const GroundEdit &e) {
    if (e.command)
        ASSERT_TRUE(ed.apply(*e.command).ok()) << e.what;
    else
        ASSERT_TRUE(ed.undo().ok()) << e.what;
}

// After each edit the kept picture, trees and poles are those made afresh
// from the plan; edits that leave the ground alone keep the picture.
TEST_P(TerrainPlan, KeptGroundPictureIsTheFreshOneAfterEachEdit) {
    off_frame = switches();
    App &a = open(track_on_board());
    const auto frame = [&] { frames_until_in(a, [&] { paint_plain_frame(a, kCanvas); }); };
    frame();
    ASSERT_EQ(a.ground_picture_builds, 1u);
    for (const GroundEdit &e : ground_edits()) {
        const std::size_t before = a.ground_picture_builds;
        apply_ground_edit(a, e);
        frame();
        EXPECT_EQ(a.ground_picture_builds - before, e.touches ? 1u : 0u) << e.what;
        expect_fresh_picture(a, e.what);
    }
}

// A piece far off the board, moved: the ground keeps its revision and the
// worker builds nothing; moved onto the board, its ground is built.
TEST_F(TerrainPlan, TrackMovedFarFromTheGroundKeepsIt) {
    Layout l = track_on_board();
    add_straight(l, "far", {6000, 4000}, {6200, 4000}).source.index = 1; // a piece of its own
    App &a = open(l);
    a.ground_keep.off_frame = true;
    const auto settle = [&] {
        paint_plain_frame(a, kCanvas);
        if (a.ground_keep.job)
            a.ground_keep.job->wait();
        paint_plain_frame(a, kCanvas);
    };
    settle();
    const std::uint64_t revision = ground::ground_revision(a.terrain_caches(), a);
    const std::size_t builds = a.ground_picture_builds;
    ASSERT_TRUE(a.apply(edit::Move{{"far"}, 150, 80, 0, false}).ok());
    settle();
    EXPECT_EQ(ground::ground_revision(a.terrain_caches(), a), revision);
    EXPECT_EQ(a.ground_picture_builds, builds);
    expect_fresh_picture(a, "moved far off");
    ASSERT_TRUE(a.apply(edit::Move{{"far"}, -5900, -3700, 0, false}).ok());
    settle();
    EXPECT_NE(ground::ground_revision(a.terrain_caches(), a), revision);
    EXPECT_EQ(a.ground_picture_builds, builds + 1);
    expect_fresh_picture(a, "moved onto the board");
}

// After each edit the ground's revision, compared by what the edit changed,
// is the one a comparison of the whole plan gives: kept where the ground
// reads the plan as before, the one before where it reads as that again,
// else a new one; and the part kept reads as the plan. Off the frame, as
// the window runs, each part is cut into the room made ahead on a worker,
// and is the part cut afresh as the plan grows and shrinks.
TEST_P(TerrainPlan, GroundRevisionAfterEachEditIsTheWholeComparisonsOne) {
    off_frame = switches({.ground = true});
    Layout l = track_on_board();
    // Pieces of their own on the board, enough for many chunks of edges.
    for (int i = 0; i < 40; ++i) {
        const double y = 50 + 12 * i;
        add_straight(l, "s" + std::to_string(i), {100, y}, {160, y}).source.index = 10 + i;
    }
    add_straight(l, "far", {6000, 4000}, {6200, 4000}).source.index = 1;
    App &a = open(l);
    a.ground_keep.off_frame = true;
    const std::string sys = "Maerklin H0 C";
    LayoutSettings scaled = a.layout().settings;
    scaled.scale = 160;
    Board raised = a.layout().boards.front();
    raised.z_mm += 12;
    enum class Ground { kept, before, anew };
    struct Step {
        const char *what;
        std::function<bool()> edit;
        Ground ground;
    };
    const auto apply = [&](edit::EditCommand c) { return [&a, c] { return a.apply(c).ok(); }; };
    const auto undo = [&a] { return a.undo().ok(); };
    const auto redo = [&a] { return a.redo().ok(); };
    const std::vector<Step> steps = {
        {"a piece moved", apply(edit::Move{{"s20"}, 0, 3, 0, false}), Ground::anew},
        {"moved back", apply(edit::Move{{"s20"}, 0, -3, 0, false}), Ground::before},
        {"moved again", apply(edit::Move{{"s20"}, 0, 3, 0, false}), Ground::before},
        {"a piece far off moved", apply(edit::Move{{"far"}, 150, 80, 0, false}), Ground::kept},
        {"a turn", apply(edit::Rotate{{"s5"}, std::nullopt, 15, false}), Ground::anew},
        {"a piece added",
         apply(edit::AddPiece{sys, "24611", {}, 0, Pose{{500, 100}, 0}, {}}), Ground::anew},
        {"a piece added far off",
         apply(edit::AddPiece{sys, "24611", {}, 0, Pose{{7000, 5000}, 0}, {}}), Ground::kept},
        {"a piece deleted", apply(edit::Delete{{"s30"}, false}), Ground::anew},
        {"the delete undone", undo, Ground::before},
        {"the far add undone", undo, Ground::kept},
        {"the far add redone", redo, Ground::kept},
        {"a tunnel", apply(edit::SetTunnel{{"s10"}, true}), Ground::anew},
        {"the tunnel moved", apply(edit::Move{{"s10"}, 0, 2, 0, false}), Ground::anew},
        {"ballast", apply(edit::SetBallast{{"t"}, BallastColour::basalt}), Ground::kept},
        {"the scale set", apply(edit::SetSettings{scaled}), Ground::anew},
        {"the scale undone", undo, Ground::before},
        {"a board raised", apply(edit::UpdateBoard{0, raised}), Ground::anew},
        {"a piece moved on the raised board", apply(edit::Move{{"s3"}, 4, 0, 0, false}), Ground::anew},
        {"that move undone", undo, Ground::before},
    };
    // The whole comparison: the part of the revision shown and of the one before.
    const auto revision = [&] { return ground::ground_revision(a.terrain_caches(), a); };
    std::shared_ptr<const Layout> part = std::make_shared<const Layout>(ground_part(a.layout()));
    std::shared_ptr<const Layout> before_part;
    std::uint64_t shown = revision(), before = 0;
    for (const Step &step : steps) {
        if (a.ground_keep.room)
            a.ground_keep.room->wait();
        ASSERT_TRUE(step.edit()) << step.what << ": " << a.status;
        Ground expected = Ground::anew;
        if (same_ground_part(*part, a.layout())) {
            expected = Ground::kept;
        } else if (before_part && same_ground_part(*before_part, a.layout())) {
            expected = Ground::before;
            std::swap(part, before_part);
            std::swap(shown, before);
        } else {
            before_part = std::exchange(part, std::make_shared<const Layout>(ground_part(a.layout())));
        }
        EXPECT_EQ(expected, step.ground) << step.what << ": the table's own";
        const std::uint64_t got = revision();
        if (expected == Ground::anew) {
            EXPECT_NE(got, shown) << step.what;
            EXPECT_NE(got, before) << step.what;
            before = std::exchange(shown, got);
        } else {
            EXPECT_EQ(got, shown) << step.what;
        }
        ASSERT_TRUE(a.ground_keep.part);
        EXPECT_TRUE(same_ground_part(*a.ground_keep.part, a.layout())) << step.what;
        if (expected == Ground::anew) {
            EXPECT_EQ(*a.ground_keep.part, ground_part(a.layout())) << step.what;
            EXPECT_TRUE(a.ground_keep.room) << step.what << ": the next cut's room";
        }
    }
}

// Off the frame the plan shows the old picture until the worker's is there,
// while whoever asks for the ground gets that of the plan as it stands.
TEST_F(TerrainPlan, OffTheFrameTheOldPictureStaysUntilTheNewOneIsMade) {
    App &a = open(track_on_board());
    a.ground_keep.off_frame = true;
    const auto frame = [&] { paint_plain_frame(a, kCanvas); };
    const auto settle = [&] {
        frame();
        if (a.ground_keep.job)
            a.ground_keep.job->wait();
        frame();
    };
    frame();
    EXPECT_FALSE(a.ground_picture) << "opened: the track first";
    settle();
    ASSERT_EQ(a.ground_picture_builds, 1u);
    for (const GroundEdit &e : ground_edits()) {
        const std::size_t before = a.ground_picture_builds;
        const PictureKey shown = a.ground_picture->key;
        apply_ground_edit(a, e);
        frame();
        ASSERT_TRUE(a.ground_picture) << e.what;
        EXPECT_EQ(a.ground_picture->key, shown) << e.what << ": the old picture meanwhile";
        EXPECT_EQ(a.ground_picture_builds, before) << e.what;
        // The answer is exact at once, the worker's build or not.
        const std::optional<HeightField> fresh = ground_heights(a.layout());
        ASSERT_TRUE(fresh && ground::ground_field(a.terrain_caches(), a)) << e.what;
        EXPECT_EQ(ground::ground_field(a.terrain_caches(), a)->heights.size(),
                  fresh->heights.size())
            << e.what;
        settle();
        EXPECT_EQ(a.ground_picture_builds - before, e.touches ? 1u : 0u) << e.what;
        expect_fresh_picture(a, e.what);
    }
}

// An edit taken back before the worker's ground of it came: the picture
// shown is the layout's again, nothing is built for it, and the ground that
// came meanwhile is shown at once when the edit is made again.
TEST_F(TerrainPlan, GroundTakenBackKeepsItsPictureAndComesBackWithTheEdit) {
    App &a = open(track_on_board());
    a.ground_keep.off_frame = true;
    const auto frame = [&] { paint_plain_frame(a, kCanvas); };
    const auto wait = [&] {
        if (a.ground_keep.job)
            a.ground_keep.job->wait();
    };
    frame();
    wait();
    frame();
    ASSERT_TRUE(a.ground_picture);
    const PictureKey opened = a.ground_picture->key;
    const std::size_t builds = a.ground_picture_builds;

    ASSERT_TRUE(a.apply(edit::Move{{"t"}, 0, 120, 0, true}).ok());
    frame(); // the moved track's ground on the worker
    ASSERT_TRUE(a.undo().ok());
    frame();
    EXPECT_EQ(a.ground_picture->key, opened) << "the undo: the picture shown is its own";
    wait();
    frame();
    frame();
    EXPECT_EQ(a.ground_picture->key, opened) << "the moved track's ground is not shown";
    EXPECT_EQ(a.ground_picture_builds, builds);
    EXPECT_FALSE(a.ground_keep.job) << "nothing to build";
    expect_fresh_picture(a, "the undo");

    ASSERT_TRUE(a.redo().ok());
    frame();
    EXPECT_NE(a.ground_picture->key, opened);
    EXPECT_EQ(a.ground_picture_builds, builds + 1) << "the moved track's ground, kept";
    EXPECT_FALSE(a.ground_keep.job) << "nothing to build";
    expect_fresh_picture(a, "the redo");

    // Another edit: the layout reads as neither; what it shows is made anew.
    ASSERT_TRUE(a.apply(edit::Move{{"t"}, 0, 60, 0, true}).ok());
    frame();
    wait();
    frame();
    EXPECT_EQ(a.ground_picture_builds, builds + 2);
    expect_fresh_picture(a, "a new place");
}

// A plan read off the frame has its ground part cut and compared with the
// parts held on the read's job: read again it keeps its ground (nothing
// built), another plan gets its own, the plan before comes back to its
// revision, and where the open plan's ground was asked for anew while the
// read ran, the plan read gets the revision it reads as or a new one: never
// a picture of another ground.
TEST_F(TerrainPlan, APlanReadOffTheFrameGetsTheGroundItReadsAs) {
    Layout other = board_with(one_tree());
    add_straight(other, "t", {200, 420}, {800, 420});
    other.edges[0].height_a = other.edges[0].height_b = 30;
    const Path a_file = dir.path() / "a.cv-layout.json", b_file = dir.path() / "b.cv-layout.json";
    ASSERT_TRUE(save_layout_file(a_file, track_on_board()).ok());
    ASSERT_TRUE(save_layout_file(b_file, other).ok());
    App &a = open(Layout{});
    a.ground_keep.off_frame = true;
    a.open_off_frame = true;
    const auto frame = [&] { paint_plain_frame(a, kCanvas); };
    // A build for the ground before may come first: frames until none runs.
    const auto settle = [&] {
        frame();
        while (a.ground_keep.job) {
            a.ground_keep.job->wait();
            frame();
        }
    };
    const auto revision = [&] { return ground::ground_revision(a.terrain_caches(), a); };
    const auto read = [&](const Path &file, const std::function<void()> &meanwhile) {
        a.open_layout(file);
        ASSERT_TRUE(a.opening);
        meanwhile();
        a.opening->wait();
        a.take_opened_plan();
        ASSERT_FALSE(a.opening);
        ASSERT_EQ(a.layout_path(), file);
    };
    const auto move_track = [&](double dy) {
        const auto moved = a.apply(edit::Move{{"t"}, 0, dy, 0, true});
        ASSERT_TRUE(moved.ok()) << moved.error();
    };

    read(a_file, [] {});
    settle();
    expect_fresh_picture(a, "a read");
    const std::uint64_t a_revision = revision();
    const std::size_t builds = a.ground_picture_builds;

    read(a_file, [] {});
    EXPECT_EQ(revision(), a_revision) << "read again";
    settle();
    EXPECT_EQ(a.ground_picture_builds, builds) << "read again";
    expect_fresh_picture(a, "read again");

    read(b_file, [] {});
    const std::uint64_t b_revision = revision();
    EXPECT_NE(b_revision, a_revision);
    settle();
    EXPECT_EQ(a.ground_picture_builds, builds + 1);
    expect_fresh_picture(a, "b read");

    read(a_file, [] {});
    EXPECT_EQ(revision(), a_revision) << "the plan before";
    settle();
    expect_fresh_picture(a, "a read after b");

    // The open plan's track moved just before b is read (edits wait for
    // the read), its ground asked for while the read runs: the part held
    // as the read began that reads as b is dropped meanwhile.
    move_track(60);
    read(b_file, frame);
    const std::uint64_t b_again = revision();
    EXPECT_NE(b_again, a_revision);
    EXPECT_NE(b_again, b_revision) << "no longer held";
    settle();
    expect_fresh_picture(a, "b read, its part dropped meanwhile");

    // The same, the part found the same now the one before.
    move_track(60);
    read(b_file, frame);
    EXPECT_EQ(revision(), b_again) << "the one before";
    settle();
    expect_fresh_picture(a, "b read, its part the one before");
}

TEST_F(TerrainPlan, ObjectsWithoutGroundAndWhatIsLeftOut) {
    Terrain t;
    Water w;
    w.outline = {{0, 0}, {100, 0}, {100, 100}};
    t.waters.push_back(w);
    Profile frame_profile, plain;
    frame_profile.points = plain.points = {{0, 0}, {100, 0}};
    frame_profile.frame = true;
    plain.points = {{0, 50}, {100, 50}};
    t.profiles = {frame_profile, plain};
    Layout l;
    l.terrain = t;
    App &a = open(l);
    const auto counts = paint(1, {0, 0}, [&](ui::Painter &p) { paint_terrain(a, p, kCanvas); });
    EXPECT_FALSE(a.ground_picture) << "no boards, no ground";
    EXPECT_EQ(counts.of("terrain", ui::rgba(50, 105, 170)).shapes, 1u) << "the water's outline";
    EXPECT_EQ(counts.of("terrain", ui::rgba(160, 98, 40)).shapes, 1u) << "the frame profile";
    EXPECT_EQ(counts.of("terrain", ui::rgba(124, 58, 237)).shapes, 0u)
        << "other profiles only with the terrain tool";

    a.tool = Tool::Terrain;
    const auto with_tool = paint(1, {0, 0}, [&](ui::Painter &p) { paint_terrain(a, p, kCanvas); });
    EXPECT_GT(with_tool.of("terrain", ui::rgba(124, 58, 237)).shapes, 0u) << "dashed, it has no heights";

    // Portals alone draw nothing under the track.
    Terrain portals_only;
    Portal shifted;
    shifted.node = "n1";
    shifted.shift_mm = 3;
    portals_only.portals.push_back(shifted);
    a.tool = Tool::Select;
    open(board_with(portals_only));
    const auto none = paint(1, {0, 0}, [&](ui::Painter &p) { paint_terrain(a, p, kCanvas); });
    EXPECT_EQ(none.total("terrain").shapes, 0u);
}

// A board with a hill, a pond, a road and a forest, and a piece of track
// beside them.
Layout scenery_board() {
    Terrain t;
    t.points = {{600, 300, 90}, {200, 150, 0}, {1000, 450, 0}};
    Water pond;
    pond.outline = {{150, 400}, {350, 400}, {350, 550}, {150, 550}};
    t.waters.push_back(pond);
    Road road;
    road.points = {{50, 50}, {600, 80}, {1150, 50}};
    road.handles = {Handles{}, Handles{{-150, 0}, {150, 0}}, Handles{}};
    road.width_mm = 40;
    t.roads.push_back(road);
    Forest forest;
    forest.outline = {{800, 350}, {1100, 350}, {1100, 550}, {800, 550}};
    forest.per_m2 = 40;
    forest.mix = {{TreeKind::spruce, 1}, {TreeKind::beech, 1}};
    forest.min_mm = 30;
    forest.max_mm = 60;
    forest.seed = 7;
    t.forests.push_back(forest);
    Layout l = board_with(t);
    plans::add_node(l, "n0", {100, 250});
    plans::add_node(l, "n1", {500, 250});
    l.edges.push_back(plans::straight("e1", "n0", "n1", {100, 250}, {500, 250}, 1));
    return l;
}

// A draw list of its own, as a window's starts its frame.
struct List {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    List() {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
    std::vector<ImDrawVert> vertices() const { return {list.VtxBuffer.begin(), list.VtxBuffer.end()}; }
};

void expect_same(const std::vector<ImDrawVert> &kept, const std::vector<ImDrawVert> &fresh,
                 const std::string &what, float within) {
    ASSERT_EQ(kept.size(), fresh.size()) << what;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_NEAR(kept[i].pos.x, fresh[i].pos.x, within) << what << " vertex " << i;
        ASSERT_NEAR(kept[i].pos.y, fresh[i].pos.y, within) << what << " vertex " << i;
        ASSERT_EQ(kept[i].col, fresh[i].col) << what << " vertex " << i;
        ASSERT_EQ(kept[i].uv.x, fresh[i].uv.x) << what << " vertex " << i;
        ASSERT_EQ(kept[i].uv.y, fresh[i].uv.y) << what << " vertex " << i;
    }
}

// The canvas's terrain layer at a view, in the frame that brings the view
// and in one after a zoom there has rested (it shows the kept layer scaled
// until then), then the terrain painted anew at that view for the region
// the layer was last painted for.
struct LayerFrames {
    App &a;
    ui::Textures &textures;
    ScreenRect canvas{0, 0, 600, 400};
    view::Mapping built{};
    std::pair<std::vector<ImDrawVert>, std::vector<ImDrawVert>> operator()(const view::Mapping &m) {
        ui::RetainedLayer &layer = ui::context().canvas->plan_layers.terrain;
        ui::RetainedFrame &shared = ui::context().canvas->plan_layers.frame;
        std::optional<List> kept_frame;
        for (int i = 0; i < 2; ++i) {
            shared = ui::RetainedFrame{.settling = false,
                                       .rested_paints = 1,
                                       .now = shared.now + 2 * ui::RetainedLayer::kZoomRest};
            kept_frame.emplace();
            ui::Painter kept(kept_frame->list, m, nullptr, &textures);
            const std::uint64_t before = layer.builds();
            (void)paint_terrain_layer(a, kept, canvas);
            if (layer.builds() != before)
                built = m;
        }
        const auto at = [&](float x, float y) {
            return view::to_screen(m, view::to_plan(built, view::ScreenPoint{x, y}));
        };
        const view::ScreenPoint lo = at(-canvas.w, -canvas.h), hi = at(2 * canvas.w, 2 * canvas.h);
        // Painted from the plan alone: the roads' bands and the flattened
        // terrain as they stand.
        a.terrain_caches().road_bands.clear();
        a.terrain_caches().flat_terrain.reset();
        List fresh_frame;
        ui::Painter fresh(fresh_frame.list, m, nullptr, &textures);
        paint_terrain(a, fresh, ScreenRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
        return std::pair{kept_frame->vertices(), fresh_frame.vertices()};
    }
};

TEST_P(TerrainPlan, KeptLayerEqualsAFreshPaintAfterEachChange) {
    off_frame = switches();
    App &a = open(scenery_board());
    // One context for every frame: it holds the kept layer.
    PaintFrame context;
    RecordingTextures textures;
    ui::context().textures = &textures;
    ui::RetainedLayer &layer = ui::context().canvas->plan_layers.terrain;
    LayerFrames frames{a, textures};
    const auto iso_segments = [&] {
        std::size_t n = 0;
        for (const ContourLevel &level : a.ground_picture->iso)
            n += level.segments.size();
        return n;
    };

    Terrain moved = *a.layout().terrain;
    for (Vec2 &q : moved.waters[0].outline)
        q = q + Vec2{300, -100};
    Terrain road_moved = *a.layout().terrain;
    for (Vec2 &q : road_moved.roads[0].points)
        q = q + Vec2{40, 25};
    road_moved.roads[0].width_mm += 10;
    struct Step {
        const char *what;
        std::function<void()> change;
        view::Mapping view;
        bool painted; // the layer is painted anew
    } steps[] = {
        {"the first frame", [] {}, {{0, 0}, 0.5f, {0, 0}}, true},
        {"the same frame", [] {}, {{0, 0}, 0.5f, {0, 0}}, false},
        {"a pan within the kept region", [] {}, {{-120.25, 40.5}, 0.5f, {0, 0}}, false},
        {"a terrain edit",
         [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetTerrain{moved})).ok()) << a.status; },
         {{-120.25, 40.5}, 0.5f, {0, 0}},
         true},
        {"a zoom into another band", [] {}, {{-120.25, 40.5}, 2.0f, {0, 0}}, true},
        {"a pan that needs other iso-lines", [] {}, {{700, 250}, 2.0f, {0, 0}}, true},
        {"an undo", [&] { ASSERT_TRUE(a.undo().ok()) << a.status; }, {{700, 250}, 2.0f, {0, 0}}, true},
        {"a theme change", [] { ui::context().dark = true; }, {{700, 250}, 2.0f, {0, 0}}, true},
        {"the Terrain tool", [&] { a.tool = Tool::Terrain; }, {{700, 250}, 2.0f, {0, 0}}, true},
        {"a road moved and widened",
         [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetTerrain{road_moved})).ok()) << a.status; },
         {{0, 0}, 0.5f, {0, 0}},
         true},
    };
    ui::context().dark = false;
    for (const Step &step : steps) {
        step.change();
        const std::uint64_t before = layer.builds();
        // As the window runs, the frames go on until the ground made off the
        // frame is in, with which a change the layer draws is painted again.
        if (as_the_window())
            frames_until_in(a, [&] { (void)frames(step.view); });
        const auto [kept, fresh] = frames(step.view);
        if (as_the_window() && step.painted) {
            EXPECT_GE(layer.builds(), before + 1) << step.what;
            EXPECT_LE(layer.builds(), before + 2) << step.what;
        } else {
            EXPECT_EQ(layer.builds(), before + (step.painted ? 1 : 0)) << step.what;
        }
        expect_same(kept, fresh, step.what, step.painted ? 0.0f : 2e-3f);
        ASSERT_TRUE(a.ground_picture);
        ASSERT_GT(iso_segments(), 0u) << "the hill has iso-lines";
    }
    EXPECT_EQ(a.layout().terrain->waters[0].outline, scenery_board().terrain->waters[0].outline)
        << "the undo put the pond back";

    // A track edit draws the terrain as a fresh paint does, kept or not:
    // a delete of track the ground reads, its undo, which takes the ground
    // before back (with its scene, as the window keeps it), and its redo.
    const std::uint64_t before_delete = a.ground_picture->key.first;
    const struct {
        const char *what;
        std::function<bool()> edit;
        bool ground_before; // the ground shown is the one before the delete
    } track_steps[] = {
        {"a track edit", [&] { return a.apply(edit::EditCommand(edit::Delete{{"e1"}, false})).ok(); }, false},
        {"its undo", [&] { return a.undo().ok(); }, true},
        {"its redo", [&] { return a.redo().ok(); }, false},
    };
    for (const auto &step : track_steps) {
        ASSERT_TRUE(step.edit()) << step.what << ": " << a.status;
        if (as_the_window())
            frames_until_in(a, [&] { (void)frames({{700, 250}, 2.0f, {0, 0}}); });
        const auto [kept, fresh] = frames({{700, 250}, 2.0f, {0, 0}});
        expect_same(kept, fresh, step.what, 2e-3f);
        EXPECT_EQ(a.ground_picture->key.first == before_delete, step.ground_before) << step.what;
        expect_fresh_picture(a, step.what);
    }
    ui::context().textures = nullptr;
}

// Off the frame, an edit that moves the ground but nothing the layer draws
// of the terrain (a track edit, for which the editor also writes the track's
// height and roadbed width into the terrain) keeps the layer as it was, with
// the old ground, until the worker's ground is there, then paints it once,
// as a fresh paint does; an edit of what the layer draws paints it at once,
// and again with its ground.
TEST_F(TerrainPlan, OffTheFrameTheLayerIsPaintedOnceTheNewGroundIsThere) {
    App &a = open(scenery_board());
    a.ground_keep.off_frame = true;
    PaintFrame context;
    RecordingTextures textures;
    ui::context().textures = &textures;
    ui::RetainedLayer &layer = ui::context().canvas->plan_layers.terrain;
    LayerFrames frames{a, textures};
    const view::Mapping m{{0, 0}, 0.5f, {0, 0}};
    const auto settle = [&] {
        (void)frames(m);
        if (a.ground_keep.job)
            a.ground_keep.job->wait();
        return frames(m);
    };
    (void)settle();
    // The ground's cell: read by the ground alone, not drawn in the layer.
    Terrain finer = *a.layout().terrain;
    finer.cell_mm = 8;
    Terrain pond_moved = finer;
    for (Vec2 &q : pond_moved.waters[0].outline)
        q = q + Vec2{300, -100};
    const struct {
        const char *what;
        edit::EditCommand command;
        bool painted_at_once;
    } steps[] = {
        {"the track deleted", edit::Delete{{"e1"}, false}, false},
        {"a finer ground", edit::SetTerrain{finer}, false},
        {"the pond moved", edit::SetTerrain{pond_moved}, true},
    };
    for (const auto &step : steps) {
        const PictureKey shown = a.ground_picture->key;
        ASSERT_TRUE(a.apply(step.command).ok()) << step.what << ": " << a.status;
        const std::uint64_t before = layer.builds();
        (void)frames(m);
        EXPECT_EQ(a.ground_picture->key, shown) << step.what << ": the old ground meanwhile";
        EXPECT_EQ(layer.builds(), before + (step.painted_at_once ? 1 : 0)) << step.what;
        const auto [kept, fresh] = settle();
        EXPECT_NE(a.ground_picture->key, shown) << step.what << ": the ground moved";
        EXPECT_EQ(layer.builds(), before + (step.painted_at_once ? 2 : 1)) << step.what;
        expect_same(kept, fresh, step.what, 2e-3f);
        expect_fresh_picture(a, step.what);
    }
    ui::context().textures = nullptr;
}

// Off the frame, a delete of track the ground reads whose new ground looks
// as the one shown (a straight laid level on level ground), its undo and
// its redo keep the terrain's layer and the ground's texture: each new
// ground takes the shown one's place under its own revision, the layer is
// not painted anew, and it stays what a fresh paint gives.
TEST_F(TerrainPlan, ANewGroundThatLooksAsTheOneShownKeepsTheLayer) {
    Layout level = board_with(one_tree());
    add_straight(level, "t", {200, 300}, {800, 300});
    App &a = open(level);
    a.ground_keep.off_frame = true;
    PaintFrame context;
    RecordingTextures textures;
    ui::context().textures = &textures;
    ui::RetainedLayer &layer = ui::context().canvas->plan_layers.terrain;
    LayerFrames frames{a, textures};
    const view::Mapping m{{0, 0}, 0.25f, {0, 0}};
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            (void)frames(m);
            if (a.ground_keep.job)
                a.ground_keep.job->wait();
        }
        return frames(m);
    };
    (void)settle();
    ASSERT_TRUE(a.ground_picture);
    const struct {
        const char *what;
        std::function<bool()> edit;
    } steps[] = {
        {"the straight deleted",
         [&] { return a.apply(edit::EditCommand(edit::Delete{{"t"}, false})).ok(); }},
        {"its undo", [&] { return a.undo().ok(); }},
        {"its redo", [&] { return a.redo().ok(); }},
    };
    for (const auto &step : steps) {
        const PictureKey shown = a.ground_picture->key;
        const std::vector<std::uint8_t> pixels = a.ground_picture->rgba;
        const std::uint64_t builds = layer.builds();
        const int uploads = textures.uploads;
        ASSERT_TRUE(step.edit()) << step.what << ": " << a.status;
        const auto [kept, fresh] = settle();
        EXPECT_NE(a.ground_picture->key, shown) << step.what << ": the ground's revision moved";
        ASSERT_EQ(a.ground_picture->rgba, pixels) << step.what << ": the ground looks the same";
        EXPECT_EQ(layer.builds(), builds) << step.what;
        EXPECT_EQ(textures.uploads, uploads) << step.what;
        expect_same(kept, fresh, step.what, 2e-3f);
        expect_fresh_picture(a, step.what);
    }
    ui::context().textures = nullptr;
}

// A terrain of curved lines: a stepped pond, a wall and a square with
// handles, moved by `shift` mm.
Terrain curved_terrain(Vec2 shift) {
    Terrain t;
    Water pond;
    pond.outline = {{150, 350}, {400, 350}, {400, 550}, {150, 550}};
    pond.handles = {Handles{{0, 40}, {0, -40}}, Handles{}, Handles{{30, 0}, {-30, 0}}, Handles{}};
    pond.steps = {WaterStep{{Vec2{275, 340}, Vec2{275, 560}}, 4}};
    t.waters.push_back(pond);
    Wall wall;
    wall.points = {{600, 100}, {900, 150}, {1100, 100}};
    wall.handles = {Handles{}, Handles{{-80, -40}, {80, 40}}, Handles{}};
    t.walls.push_back(wall);
    Square square;
    square.outline = {{700, 350}, {950, 350}, {950, 500}, {700, 500}};
    square.handles = {Handles{}, Handles{{0, -50}, {0, 50}}, Handles{}, Handles{}};
    t.squares.push_back(square);
    for (Water &w : t.waters) {
        for (Vec2 &q : w.outline)
            q = q + shift;
        for (WaterStep &st : w.steps)
            st.line = {st.line[0] + shift, st.line[1] + shift};
    }
    for (Vec2 &q : t.walls[0].points)
        q = q + shift;
    for (Vec2 &q : t.squares[0].outline)
        q = q + shift;
    return t;
}

// The terrain painted a step at a time, as a painting anew off the frame
// paints it, gives what a painting at once from nothing kept gives: when
// opened, after an edit of the terrain between paintings, its undo, and
// while a brush stroke paints its own terrain.
TEST_F(TerrainPlan, StepsOfAPaintingDrawTheTerrainAsItStands) {
    App &a = open(board_with(curved_terrain({0, 0})));
    PaintFrame context;
    const view::Mapping m{{0, 0}, 0.5f, {0, 0}};
    const auto in_steps = [&] {
        List l;
        ui::Painter p(l.list, m, nullptr, nullptr);
        ui::TerrainSteps at;
        std::size_t step = 0;
        while (paint_terrain_step(a, p, kCanvas, step, at))
            ++step;
        EXPECT_GT(step, 1u);
        return l.vertices();
    };
    const auto afresh = [&] {
        a.terrain_caches().flat_terrain.reset();
        a.terrain_caches().road_bands.clear();
        List l;
        ui::Painter p(l.list, m, nullptr, nullptr);
        paint_terrain(a, p, kCanvas);
        return l.vertices();
    };
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"opened", [] {}},
        {"the pond, wall and square moved",
         [&] { ASSERT_TRUE(a.apply(edit::SetTerrain{curved_terrain({40, 30})}).ok()) << a.status; }},
        {"an undo", [&] { ASSERT_TRUE(a.undo().ok()) << a.status; }},
        {"a brush stroke's terrain",
         [&] {
             a.stroke_terrain = curved_terrain({-30, 20});
             ++a.stroke_counter;
         }},
        {"the stroke given up", [&] { a.stroke_terrain.reset(); }},
    };
    std::vector<ImDrawVert> before;
    for (const auto &c : changes) {
        c.change();
        const std::vector<ImDrawVert> painted = in_steps();
        expect_same(painted, afresh(), c.what, 0);
        if (!before.empty()) {
            EXPECT_FALSE(painted.size() == before.size() &&
                         std::equal(painted.begin(), painted.end(), before.begin(),
                                    [](const ImDrawVert &x, const ImDrawVert &y) {
                                        return x.pos.x == y.pos.x && x.pos.y == y.pos.y;
                                    }))
                << c.what << ": the terrain drawn moved";
        }
        before = painted;
    }
}

// Steps that stop once their time is spent, in the iso-lines and between
// roads, go on where they stopped: with no time at all (a share of the
// iso-lines or one road a step) and with a step's usual time they paint
// what a painting at once paints, though a painting at once ran between
// two of them.
TEST_F(TerrainPlan, StepsOutOfTimeGoOnWhereTheyStopped) {
    Layout l = scenery_board();
    for (int k = 1; k <= 3; ++k) {
        Road r = l.terrain->roads[0];
        for (Vec2 &q : r.points)
            q = q + Vec2{0, 60.0 * k};
        l.terrain->roads.push_back(r);
    }
    App &a = open(l);
    PaintFrame context;
    const view::Mapping m{{0, 0}, 0.5f, {0, 0}};
    const auto at_once = [&] {
        List l;
        ui::Painter p(l.list, m, nullptr, nullptr);
        paint_terrain(a, p, kCanvas);
        return l.vertices();
    };
    const std::vector<ImDrawVert> whole = at_once();
    ASSERT_TRUE(a.ground_picture);
    std::size_t segments = 0;
    for (const ContourLevel &level : a.ground_picture->iso)
        segments += level.segments.size();
    ASSERT_GT(segments, 600u) << "iso-lines enough for shares of them";
    for (const auto budget : {std::chrono::steady_clock::duration::zero(), ui::TerrainSteps{}.budget}) {
        List l;
        ui::Painter p(l.list, m, nullptr, nullptr);
        ui::TerrainSteps at{.budget = budget};
        std::size_t step = 0;
        const bool no_time = budget == std::chrono::steady_clock::duration::zero();
        while (paint_terrain_step(a, p, kCanvas, step, at)) {
            if (++step == 1) {
                EXPECT_EQ(at_once().size(), whole.size());
            }
        }
        if (no_time) {
            EXPECT_GE(step, segments / 256 + 4 + 2) << "the iso-lines in shares, the roads one a step";
        }
        expect_same(l.vertices(), whole, no_time ? "no time" : "a step's time", 0);
    }
}

TEST_F(TerrainPlan, RoadBridgeDecksFollowTheLoop) {
    const struct {
        bool closed;
        std::size_t bridge;
        std::size_t parapets;
    } cases[] = {
        {true, 3, 2},  // a loop's last segment runs back to the first point
        {false, 3, 0}, // the last point of an open road starts no segment
        {false, 1, 2},
    };
    for (const auto &c : cases) {
        Terrain t;
        Road r;
        r.points = {{100, 100}, {500, 100}, {500, 400}, {100, 400}};
        r.width_mm = 40;
        r.closed = c.closed;
        r.bridges = {c.bridge};
        t.roads.push_back(r);
        App &a = open(board_with(t));
        ImU32 parapet = 0;
        const auto counts = paint(1, {0, 0}, [&](ui::Painter &p) {
            parapet = ui::context().dark ? ui::rgba(230, 232, 236) : ui::rgba(30, 32, 36);
            paint_bridges_and_portals(a, p, kCanvas);
        });
        EXPECT_EQ(counts.of("", parapet).shapes, c.parapets) << c.closed << " " << c.bridge;
    }
}

} // namespace
} // namespace cv::gui::test
