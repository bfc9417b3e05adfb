// Deriving grades, sections and kit bridges again for a layout read from a file.
#include "cv/edit/refresh.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "cv/edit/session.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

const KitRef kRefreshKit{"Märklin", "7262"}; // bridge kit, 180 mm

// e1, e2 climbing 10 mm each, without slopes as an old file has them.
Layout climbing_chain() {
    Layout l = test::chain(2);
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        l.nodes[i].pos.z = 10.0 * static_cast<double>(i);
    for (Edge &e : l.edges) {
        e.height_a = e.a == "n0" ? 0 : 10;
        e.height_b = e.height_a + 10;
    }
    return l;
}

TEST(RefreshDerived, RefitsGradesOnlyWhenNoEdgeHasASlope) {
    Layout l = climbing_chain();
    EXPECT_EQ(refresh_derived(l), (DerivedCounts{0, 0}));
    EXPECT_TRUE(l.edges[0].slope_a.has_value());

    // A file that has slopes keeps them as written; so does a level one.
    Layout sloped = climbing_chain();
    sloped.edges[1].slope_a = 0.5;
    const Layout before = sloped;
    refresh_derived(sloped);
    EXPECT_EQ(sloped, before);
    Layout level = test::chain(2);
    refresh_derived(level);
    EXPECT_EQ(level, test::chain(2));
}

TEST(RefreshDerived, KitBridgesCountAndMarkTheOpenedSessionChanged) {
    Layout l = test::chain(2);
    l.edges[0].support = kRefreshKit;
    l.edges[0].bridge = true;
    Layout copy = l;
    EXPECT_EQ(refresh_derived(copy), (DerivedCounts{0, 1}));
    EXPECT_FALSE(copy.edges[0].bridge);
    ASSERT_EQ(copy.bridges.size(), 1u);
    EXPECT_EQ(copy.bridges[0].edge, "e1");

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("cv-edit-refresh-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(save_layout_file(dir / "kits.cv-layout.json", l).ok());
    ASSERT_TRUE(save_layout_file(dir / "grade.cv-layout.json", climbing_chain()).ok());
    auto kits = EditSession::open(tracklib::Library::global(), dir / "kits.cv-layout.json");
    auto grade = EditSession::open(tracklib::Library::global(), dir / "grade.cv-layout.json");
    ASSERT_TRUE(kits.ok() && grade.ok());
    EXPECT_TRUE(kits->dirty());
    EXPECT_EQ(kits->layout().bridges.size(), 1u);
    EXPECT_FALSE(grade->dirty()); // the refit of the grades alone is no change
    EXPECT_TRUE(grade->layout().edges[0].slope_a.has_value());
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace cv::edit
