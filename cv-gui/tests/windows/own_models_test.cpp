// Own 3D models: reading a file into an import, the model as stored, ids,
// keeping and removing, the previews' order and triangles, and the window.

#include <cmath>
#include <fstream>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "app/windows/own_models.hpp"
#include "cv/base/read_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/mesh/formats.hpp"
#include "cv/testing/process_group.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "harness/paint_frame.hpp"
#include "plan_app.hpp"
#include "ui/windows/own_models_ui.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using own_models::OwnModelImport;
using tracklib::KitCatalogue;
using tracklib::KitFile;

// An ASCII STL of one triangle per three points.
std::string stl_of(const std::vector<mesh::Point> &corners) {
    std::string s = "solid m\n";
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        s += "facet normal 0 0 0\nouter loop\n";
        for (std::size_t k = i; k < i + 3; ++k)
            s += "vertex " + std::to_string(corners[k][0]) + " " + std::to_string(corners[k][1]) +
                 " " + std::to_string(corners[k][2]) + "\n";
        s += "endloop\nendfacet\n";
    }
    return s + "endsolid m\n";
}

fs::path put(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A mast-like model 123.456 mm high: one upright triangle.
const std::vector<mesh::Point> kUpright{{0, 0, 0}, {10, 0, 0}, {0, 5, 123.456}};

mesh::Mesh mesh_of(std::vector<mesh::Point> points, std::vector<mesh::Triangle> triangles) {
    mesh::Mesh m;
    m.points = std::move(points);
    m.triangles = std::move(triangles);
    return m;
}

TEST(OwnModelLoad, NamesKindHeightAndScaleComeFromTheFile) {
    cv::test::TempDir dir;
    put(dir.path() / "Tall Mast 2.stl", stl_of(kUpright));
    put(dir.path() / "station.obj", "v 0 0 0\nv 1 0 0\nv 0 1 2\nf 1 2 3\n");
    put(dir.path() / "BIGMAST.STL", stl_of(kUpright));
    const struct {
        const char *file;
        const char *name, *kind;
        double height;
    } cases[] = {
        {"Tall Mast 2.stl", "Tall Mast 2", "mast", 123.5},
        {"station.obj", "station", "house", 1.0}, // OBJ's up is y
        {"BIGMAST.STL", "BIGMAST", "mast", 123.5},
    };
    for (const auto &c : cases) {
        auto loaded = own_models::load_model(dir.path() / c.file, 160);
        ASSERT_TRUE(loaded.ok()) << c.file << ": " << loaded.error();
        EXPECT_EQ(loaded->source, c.file);
        EXPECT_EQ(loaded->name, c.name);
        EXPECT_EQ(loaded->kind, c.kind);
        EXPECT_DOUBLE_EQ(loaded->height_mm, c.height) << c.file;
        EXPECT_EQ(loaded->made_for, 160);
        EXPECT_EQ(loaded->turns, 0);
        EXPECT_EQ(loaded->tips, 0);
        EXPECT_FLOAT_EQ(loaded->colour[1], 0.47f);
    }

    // The loader's own text, unchanged.
    const fs::path missing = dir.path() / "missing.stl", other = dir.path() / "notes.txt";
    put(other, "text");
    for (const fs::path &p : {missing, other}) {
        auto failed = own_models::load_model(p, 87);
        ASSERT_FALSE(failed.ok()) << p;
        EXPECT_EQ(failed.error(), mesh::formats::load_model(p).error());
    }
}

TEST(OwnModelLoad, AModelOfNoSizeOrNoFiniteSizeIsNoKit) {
    cv::test::TempDir dir;
    // One point three times; a corner at infinity; both read as STL.
    put(dir.path() / "point.stl", stl_of({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}));
    put(dir.path() / "far.stl", "solid f\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 inf 1\n"
                                "endloop\nendsolid f\n");
    auto point = own_models::load_model(dir.path() / "point.stl", 87);
    ASSERT_FALSE(point.ok());
    EXPECT_EQ(point.error(), "the model has no size: 0 \u00d7 0 \u00d7 0 mm");
    auto far = own_models::load_model(dir.path() / "far.stl", 87);
    ASSERT_FALSE(far.ok());
    EXPECT_EQ(far.error(), "the model's size is not finite: 1 \u00d7 inf \u00d7 1 mm");

    // Nor is an import whose mesh came to nothing kept.
    OwnModelImport im;
    im.name = "flat";
    im.mesh = mesh_of({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}});
    auto kept = own_models::kept_model(im, {});
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error(), "the model has no size: 0 \u00d7 0 \u00d7 0 mm");
}

TEST(OwnModelMesh, TipsTurnsScalesAndStandsTheModel) {
    OwnModelImport im;
    im.mesh = mesh_of({{0, 0, 0}, {1, 2, 3}}, {});
    im.tips = 1;
    im.turns = 1;
    im.height_mm = 2; // the tipped extent in z: unscaled
    auto near = [](const mesh::Point &a, const mesh::Point &b) {
        return std::abs(a[0] - b[0]) < 1e-9 && std::abs(a[1] - b[1]) < 1e-9 &&
               std::abs(a[2] - b[2]) < 1e-9;
    };
    // (1, 2, 3) tipped is (1, -3, 2), turned (3, 1, 2); a house is centred
    // on its box, a mast on the points at its foot.
    im.kind = "house";
    mesh::Mesh m = own_models::own_model_mesh(im);
    EXPECT_TRUE(near(m.points[0], {-1.5, -0.5, 0}));
    EXPECT_TRUE(near(m.points[1], {1.5, 0.5, 2}));
    im.kind = "mast";
    m = own_models::own_model_mesh(im);
    EXPECT_TRUE(near(m.points[0], {0, 0, 0}));
    EXPECT_TRUE(near(m.points[1], {3, 1, 2}));

    // Scaled to the height, and a flat model keeps its size.
    im.height_mm = 20;
    EXPECT_TRUE(near(own_models::own_model_mesh(im).points[1], {30, 10, 20}));
    im = OwnModelImport{};
    im.mesh = mesh_of({{0, 0, 5}, {4, 2, 5}}, {});
    im.height_mm = 50;
    m = own_models::own_model_mesh(im);
    EXPECT_TRUE(near(m.size(), {4, 2, 0}));
    EXPECT_TRUE(near(m.points[0], {-2, -1, 0}));
}

TEST(OwnModelIds, NamesBecomeUniqueIds) {
    const struct {
        const char *name, *id;
    } cases[] = {
        {"Tall Mast 2", "tall-mast-2"},
        {"  Signal - Box  ", "signal-box"},
        {"\u00c4\u00d6\u00dc \u2026!", "model"},
        {"", "model"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(own_models::base_id(c.name), c.id) << c.name;
    std::vector<KitFile> files(2);
    auto kit = [](const char *id) {
        tracklib::Kit k;
        k.part_no = id;
        return k;
    };
    EXPECT_EQ(own_models::unique_id("Tall Mast", files), "tall-mast");
    files[0].kits.push_back(kit("tall-mast"));
    EXPECT_EQ(own_models::unique_id("Tall Mast", files), "tall-mast-2");
    files[1].kits.push_back(kit("tall-mast-2"));
    EXPECT_EQ(own_models::unique_id("Tall-Mast", files), "tall-mast-3");
}

class OwnModelStore : public PlanAppTest {
  protected:
    OwnModelStore() : store({}, {}, dir.path() / "store") {}
    fs::path kits() const { return dir.path() / "store" / "kits"; }
    KitCatalogue store;
};

TEST_F(OwnModelStore, KeepWritesTheKitAndItsModelUnderANewId) {
    const fs::path file = put(dir.path() / "Tall Mast 2.stl", stl_of(kUpright));
    auto im = own_models::load_model(file, 87);
    ASSERT_TRUE(im.ok()) << im.error();
    im->colour = {1, 0, 0};
    ASSERT_TRUE(own_models::keep(*im, store).ok());
    ASSERT_TRUE(own_models::keep(*im, store).ok());

    ASSERT_EQ(store.user_kit_files().size(), 1u);
    const auto &kept = store.user_kit_files()[0].kits;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].part_no, "tall-mast-2");
    EXPECT_EQ(kept[1].part_no, "tall-mast-2-2");
    const tracklib::Kit &k = kept[0];
    EXPECT_EQ(k.name, "Tall Mast 2");
    EXPECT_EQ(k.category, "mast");
    EXPECT_EQ(k.note, "Imported from (Tall Mast 2.stl)");
    EXPECT_EQ(k.size_mm, (std::array<double, 3>{10, 5, 123.5}));
    EXPECT_EQ(k.made_for, 87);
    EXPECT_EQ(k.footprint.size(), 3u);
    EXPECT_EQ(k.model, "own/tall-mast-2.glb");
    auto glb = cv::read_file(kits() / "own" / "tall-mast-2.glb");
    ASSERT_TRUE(glb.ok());
    EXPECT_EQ(glb->substr(0, 4), "glTF");
    EXPECT_NE(glb->find("\"baseColorFactor\":[1"), std::string::npos);
    EXPECT_EQ(store.model_bytes("own/tall-mast-2.glb"), *glb);
    EXPECT_TRUE(fs::exists(kits() / "own-h0.json"));

    auto listed = own_models::listed_models(store.user_kit_files());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(own_models::size_text(listed[0].size), "10.0 \u00d7 5.0 \u00d7 123.5 mm");
    EXPECT_EQ(own_models::name_of(listed, "tall-mast-2-2"), "Tall Mast 2");
    EXPECT_EQ(own_models::name_of(listed, "gone"), "gone");

    // Without a settings folder nothing is kept, and the store says why.
    KitCatalogue nowhere({}, {}, std::nullopt);
    auto refused = own_models::keep(*im, nowhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_TRUE(nowhere.user_kit_files().empty());
}

TEST(OwnModelPreview, DepthOrderPaintsWhatIsNearestLast) {
    // A wall standing on the ground (x z plane at y = 10), a roof above it
    // and a front face nearer the viewer (y = -10); each listed first.
    mesh::Mesh m = mesh_of({{0, 10, 0}, {10, 10, 0}, {0, 10, 10},     // wall
                            {0, 0, 20}, {10, 0, 20}, {0, 10, 20},     // roof
                            {0, -10, 0}, {10, -10, 0}, {0, -10, 10}}, // front
                           {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    m.triangles = {{3, 4, 5}, {6, 7, 8}, {0, 1, 2}};
    EXPECT_EQ(own_models::depth_order(m, true), (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(own_models::depth_order(m, false), (std::vector<std::uint32_t>{2, 0, 1}));
    // Equal keys keep their order.
    m.triangles = {{6, 7, 8}, {0, 1, 2}};
    EXPECT_EQ(own_models::depth_order(m, true), (std::vector<std::uint32_t>{0, 1}));

    // From above the roof faces the viewer squarely (full colour), the
    // wall edge-on (0.35 of it).
    m.triangles = {{0, 1, 2}, {3, 4, 5}};
    const ScreenRect rect{100, 50, 216, 116};
    auto painted = own_models::preview_triangles(m, own_models::depth_order(m, true), true, rect,
                                                 {1.0f, 0.5f, 0.0f});
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[1].rgb, (std::array<std::uint8_t, 3>{255, 127, 0}));
    EXPECT_EQ(painted[0].rgb, (std::array<std::uint8_t, 3>{89, 44, 0}));
    // All points, 10 × 20 mm, into 200 × 100 points: 5 points per mm, the
    // box's middle (5, 0) at the rect's middle, y up.
    EXPECT_FLOAT_EQ(painted[1].at[0][0], 208 - 5 * 5);
    EXPECT_FLOAT_EQ(painted[1].at[0][1], 108);
    EXPECT_FLOAT_EQ(painted[1].at[2][1], 108 - 10 * 5);
}

TEST(OwnModelPreview, CapsDegenerateAndFlatModels) {
    mesh::Mesh m;
    for (int i = 0; i < 70000; ++i) {
        const auto b = static_cast<std::uint32_t>(m.points.size());
        m.points.insert(m.points.end(), {{double(i), 0, double(i)}, {i + 1.0, 0, double(i)}, {double(i), 1, double(i)}});
        m.triangles.push_back({b, b + 1, b + 2});
    }
    const ScreenRect rect{0, 0, 216, 216};
    const auto order = own_models::depth_order(m, true);
    const auto painted = own_models::preview_triangles(m, order, true, rect, {1, 1, 1});
    ASSERT_EQ(painted.size(), own_models::kPreviewTriangles);
    // The highest 60,000, those seen from above: the lowest painted is at
    // z = 10,000 and the last one is the top.
    const auto lowest = own_models::preview_triangles(
        m, std::span(order).subspan(10000, 1), true, rect, {1, 1, 1});
    EXPECT_EQ(painted.front().at, lowest.front().at);
    const auto top = own_models::preview_triangles(
        m, std::span(order).subspan(69999, 1), true, rect, {1, 1, 1});
    EXPECT_EQ(painted.back().at, top.front().at);

    // Flat from the front (no extent in z): scaled by x alone; a
    // degenerate triangle paints nothing.
    mesh::Mesh flat = mesh_of({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, 5, 0}},
                              {{0, 1, 2}, {0, 0, 3}});
    const auto front = own_models::preview_triangles(flat, std::vector<std::uint32_t>{0, 1}, false,
                                                     rect, {1, 1, 1});
    ASSERT_EQ(front.size(), 1u);
    EXPECT_FLOAT_EQ(front[0].at[0][0], 8);
    EXPECT_FLOAT_EQ(front[0].at[1][0], 208);
    EXPECT_FLOAT_EQ(front[0].at[0][1], 108);
    EXPECT_TRUE(own_models::preview_triangles(mesh::Mesh{}, {}, true, rect, {1, 1, 1}).empty());
}

TEST(OwnModelPreview, TheDrawnPreviewIsThePreviewsTriangles) {
    // Triangles standing across y, every 97th of them degenerate, more
    // than the cap: from the front the depth order jumps about the mesh.
    mesh::Mesh m;
    for (int i = 0; i < 61000; ++i) {
        const auto b = static_cast<std::uint32_t>(m.points.size());
        const double x = i % 250, y = (i * 7919) % 1000, z = i / 250;
        m.points.insert(m.points.end(), {{x, y, z}, {x + 1, y + (i % 3), z}, {x, y + 0.5, z + 1}});
        m.triangles.push_back({b, b + 1, i % 97 ? b + 2 : b});
    }
    const ScreenRect rect{20, 30, 240, 200};
    const std::array<float, 3> colour{0.62f, 0.64f, 0.68f};
    const auto order = own_models::depth_order(m, false);
    const auto expected = own_models::preview_triangles(m, order, false, rect, colour);
    // The degenerate ones among the last 60,000 in order are left out.
    ASSERT_LT(expected.size(), own_models::kPreviewTriangles);
    ASSERT_GT(expected.size(), own_models::kPreviewTriangles - 1000);

    PaintFrame frame;
    ImDrawList &list = frame.list();
    const int before = list.VtxBuffer.Size;
    own_models::draw_preview(list, own_models::preview_shape(m, order, false), rect, colour);
    const int drawn = list.VtxBuffer.Size - before;
    ASSERT_GE(drawn, 3 * static_cast<int>(expected.size()));
    const ImDrawVert *v = list.VtxBuffer.Data + list.VtxBuffer.Size - 3 * expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k, ++v) {
            ASSERT_EQ(v->pos.x, expected[i].at[k][0]) << i;
            ASSERT_EQ(v->pos.y, expected[i].at[k][1]) << i;
            ASSERT_EQ(v->col,
                      IM_COL32(expected[i].rgb[0], expected[i].rgb[1], expected[i].rgb[2], 255))
                << i;
        }
    // Nothing but the background for a model of no points.
    const int empty_before = list.VtxBuffer.Size;
    own_models::draw_preview(list, own_models::preview_shape(mesh::Mesh{}, {}, false), rect,
                             colour);
    EXPECT_LT(list.VtxBuffer.Size - empty_before, 100);
}

TEST_F(OwnModelStore, ThePalettesButtonOpensTheWindow) {
    App &a = with(chain(1));
    a.own_store = &store;
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("own-add-palette"));
    a.palette_tab = PaletteTab::Buildings;
    a.kit_group = "special"; // no kits above the button: it is in view
    d.frames(2);
    EXPECT_EQ(d.widget("own-add-palette").value, "Own models…");
    EXPECT_FALSE(d.shown("own-text"));
    d.click("own-add-palette");
    d.frames(2);
    EXPECT_TRUE(a.own_models_open);
    EXPECT_TRUE(d.shown("own-none"));
}

// A model file is read off the frame: while it is read the frames go on
// and the window shows its name and for how long, with Cancel in place of
// the add button. Cancel asks the read to stop and lets it go: what it
// gives after is not shown.
TEST_F(OwnModelStore, AModelIsReadOffTheFrameAndCancelStopsIt) {
    App &a = with(chain(1));
    a.own_store = &store;
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OwnModels));
    Driver d(a);
    d.frames(2);
    own_models::start_read(a, "slow.stl", [](std::stop_token stop) -> Result<OwnModelImport> {
        while (!stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fail("slow.stl: not shown");
    });
    d.frames(2);
    EXPECT_EQ(d.widget("own-reading").value, "Reading slow.stl\u2026 0 s");
    EXPECT_FALSE(d.shown("own-add"));
    platform.advance(std::chrono::seconds(2));
    d.frame();
    EXPECT_EQ(d.widget("own-reading").value, "Reading slow.stl\u2026 2 s");

    d.click("own-read-cancel");
    EXPECT_FALSE(a.own_read);
    EXPECT_TRUE(wait_until([] { return jobs_running() == 0; }));
    d.frames(2);
    EXPECT_FALSE(a.own_models_message);
    EXPECT_TRUE(d.shown("own-add"));
    EXPECT_FALSE(d.shown("own-reading"));
}

// Cancel on a COLLADA file ends the model reader's process and what the
// reader started, here a process that holds the reader's pipe.
TEST_F(OwnModelStore, CancelEndsTheModelReadersProcesses) {
    App &a = with(chain(1));
    a.own_store = &store;
    const fs::path pid = dir.path() / "reader.pid", reader = dir.path() / "reader";
    put(reader, "#!/bin/sh\necho $$ > " + pid.string() + ".part\nmv " + pid.string() + ".part " +
                    pid.string() + "\nsleep 60 &\nexec sleep 60\n");
    fs::permissions(reader, fs::perms::owner_all);
    mesh::formats::set_model_reader(reader);
    fs::copy_file(fs::path(CV_MODEL_FIXTURES) / "cube.dae", dir.path() / "house.dae");
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OwnModels));
    Driver d(a);
    d.frames(2);
    platform.answers.push_back(std::optional<Path>(dir.path() / "house.dae"));
    d.click("own-add");
    long group = 0;
    ASSERT_TRUE(wait_until([&] {
        std::ifstream in(pid);
        return in >> group && cv::test::processes_in_group(group).size() == 2;
    }));
    d.frame();
    EXPECT_EQ(d.widget("own-reading").value, "Reading house.dae\u2026 0 s");
    d.click("own-read-cancel");
    EXPECT_TRUE(cv::test::group_ends(group));
    EXPECT_TRUE(wait_until([] { return jobs_running() == 0; }));
    mesh::formats::set_model_reader(CV_MODEL_READER);
    d.frames(2);
    EXPECT_FALSE(a.own_models_message);
    EXPECT_TRUE(d.shown("own-add"));
}

TEST_F(OwnModelStore, TheWindowImportsKeepsAndRemoves) {
    App &a = with(chain(1));
    a.own_store = &store;
    const fs::path file = put(dir.path() / "Tall Mast 2.stl", stl_of(kUpright));
    const fs::path bad = put(dir.path() / "broken.obj", "v 0 0 0\nf 1 2 3\n");
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OwnModels));
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("own-none").value, "No own models yet.");

    // A file that does not read: its error, nothing pending.
    platform.answers.push_back(std::optional<Path>(bad));
    d.click("own-add");
    own_models::finish_read(a);
    d.frame();
    EXPECT_FALSE(a.own_import);
    ASSERT_TRUE(a.own_models_message);
    EXPECT_EQ(d.widget("own-message").value, *a.own_models_message);
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    ASSERT_EQ(platform.dialogs_shown[0].filters.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].filters[0].name, "3D models");
    EXPECT_EQ(platform.dialogs_shown[0].filters[0].extensions,
              (std::vector<std::string>{"stl", "obj", "ply", "3mf", "gltf", "glb", "lwo", "3ds",
                                        "fbx", "dae"}));

    platform.answers.push_back(std::optional<Path>(file));
    d.click("own-add");
    own_models::finish_read(a);
    d.frames(2);
    ASSERT_TRUE(a.own_import);
    EXPECT_FALSE(a.own_models_message);
    EXPECT_FALSE(d.shown("own-add"));
    EXPECT_EQ(d.widget("own-source").value, "Tall Mast 2.stl");
    EXPECT_EQ(d.widget("own-name").value, "Tall Mast 2");
    EXPECT_EQ(d.widget("own-kind").value, "Mast");
    EXPECT_EQ(d.widget("own-size").value, "10.0 \u00d7 5.0 \u00d7 123.5 mm");
    EXPECT_TRUE(d.shown("own-from-above-view"));
    EXPECT_TRUE(d.shown("own-front-mast"));

    // Turning: right from 0 is 3, four times left is back at 3. A tip
    // lays the model down and it is scaled to keep its height: 5 mm deep
    // becomes 123.5 high, 24.7 times; the turn swaps x and y.
    d.click("own-turn-right");
    EXPECT_EQ(a.own_import->turns, 3);
    for (int i = 0; i < 4; ++i)
        d.click("own-turn-left");
    EXPECT_EQ(a.own_import->turns, 3);
    d.click("own-tip");
    d.frame();
    EXPECT_EQ(a.own_import->tips, 1);
    EXPECT_EQ(d.widget("own-size").value, "3049.4 \u00d7 247.0 \u00d7 123.5 mm");

    // Typed heights are held within 0.5 .. 2000 mm.
    for (auto [typed, held] : {std::pair{"3000", 2000.0}, std::pair{"0.1", 0.5}}) {
        d.click("own-height");
        d.frame();
        d.type(typed);
        d.key(Key::Enter);
        d.frame();
        EXPECT_EQ(a.own_import->height_mm, held) << typed;
    }

    d.click("own-keep");
    d.frame();
    EXPECT_FALSE(a.own_import);
    EXPECT_TRUE(d.shown("own-add"));
    EXPECT_EQ(d.widget("own-model-tall-mast-2").value, "Tall Mast 2");
    EXPECT_EQ(d.widget("own-model-kind-tall-mast-2").value, "Mast");

    // Removing asks; Cancel keeps the model, Delete removes it.
    d.click("own-remove-tall-mast-2");
    d.frames(2);
    EXPECT_EQ(d.widget("own-remove-ask-title").value, "Remove Tall Mast 2?");
    d.click("own-remove-ask-cancel");
    d.frames(2);
    EXPECT_FALSE(a.own_remove_ask);
    EXPECT_TRUE(d.shown("own-model-tall-mast-2"));
    d.click("own-remove-tall-mast-2");
    d.frames(2);
    d.click("own-remove-ask-confirm");
    d.frames(2);
    EXPECT_TRUE(d.shown("own-none"));
    EXPECT_FALSE(fs::exists(kits() / "own" / "tall-mast-2.glb"));

    // Closing the window clears its flag.
    a.own_models_open = false;
    d.frame();
    EXPECT_FALSE(d.shown("own-text"));
}

// Where frames go on, a model's previews are made and its Keep is done on
// jobs: the window says so meanwhile, and a changed setting shows the
// previews before until its own are made.
TEST_F(OwnModelStore, PreviewsAndKeepAreMadeOffTheFrame) {
    App &a = with(chain(1));
    a.own_store = &store;
    a.own_off_frame = true;
    const fs::path file = put(dir.path() / "Tall Mast 2.stl", stl_of(kUpright));
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OwnModels));
    Driver d(a);
    d.frames(2);
    platform.answers.push_back(std::optional<Path>(file));
    d.click("own-add");
    own_models::finish_read(a);
    // The read may have ended within the click's frames, and its previews
    // with it: they are made again from here, and the frame that starts
    // them cannot take them.
    a.own_making.reset();
    a.own_shown.reset();
    d.frame();
    EXPECT_EQ(d.widget("own-preparing").value, "Preparing the previews…");
    EXPECT_FALSE(d.shown("own-from-above-view"));
    ASSERT_TRUE(wait_until([] { return jobs_running() == 0; }));
    d.frame();
    EXPECT_TRUE(d.shown("own-from-above-view"));
    EXPECT_EQ(d.widget("own-size").value, "10.0 \u00d7 5.0 \u00d7 123.5 mm");

    // The click's last frame starts the new previews and shows the old.
    d.click("own-tip");
    EXPECT_TRUE(d.shown("own-from-above-view"));
    EXPECT_EQ(d.widget("own-size").value, "10.0 \u00d7 5.0 \u00d7 123.5 mm");
    ASSERT_TRUE(wait_until([] { return jobs_running() == 0; }));
    d.frame();
    EXPECT_EQ(d.widget("own-size").value, "247.0 \u00d7 3049.4 \u00d7 123.5 mm");

    // The release's frame starts the keep: it is looked at before another
    // frame, which may take a quick job's result already.
    const ui::ProbeEntry keep = d.widget("own-keep");
    d.move_to(ImVec2(keep.x + keep.w / 2, keep.y + keep.h / 2));
    d.mouse(true);
    d.mouse(false);
    ASSERT_TRUE(a.own_keeping);
    EXPECT_TRUE(a.own_import);
    ASSERT_TRUE(wait_until([] { return jobs_running() == 0; }));
    d.frames(2);
    EXPECT_FALSE(a.own_import);
    EXPECT_FALSE(a.own_keeping);
    EXPECT_EQ(d.widget("own-model-tall-mast-2").value, "Tall Mast 2");
    EXPECT_TRUE(fs::exists(kits() / "own" / "tall-mast-2.glb"));
}

// COLLADA or FBX that would overflow Assimp's stack or memory (among them
// those that passed an earlier scan), glTF of 16 million empty nodes, and
// glTF that names one sparse 1 GiB file as buffers four times: each is an
// error in the window, which stays open and usable.
TEST_F(OwnModelStore, HostileModelFilesEndInAMessage) {
    mesh::formats::set_model_reader(CV_MODEL_READER);
    App &a = with(chain(1));
    a.own_store = &store;
    const std::string looped_dae =
        R"(<?xml version="1.0"?><COLLADA><library_visual_scenes><visual_scene id="s">)"
        R"(<node id="n"><instance_node url="#n"/></node></visual_scene></library_visual_scenes>)"
        R"(<scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
    const std::string looped_fbx = "; FBX 7.4.0 project file\nObjects: {\n"
                                   "\tModel: 200, \"Model::a\", \"Null\" {\n\t}\n"
                                   "\tModel: 300, \"Model::b\", \"Null\" {\n\t}\n}\n"
                                   "Connections: {\n\tC: \"OO\",200,300\n\tC: \"OO\",300,200\n"
                                   "\tC: \"OO\",200,0\n}\n";
    std::string deep_dae = "<?xml version=\"1.0\"?><COLLADA><library_visual_scenes>"
                           "<visual_scene id=\"s\">";
    for (int i = 0; i < 10'000; ++i)
        deep_dae += "<node>";
    for (int i = 0; i < 10'000; ++i)
        deep_dae += "</node>";
    deep_dae += "</visual_scene></library_visual_scenes></COLLADA>";
    std::string deep_fbx = "; FBX 7.4.0 project file\nObjects: {\n";
    for (int i = 0; i < 30'000; ++i)
        deep_fbx += "N: {";
    deep_fbx += std::string(30'000, '}') + "\n}\n";
    put(dir.path() / "huge.bin", "");
    fs::resize_file(dir.path() / "huge.bin", std::uint64_t{1} << 30);
    std::string buffers, views;
    for (int i = 0; i < 4; ++i) {
        buffers += std::string(i ? "," : "") + R"({"byteLength":1073741824,"uri":"huge.bin"})";
        views += std::string(i ? "," : "") + R"({"buffer":)" + std::to_string(i) +
                 R"(,"byteLength":36})";
    }
    const std::string four = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                             R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":)"
                             R"({"POSITION":0}}]}],"accessors":[{"bufferView":0,)"
                             R"("componentType":5126,"count":3,"type":"VEC3"}],"bufferViews":[)" +
                             views + R"(],"buffers":[)" + buffers + "]}";
    const fs::path fixtures = CV_MODEL_FIXTURES;
    std::string empty_nodes = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{})";
    for (int i = 1; i < 16'000'000; ++i)
        empty_nodes += ",{}";
    empty_nodes += "]}";
    const struct {
        fs::path file;
        std::string error;
    } cases[] = {
        {fixtures / "scene-by-id.dae",
         R"(COLLADA visual scene "s" lies inside its own instance_node)"},
        {fixtures / "scene-by-name.dae",
         R"(COLLADA visual scene "s" lies inside its own instance_node)"},
        {fixtures / "shared-node-name.dae",
         R"(COLLADA node "b" lies inside its own instance_node)"},
        {fixtures / "utf16-bom.dae", "COLLADA text in UTF-16 or UTF-32"},
        {fixtures / "dag.dae", "the COLLADA scene places more than 100000 nodes"},
        {fixtures / "comment-cr.fbx", "FBX scopes nested deeper than 256"},
        {fixtures / "comment-ff.fbx", "FBX scopes nested deeper than 256"},
        {fixtures / "nul.fbx", "FBX text with a NUL byte"},
        {fixtures / "id-1x.fbx", "FBX object 200 is connected below itself"},
        {fixtures / "id-2p63.fbx", "FBX object 200 is connected below itself"},
        {fixtures / "dag.fbx", "the FBX scene places more than 100000 objects"},
        {put(dir.path() / "empty.gltf", empty_nodes),
         "glTF: the file lists 16000000 nodes, more than the 100000 read here"},
        {put(dir.path() / "looped.dae", looped_dae),
         R"(COLLADA node "n" lies inside its own instance_node)"},
        {put(dir.path() / "deep.dae", deep_dae), "COLLADA elements nested deeper than 256"},
        {put(dir.path() / "deep.fbx", deep_fbx), "FBX scopes nested deeper than 256"},
        {put(dir.path() / "looped.fbx", looped_fbx), "FBX object 300 is connected below itself"},
        {put(dir.path() / "four.gltf", four), "glTF: the buffers hold more than 1024 MB in all"},
    };
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OwnModels));
    Driver d(a);
    d.frames(2);
    for (const auto &c : cases) {
        platform.answers.push_back(std::optional<Path>(c.file));
        d.click("own-add");
        own_models::finish_read(a);
        d.frames(2);
        EXPECT_TRUE(a.own_models_open) << c.file;
        EXPECT_FALSE(a.own_import) << c.file;
        ASSERT_TRUE(a.own_models_message) << c.file;
        EXPECT_NE(a.own_models_message->find(c.error), std::string::npos) << *a.own_models_message;
        EXPECT_EQ(d.widget("own-message").value, *a.own_models_message);
        EXPECT_TRUE(d.shown("own-add"));
    }
    // And a sound model reads after them, COLLADA through the reader's
    // child process too.
    platform.answers.push_back(std::optional<Path>(put(dir.path() / "mast.stl", stl_of(kUpright))));
    d.click("own-add");
    own_models::finish_read(a);
    d.frames(2);
    EXPECT_TRUE(a.own_import);
    d.click("own-cancel");
    d.frames(2);
    ASSERT_FALSE(a.own_import);
    platform.answers.push_back(std::optional<Path>(fixtures / "cube.dae"));
    d.click("own-add");
    own_models::finish_read(a);
    d.frames(2);
    ASSERT_TRUE(a.own_import) << a.own_models_message.value_or("");
    EXPECT_EQ(a.own_import->mesh.triangles.size(), 12u);
}

// A user with an unsaved move opens a hostile model after another in the
// real editor: each ends in the window's message, the editor goes on, and
// the move is saved afterwards.
TEST(OwnModelsUnderX, HostileModelsLeaveTheEditorAndItsUnsavedMove) {
    cv::test::TempDir dir;
    const fs::path plan = dir.path() / "plan.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, chain(1)).ok());
    const fs::path bin = dir.path() / "bin", answer = dir.path() / "answer.txt";
    fs::create_directories(bin);
    put(bin / "zenity", "#!/bin/sh\ncat " + answer.string() + "\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::uint16_t port = free_port();
    GuiProcess g({plan.string(), "--port", std::to_string(port)}, dir.path() / "config",
                 path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "plan.cv-layout.json — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    LineClient c(port);
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
    c.send(R"({"type":"Edit","command":{"op":"move","edges":["e1"],"dx":50,"dy":0},)"
           R"("propose":false,"request_id":1})");
    bool moved = false;
    for (int i = 0; i < 20 && !moved; ++i)
        if (auto line = c.line(2000); line && line->find("EditResult") != std::string::npos)
            moved = line->find("\"ok\":true") != std::string::npos;
    ASSERT_TRUE(moved);

    ASSERT_TRUE(g.click("menu-layout").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("menu-own-models").has_value(); }));
    ASSERT_TRUE(g.click("menu-own-models").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("own-add").has_value(); }));
    const fs::path fixtures = CV_MODEL_FIXTURES;
    std::string deep = "; FBX 7.4.0 project file\nObjects: {\n";
    for (int i = 0; i < 30'000; ++i)
        deep += "N: {";
    deep += std::string(30'000, '}') + "\n}\n";
    std::string huge_count;
    {
        std::ifstream in(fixtures / "cube.dae");
        huge_count.assign(std::istreambuf_iterator<char>(in), {});
        huge_count.replace(huge_count.find("count=\"24\""), 10, "count=\"4000000000\"");
    }
    const struct {
        fs::path file;
        std::string error;
    } cases[] = {
        {fixtures / "scene-by-id.dae", "lies inside its own instance_node"},
        {fixtures / "shared-node-name.dae", "lies inside its own instance_node"},
        {fixtures / "utf16-bom.dae", "COLLADA text in UTF-16 or UTF-32"},
        {fixtures / "comment-cr.fbx", "FBX scopes nested deeper than 256"},
        {fixtures / "comment-ff.fbx", "FBX scopes nested deeper than 256"},
        {fixtures / "id-1x.fbx", "FBX object 200 is connected below itself"},
        {fixtures / "id-2p63.fbx", "FBX object 200 is connected below itself"},
        {fixtures / "dag.fbx", "the FBX scene places more than 100000 objects"},
        {fixtures / "dag.dae", "the COLLADA scene places more than 100000 nodes"},
        {put(dir.path() / "deep.fbx", deep), "FBX scopes nested deeper than 256"},
        // Passes the scan; Assimp makes room for 4 billion numbers in the
        // reader's child, which stops at its memory limit.
        {put(dir.path() / "huge-count.dae", huge_count), "the model reader stopped ("},
    };
    for (const auto &m : cases) {
        std::ofstream(answer.string() + ".part") << m.file.string() << "\n";
        fs::rename(answer.string() + ".part", answer);
        ASSERT_TRUE(g.click("own-add").ok());
        EXPECT_TRUE(wait_until([&] {
            auto shown = g.probed("own-message");
            return shown && shown->value.starts_with(m.file.string() + ": ") &&
                   shown->value.find(m.error) != std::string::npos;
        })) << m.file
            << ": " << (g.probed("own-message") ? g.probed("own-message")->value : "");
        ASSERT_TRUE(g.running()) << m.file;
    }
    // A sound COLLADA file reads through the reader beside the editor.
    std::ofstream(answer.string() + ".part") << (fixtures / "cube.dae").string() << "\n";
    fs::rename(answer.string() + ".part", answer);
    ASSERT_TRUE(g.click("own-add").ok());
    EXPECT_TRUE(wait_until([&] {
        auto source = g.probed("own-source");
        return source && source->value == "cube.dae";
    })) << (g.probed("own-message") ? g.probed("own-message")->value : "");
    ASSERT_TRUE(g.click("own-cancel").ok());

    ASSERT_TRUE(g.keys("ctrl+s").ok());
    EXPECT_TRUE(wait_until([&] {
        auto saved = load_layout_file(plan);
        return saved.ok() && !saved->nodes.empty() &&
               std::abs(saved->nodes.front().pos.x - 50) < 1e-6;
    }));
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

} // namespace
} // namespace cv::gui::test
