/*
 * Describes the terrain's JSON form as compile-time data: an EnumNames table pairs enum values
 * with their text, and a Record pairs keys with member pointers in a constexpr tuple that the
 * generic code of cv/json/record.hpp works from. There is no reading or writing code here, so
 * editing a key, an enum text or an omission rule changes the file format itself. Terrain is the
 * root, and the other records describe the elements of its lists and optional parts. The language
 * needs a specialisation to be declared before the first use that would instantiate it, so the
 * element records stand ahead of the root.
 */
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

// These strings are what the file holds. Changing one leaves existing files with a text that no
// longer matches a value, and a new enumerator needs a row here to gain a text.
template <> struct EnumNames<TreeKind> {
    static constexpr EnumName<TreeKind> names[]{
        {TreeKind::spruce, "spruce"},
        {TreeKind::pine, "pine"},
        {TreeKind::beech, "beech"},
        {TreeKind::birch, "birch"},
        {TreeKind::bush, "bush"},
    };
};
// The texts gravel and water need to be unique within this table only: RoadSurface has its own
// gravel, and the enum type of the member decides which table applies.
template <> struct EnumNames<CoverKind> {
    static constexpr EnumName<CoverKind> names[]{
        {CoverKind::meadow, "meadow"},
        {CoverKind::field, "field"},
        {CoverKind::gravel, "gravel"},
        {CoverKind::water, "water"},
    };
};
template <> struct EnumNames<RoadSurface> {
    static constexpr EnumName<RoadSurface> names[]{
        {RoadSurface::asphalt, "asphalt"},
        {RoadSurface::cobbles, "cobbles"},
        {RoadSurface::gravel, "gravel"},
    };
};
template <> struct EnumNames<WallStyle> {
    static constexpr EnumName<WallStyle> names[]{
        {WallStyle::natural_stone, "natural_stone"},
        {WallStyle::ashlar, "ashlar"},
        {WallStyle::concrete, "concrete"},
        {WallStyle::brick, "brick"},
        {WallStyle::rock, "rock"},
    };
};

// Both sides are required, so a handle pair is either complete or an error. The records below drop
// their whole handles list when it is empty rather than writing partial pairs.
template <> struct Record<Handles> {
    using S = Handles;
    static constexpr std::string_view name = "Handles";
    // A tuple, not an array, because the entries are typed by the member they point to; its type
    // is deduced from the req and opt calls.
    static constexpr std::tuple fields{
        req("back", &S::back),
        req("ahead", &S::ahead),
    };
};
// A height of 0 is a real height, so it is written like any other value instead of being dropped.
template <> struct Record<HeightPoint> {
    using S = HeightPoint;
    static constexpr std::string_view name = "HeightPoint";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("height_mm", &S::height_mm),
    };
};
// The heights lie row by row: node (c, r) is tenths[c + nx * r], so with nx = 3 column 1 of row 2
// is entry 7. Since nx, ny and the list are separate keys, a file can contradict itself;
// sculpt_node_count compares them before the grid is used.
template <> struct Record<Sculpt> {
    using S = Sculpt;
    static constexpr std::string_view name = "Sculpt";
    static constexpr std::tuple fields{
        req("origin", &S::origin),
        req("cell_mm", &S::cell_mm),
        req("nx", &S::nx),
        req("ny", &S::ny),
        req("tenths", &S::tenths),
    };
};
template <> struct Record<Contour> {
    using S = Contour;
    static constexpr std::string_view name = "Contour";
    static constexpr std::tuple fields{
        req("points", &S::points),
        opt("handles", &S::handles, Omit::Empty),
        req("height_mm", &S::height_mm),
        opt("flat", &S::flat, Omit::False),
    };
};
// shift_mm drops out at zero because zero and no shift mean the same. The sizes use Omit::Absent
// instead, which keeps a value that was set, even 0, apart from one that was never given.
template <> struct Record<Portal> {
    using S = Portal;
    static constexpr std::string_view name = "Portal";
    static constexpr std::tuple fields{
        req("node", &S::node),
        opt("shift_mm", &S::shift_mm, Omit::Zero),
        opt("width_mm", &S::width_mm, Omit::Absent),
        opt("height_mm", &S::height_mm, Omit::Absent),
        opt("style", &S::style, Omit::Absent),
        opt("cliff_mm", &S::cliff_mm, Omit::Absent),
        opt("with", &S::with, Omit::Absent),
    };
};
// seed may be missing on reading but is written even at its default, so a saved forest states the
// seed it has. per_m2 is trees per square metre of the outline: 0.05 over 200 m² gives 10 trees in
// forest_tree_count.
template <> struct Record<Forest> {
    using S = Forest;
    static constexpr std::string_view name = "Forest";
    static constexpr std::tuple fields{
        req("outline", &S::outline),
        opt("handles", &S::handles, Omit::Empty),
        req("per_m2", &S::per_m2),
        req("mix", &S::mix),
        req("min_mm", &S::min_mm),
        req("max_mm", &S::max_mm),
        opt("seed", &S::seed, Omit::Never),
    };
};
template <> struct Record<Tree> {
    using S = Tree;
    static constexpr std::string_view name = "Tree";
    static constexpr std::tuple fields{
        req("pos", &S::pos),
        req("kind", &S::kind),
        req("height_mm", &S::height_mm),
    };
};
template <> struct Record<PoleLine> {
    using S = PoleLine;
    static constexpr std::string_view name = "PoleLine";
    static constexpr std::tuple fields{
        req("run", &S::run),
        req("spacing_mm", &S::spacing_mm),
        opt("left", &S::left, Omit::False),
    };
};
// Unset sizes and style stay unset through a load and save, so the file never pins a wall to
// whatever default was in force at the time.
template <> struct Record<Wall> {
    using S = Wall;
    static constexpr std::string_view name = "Wall";
    static constexpr std::tuple fields{
        req("points", &S::points),
        opt("handles", &S::handles, Omit::Empty),
        opt("high_mm", &S::high_mm, Omit::Absent),
        opt("low_mm", &S::low_mm, Omit::Absent),
        opt("thickness_mm", &S::thickness_mm, Omit::Absent),
        opt("style", &S::style, Omit::Absent),
        opt("top", &S::top, Omit::Empty),
        opt("foot", &S::foot, Omit::Empty),
    };
};
// name is a string under the empty rule: an empty name and a missing one are the same thing in the
// file.
template <> struct Record<Profile> {
    using S = Profile;
    static constexpr std::string_view name = "Profile";
    static constexpr std::tuple fields{
        req("points", &S::points),
        opt("handles", &S::handles, Omit::Empty),
        opt("heights", &S::heights, Omit::Empty),
        opt("frame", &S::frame, Omit::False),
        opt("name", &S::name, Omit::Empty),
        opt("sampled", &S::sampled, Omit::Empty),
    };
};
// bridges holds indices of the points where bridged stretches start. Their range depends on
// closed: four points allow 0 to 2 on an open road and 0 to 3 on a closed one, which
// road_bridge_spans checks.
template <> struct Record<Road> {
    using S = Road;
    static constexpr std::string_view name = "Road";
    static constexpr std::tuple fields{
        req("points", &S::points),
        opt("handles", &S::handles, Omit::Empty),
        req("width_mm", &S::width_mm),
        opt("surface", &S::surface, Omit::Never),
        opt("closed", &S::closed, Omit::False),
        opt("heights", &S::heights, Omit::Empty),
        opt("bridges", &S::bridges, Omit::Empty),
        opt("barrier_address", &S::barrier_address, Omit::Absent),
    };
};
// surface is written even at its default, so changing that default in code does not alter squares
// already saved.
template <> struct Record<Square> {
    using S = Square;
    static constexpr std::string_view name = "Square";
    static constexpr std::tuple fields{
        req("outline", &S::outline),
        opt("handles", &S::handles, Omit::Empty),
        req("level_mm", &S::level_mm),
        opt("surface", &S::surface, Omit::Never),
    };
};
template <> struct Record<GroundCover> {
    using S = GroundCover;
    static constexpr std::string_view name = "GroundCover";
    static constexpr std::tuple fields{
        req("outline", &S::outline),
        opt("handles", &S::handles, Omit::Empty),
        opt("kind", &S::kind, Omit::Never),
    };
};
template <> struct Record<WaterStep> {
    using S = WaterStep;
    static constexpr std::string_view name = "WaterStep";
    static constexpr std::tuple fields{
        req("line", &S::line),
        req("level_mm", &S::level_mm),
    };
};
// steps is left out for water with a single level, which level_mm alone describes.
template <> struct Record<Water> {
    using S = Water;
    static constexpr std::string_view name = "Water";
    static constexpr std::tuple fields{
        req("outline", &S::outline),
        opt("handles", &S::handles, Omit::Empty),
        req("level_mm", &S::level_mm),
        opt("depth_mm", &S::depth_mm, Omit::Absent),
        opt("steps", &S::steps, Omit::Empty),
    };
};

// Nothing is required here, so an empty object is a valid terrain. An unset cell_mm stays unset in
// the file; terrain_cell_mm puts the caller's fallback in its place at the time of use.
template <> struct Record<Terrain> {
    using S = Terrain;
    static constexpr std::string_view name = "Terrain";
    static constexpr std::tuple fields{
        opt("cell_mm", &S::cell_mm, Omit::Absent),
        opt("contours", &S::contours, Omit::Empty),
        opt("points", &S::points, Omit::Empty),
        opt("sculpt", &S::sculpt, Omit::Absent),
        opt("walls", &S::walls, Omit::Empty),
        opt("waters", &S::waters, Omit::Empty),
        opt("portals", &S::portals, Omit::Empty),
        opt("portal_style", &S::portal_style, Omit::Absent),
        opt("pier_interval_mm", &S::pier_interval_mm, Omit::Absent),
        opt("forests", &S::forests, Omit::Empty),
        opt("trees", &S::trees, Omit::Empty),
        opt("pole_lines", &S::pole_lines, Omit::Empty),
        opt("roads", &S::roads, Omit::Empty),
        opt("squares", &S::squares, Omit::Empty),
        opt("covers", &S::covers, Omit::Empty),
        opt("profiles", &S::profiles, Omit::Empty),
        opt("skin", &S::skin, Omit::False),
        opt("track_height_mm", &S::track_height_mm, Omit::Absent),
        opt("roadbed_half_mm", &S::roadbed_half_mm, Omit::Absent),
    };
};

} // namespace cv::json
