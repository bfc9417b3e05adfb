#pragma once
// File form of the terrain: the root record with its sculpted grid and
// height points, contours, portals, curve handles, walls, profiles,
// vegetation, pole lines, roads, squares, ground covers and water.
// Optional values are left out while unset, lists while empty and flags
// while false, so an omitted key always reads back as what was left out.

#include <array>
#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv::json {

template <> struct EnumNames<TreeKind> {
    static constexpr std::array<std::string_view, 5> names{"spruce", "pine", "beech", "birch",
                                                           "bush"};
};
template <> struct EnumNames<CoverKind> {
    static constexpr std::array<std::string_view, 4> names{"meadow", "field", "gravel", "water"};
};
template <> struct EnumNames<RoadSurface> {
    static constexpr std::array<std::string_view, 3> names{"asphalt", "cobbles", "gravel"};
};
template <> struct EnumNames<WallStyle> {
    static constexpr std::array<std::string_view, 5> names{"natural_stone", "ashlar", "concrete",
                                                           "brick", "rock"};
};

template <> struct Record<Handles> {
    static constexpr std::string_view name = "Handles";
    static constexpr auto fields =
        std::make_tuple(req("back", &Handles::back), req("ahead", &Handles::ahead));
};
template <> struct Record<HeightPoint> {
    static constexpr std::string_view name = "HeightPoint";
    static constexpr auto fields =
        std::make_tuple(req("x", &HeightPoint::x), req("y", &HeightPoint::y),
                        req("height_mm", &HeightPoint::height_mm));
};
template <> struct Record<Sculpt> {
    static constexpr std::string_view name = "Sculpt";
    static constexpr auto fields = std::make_tuple(
        req("origin", &Sculpt::origin), req("cell_mm", &Sculpt::cell_mm), req("nx", &Sculpt::nx),
        req("ny", &Sculpt::ny), req("tenths", &Sculpt::tenths));
};
template <> struct Record<Contour> {
    static constexpr std::string_view name = "Contour";
    static constexpr auto fields = std::make_tuple(
        req("points", &Contour::points), opt("handles", &Contour::handles, Omit::Empty),
        req("height_mm", &Contour::height_mm), opt("flat", &Contour::flat, Omit::False));
};
template <> struct Record<Portal> {
    static constexpr std::string_view name = "Portal";
    static constexpr auto fields = std::make_tuple(
        req("node", &Portal::node), opt("shift_mm", &Portal::shift_mm, Omit::Zero),
        opt("width_mm", &Portal::width_mm, Omit::Absent),
        opt("height_mm", &Portal::height_mm, Omit::Absent),
        opt("style", &Portal::style, Omit::Absent),
        opt("cliff_mm", &Portal::cliff_mm, Omit::Absent), opt("with", &Portal::with, Omit::Absent));
};
template <> struct Record<Forest> {
    static constexpr std::string_view name = "Forest";
    static constexpr auto fields = std::make_tuple(
        req("outline", &Forest::outline), opt("handles", &Forest::handles, Omit::Empty),
        req("per_m2", &Forest::per_m2), req("mix", &Forest::mix), req("min_mm", &Forest::min_mm),
        req("max_mm", &Forest::max_mm), opt("seed", &Forest::seed, Omit::Zero));
};
template <> struct Record<Tree> {
    static constexpr std::string_view name = "Tree";
    static constexpr auto fields = std::make_tuple(req("pos", &Tree::pos), req("kind", &Tree::kind),
                                                   req("height_mm", &Tree::height_mm));
};
template <> struct Record<PoleLine> {
    static constexpr std::string_view name = "PoleLine";
    static constexpr auto fields =
        std::make_tuple(req("run", &PoleLine::run), req("spacing_mm", &PoleLine::spacing_mm),
                        opt("left", &PoleLine::left, Omit::False));
};
template <> struct Record<Wall> {
    static constexpr std::string_view name = "Wall";
    static constexpr auto fields = std::make_tuple(
        req("points", &Wall::points), opt("handles", &Wall::handles, Omit::Empty),
        opt("high_mm", &Wall::high_mm, Omit::Absent), opt("low_mm", &Wall::low_mm, Omit::Absent),
        opt("thickness_mm", &Wall::thickness_mm, Omit::Absent),
        opt("style", &Wall::style, Omit::Absent), opt("top", &Wall::top, Omit::Empty),
        opt("foot", &Wall::foot, Omit::Empty));
};
template <> struct Record<Profile> {
    static constexpr std::string_view name = "Profile";
    static constexpr auto fields = std::make_tuple(
        req("points", &Profile::points), opt("handles", &Profile::handles, Omit::Empty),
        opt("heights", &Profile::heights, Omit::Empty), opt("frame", &Profile::frame, Omit::False),
        opt("name", &Profile::name, Omit::Empty), opt("sampled", &Profile::sampled, Omit::Empty));
};
template <> struct Record<Road> {
    static constexpr std::string_view name = "Road";
    static constexpr auto fields = std::make_tuple(
        req("points", &Road::points), opt("handles", &Road::handles, Omit::Empty),
        req("width_mm", &Road::width_mm), opt("surface", &Road::surface, Omit::Default),
        opt("closed", &Road::closed, Omit::False), opt("heights", &Road::heights, Omit::Empty),
        opt("bridges", &Road::bridges, Omit::Empty),
        opt("barrier_address", &Road::barrier_address, Omit::Absent));
};
template <> struct Record<Square> {
    static constexpr std::string_view name = "Square";
    static constexpr auto fields = std::make_tuple(
        req("outline", &Square::outline), opt("handles", &Square::handles, Omit::Empty),
        req("level_mm", &Square::level_mm), opt("surface", &Square::surface, Omit::Default));
};
template <> struct Record<GroundCover> {
    static constexpr std::string_view name = "GroundCover";
    static constexpr auto fields = std::make_tuple(
        req("outline", &GroundCover::outline), opt("handles", &GroundCover::handles, Omit::Empty),
        opt("kind", &GroundCover::kind, Omit::Default));
};
template <> struct Record<WaterStep> {
    static constexpr std::string_view name = "WaterStep";
    static constexpr auto fields =
        std::make_tuple(req("line", &WaterStep::line), req("level_mm", &WaterStep::level_mm));
};
template <> struct Record<Water> {
    static constexpr std::string_view name = "Water";
    static constexpr auto fields = std::make_tuple(
        req("outline", &Water::outline), opt("handles", &Water::handles, Omit::Empty),
        req("level_mm", &Water::level_mm), opt("depth_mm", &Water::depth_mm, Omit::Absent),
        opt("steps", &Water::steps, Omit::Empty));
};

template <> struct Record<Terrain> {
    using T = Terrain;
    static constexpr std::string_view name = "Terrain";
    static constexpr auto fields = std::make_tuple(
        opt("cell_mm", &T::cell_mm, Omit::Absent), opt("contours", &T::contours, Omit::Empty),
        opt("points", &T::points, Omit::Empty), opt("sculpt", &T::sculpt, Omit::Absent),
        opt("walls", &T::walls, Omit::Empty), opt("waters", &T::waters, Omit::Empty),
        opt("portals", &T::portals, Omit::Empty),
        opt("portal_style", &T::portal_style, Omit::Absent),
        opt("pier_interval_mm", &T::pier_interval_mm, Omit::Absent),
        opt("forests", &T::forests, Omit::Empty), opt("trees", &T::trees, Omit::Empty),
        opt("pole_lines", &T::pole_lines, Omit::Empty), opt("roads", &T::roads, Omit::Empty),
        opt("squares", &T::squares, Omit::Empty), opt("covers", &T::covers, Omit::Empty),
        opt("profiles", &T::profiles, Omit::Empty), opt("skin", &T::skin, Omit::False),
        opt("track_height_mm", &T::track_height_mm, Omit::Absent),
        opt("roadbed_half_mm", &T::roadbed_half_mm, Omit::Absent));
};

} // namespace cv::json
