/*
 * Describes the scenery records, mostly flat tables of a few required keys and many optional ones.
 * The choice between Omit::Zero and Omit::Absent is the point to watch: Zero makes 0 and a missing
 * key the same thing, while Absent keeps an explicit 0 in the file and drops only an unset value.
 * Changing one to the other alters what saved files mean.
 */
#pragma once
// File form of the objects around the track: baseboards with their edge
// heights and profiles, free drawings, buildings and placeholder blocks,
// scene markers, reference photos and access hatches.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/scenery.hpp"

namespace cv::json {

// Both numbers are required, so a point at distance 0 or height 0 is still written in full.
template <> struct Record<ProfilePoint> {
    using S = ProfilePoint;
    static constexpr std::string_view name = "ProfilePoint";
    static constexpr std::tuple fields{
        req("at_mm", &S::at_mm),
        req("height_mm", &S::height_mm),
    };
};

// The outline is the only required key, so a flat board at height 0 can be stored as its outline
// alone. A z_mm of 0 is dropped, whereas a thickness is dropped only when unset. The side, span
// and profile lists each vanish on their own when empty.
template <> struct Record<Board> {
    using S = Board;
    static constexpr std::string_view name = "Board";
    static constexpr std::tuple fields{
        opt("name", &S::name, Omit::Empty),
        req("outline", &S::outline),
        opt("z_mm", &S::z_mm, Omit::Zero),
        opt("thickness_mm", &S::thickness_mm, Omit::Absent),
        opt("edge_z_mm", &S::edge_z_mm, Omit::Empty),
        opt("free_edge", &S::free_edge, Omit::False),
        opt("free_sides", &S::free_sides, Omit::Empty),
        opt("wall_sides", &S::wall_sides, Omit::Empty),
        opt("backdrop_sides", &S::backdrop_sides, Omit::Empty),
        opt("backdrop_mm", &S::backdrop_mm, Omit::Absent),
        opt("edge_profile", &S::edge_profile, Omit::Empty),
        opt("free_spans", &S::free_spans, Omit::Empty),
        opt("plan", &S::plan, Omit::Empty),
        opt("module", &S::module, Omit::Empty),
        opt("layer", &S::layer, Omit::Empty),
    };
};

// The closed key is written for open and closed shapes alike, so the file always states it; the
// other optional keys appear only when filled.
template <> struct Record<Drawing> {
    using S = Drawing;
    static constexpr std::string_view name = "Drawing";
    static constexpr std::tuple fields{
        req("layer", &S::layer),
        req("points", &S::points),
        opt("closed", &S::closed),
        opt("name", &S::name, Omit::Empty),
        opt("fill", &S::fill, Omit::Absent),
        opt("plan", &S::plan, Omit::Empty),
    };
};

// The three dimensions are required, and round is written only when true, so a missing key means a
// block that is not round.
template <> struct Record<Placeholder> {
    using S = Placeholder;
    static constexpr std::string_view name = "Placeholder";
    static constexpr std::tuple fields{
        opt("name", &S::name, Omit::Empty),
        req("length_mm", &S::length_mm),
        req("width_mm", &S::width_mm),
        req("height_mm", &S::height_mm),
        opt("round", &S::round, Omit::False),
    };
};
// Heading and z follow different rules: a building with heading 0 and z 0 is written with z but no
// heading, and one without a z of its own has neither key.
template <> struct Record<Building> {
    using S = Building;
    static constexpr std::string_view name = "Building";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("maker", &S::maker),
        req("part_no", &S::part_no),
        req("pos", &S::pos),
        opt("heading", &S::heading, Omit::Zero),
        opt("z", &S::z, Omit::Absent),
        opt("layer", &S::layer, Omit::Empty),
        opt("placeholder", &S::placeholder, Omit::Absent),
    };
};

// A radius of 0 and a missing radius are the same state in the file.
template <> struct Record<Scene> {
    using S = Scene;
    static constexpr std::string_view name = "Scene";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("label", &S::label, Omit::Empty),
        opt("name", &S::name, Omit::Empty),
        req("pos", &S::pos),
        opt("radius_mm", &S::radius_mm, Omit::Zero),
        opt("note", &S::note, Omit::Empty),
    };
};
// Field of view and opacity have no Omit rule, so they are written with every photo and later
// changes to the defaults do not alter saved ones.
template <> struct Record<PhotoRef> {
    using S = PhotoRef;
    static constexpr std::string_view name = "PhotoRef";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name, Omit::Empty),
        req("path", &S::path),
        req("camera", &S::camera),
        req("target", &S::target),
        opt("fov_deg", &S::fov_deg),
        opt("opacity", &S::opacity),
    };
};
template <> struct Record<Hatch> {
    using S = Hatch;
    static constexpr std::string_view name = "Hatch";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name, Omit::Empty),
        req("outline", &S::outline),
    };
};

} // namespace cv::json
