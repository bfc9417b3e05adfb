// Samples along lines: equal steps, the track's height near a point, the
// heights of a terrain line and the ground's profile.

#include <gtest/gtest.h>

#include "app/canvas/view/sampling.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"

namespace cv::gui {
namespace {

std::vector<double> positions(const std::vector<std::pair<double, double>> &profile) {
    std::vector<double> out;
    for (const auto &[at, h] : profile)
        out.push_back(at);
    return out;
}

TEST(Sampling, LineSamplesAtEqualSteps) {
    const std::vector<Vec2> line{{0, 0}, {100, 0}};
    const auto lengths = geom::cumulative_lengths(line);
    const auto all = view::line_samples(line, lengths, 100, 4, 0, 4);
    ASSERT_EQ(all.size(), 5u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_DOUBLE_EQ(all[i].along, 25.0 * static_cast<double>(i));
        EXPECT_EQ(all[i].point, (Vec2{25.0 * static_cast<double>(i), 0}));
        EXPECT_EQ(all[i].dir, (Vec2{1, 0}));
    }
    const auto part = view::line_samples(line, lengths, 100, 4, 3, 3);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_DOUBLE_EQ(part[0].along, 75);
}

TEST(Sampling, TrackHeightNearestWithinButNotAt150Mm) {
    const std::vector<std::vector<TrackSample>> edges{
        {{150, 0, 1, {}}, {0, 149.9, 2, {}}},
        {{-149.9, 0, 3, {}}},
    };
    // Equally near: the earlier edge's sample.
    auto h = view::track_height_near(edges, {0, 0});
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->second, 2);
    EXPECT_NEAR(h->first, 149.9, 1e-9);
    // Samples before the lists come first.
    const TrackSample before[] = {{0, -149.9, 7, {}}};
    EXPECT_DOUBLE_EQ(view::track_height_near(edges, {0, 0}, before)->second, 7);
    const std::vector<std::vector<TrackSample>> far{{{150, 0, 1, {}}}};
    EXPECT_FALSE(view::track_height_near(far, {0, 0}));
}

TEST(Sampling, StripHeightsEditedElseInterpolated) {
    const std::vector<ProfilePoint> points{{0, 10}, {100, 30}};
    const double at[] = {-50, 50, 60, 200};
    const std::optional<double> edited[] = {std::nullopt, std::nullopt, 99.0};
    const auto h = strip::heights_at(at, edited, points);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_DOUBLE_EQ(h[0].second, 10); // the end value beyond the points
    EXPECT_DOUBLE_EQ(h[1].second, 20);
    EXPECT_DOUBLE_EQ(h[2].second, 99);
    EXPECT_DOUBLE_EQ(h[3].second, 30);
    for (const auto &[d, height] : strip::heights_at(at, {}, {}))
        EXPECT_DOUBLE_EQ(height, 0) << d;
}

TEST(Sampling, ProfileAlongALine) {
    const Vec2 a{0, 0}, b{1000, 0};
    EXPECT_EQ(positions(terrain::profile_along(a, b, {}, 300, nullptr, 0)),
              (std::vector<double>{0, 250, 500, 750, 1000}));
    EXPECT_EQ(terrain::profile_along(a, b, {}, 0.2, nullptr, 0).size(), 1001u);
    // Crossings 0.6 mm apart count once; one 0.4 mm from the start is
    // dropped and the start kept.
    const std::vector<std::vector<Vec2>> lines{
        {{400, -1}, {400, 1}}, {{400.6, -1}, {400.6, 1}}, {{0.4, -1}, {0.4, 1}}};
    EXPECT_EQ(positions(terrain::profile_along(a, b, lines, 1000, nullptr, 0)),
              (std::vector<double>{0, 400, 1000}));

    // Ground rising 1 mm per mm: the ends are looked up 0.5 mm inside and
    // heights come in half millimetres; where the field has no ground the
    // default holds.
    HeightField field;
    field.origin = {0, -10};
    field.cell_mm = 1000;
    field.nx = 2;
    field.ny = 2;
    field.heights = {0, 1000, 0, 1000};
    const auto ground = terrain::profile_along(a, b, {}, 500, &field, -7);
    ASSERT_EQ(ground.size(), 3u);
    EXPECT_EQ(ground[0], (std::pair<double, double>{0, 0.5}));
    EXPECT_EQ(ground[1], (std::pair<double, double>{500, 500}));
    EXPECT_EQ(ground[2], (std::pair<double, double>{1000, 999.5}));
    const auto outside = terrain::profile_along({0, 2000}, {100, 2000}, {}, 100, &field, -7);
    EXPECT_DOUBLE_EQ(outside.back().second, -7);
    const auto short_line = terrain::profile_along(a, {0.6, 0}, {}, 10, &field, 0);
    ASSERT_EQ(short_line.size(), 1u);
    EXPECT_DOUBLE_EQ(short_line[0].first, 0.6);
    EXPECT_DOUBLE_EQ(short_line[0].second, 0.5);
}

} // namespace
} // namespace cv::gui
