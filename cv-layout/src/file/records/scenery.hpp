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

template <> struct Record<ProfilePoint> {
    static constexpr std::string_view name = "ProfilePoint";
    static constexpr auto fields = std::make_tuple(req("at_mm", &ProfilePoint::at_mm),
                                                   req("height_mm", &ProfilePoint::height_mm));
};

template <> struct Record<Board> {
    static constexpr std::string_view name = "Board";
    static constexpr auto fields = std::make_tuple(
        opt("name", &Board::name, Omit::Empty), req("outline", &Board::outline),
        opt("z_mm", &Board::z_mm, Omit::Zero),
        opt("thickness_mm", &Board::thickness_mm, Omit::Absent),
        opt("edge_z_mm", &Board::edge_z_mm, Omit::Empty),
        opt("free_edge", &Board::free_edge, Omit::False),
        opt("free_sides", &Board::free_sides, Omit::Empty),
        opt("wall_sides", &Board::wall_sides, Omit::Empty),
        opt("backdrop_sides", &Board::backdrop_sides, Omit::Empty),
        opt("backdrop_mm", &Board::backdrop_mm, Omit::Absent),
        opt("edge_profile", &Board::edge_profile, Omit::Empty),
        opt("free_spans", &Board::free_spans, Omit::Empty), opt("plan", &Board::plan, Omit::Empty),
        opt("module", &Board::module, Omit::Empty), opt("layer", &Board::layer, Omit::Empty));
};

template <> struct Record<Drawing> {
    static constexpr std::string_view name = "Drawing";
    static constexpr auto fields = std::make_tuple(
        req("layer", &Drawing::layer), req("points", &Drawing::points),
        opt("closed", &Drawing::closed), opt("name", &Drawing::name, Omit::Empty),
        opt("fill", &Drawing::fill, Omit::Absent), opt("plan", &Drawing::plan, Omit::Empty));
};

template <> struct Record<Placeholder> {
    static constexpr std::string_view name = "Placeholder";
    static constexpr auto fields = std::make_tuple(
        opt("name", &Placeholder::name, Omit::Empty), req("length_mm", &Placeholder::length_mm),
        req("width_mm", &Placeholder::width_mm), req("height_mm", &Placeholder::height_mm),
        opt("round", &Placeholder::round, Omit::False));
};
template <> struct Record<Building> {
    static constexpr std::string_view name = "Building";
    static constexpr auto fields = std::make_tuple(
        req("id", &Building::id), req("maker", &Building::maker),
        req("part_no", &Building::part_no), req("pos", &Building::pos),
        opt("heading", &Building::heading, Omit::Zero), opt("z", &Building::z, Omit::Absent),
        opt("layer", &Building::layer, Omit::Empty),
        opt("placeholder", &Building::placeholder, Omit::Absent));
};

template <> struct Record<Scene> {
    static constexpr std::string_view name = "Scene";
    static constexpr auto fields = std::make_tuple(
        req("id", &Scene::id), opt("label", &Scene::label, Omit::Empty),
        opt("name", &Scene::name, Omit::Empty), req("pos", &Scene::pos),
        opt("radius_mm", &Scene::radius_mm, Omit::Zero), opt("note", &Scene::note, Omit::Empty));
};
template <> struct Record<PhotoRef> {
    static constexpr std::string_view name = "PhotoRef";
    static constexpr auto fields =
        std::make_tuple(req("id", &PhotoRef::id), opt("name", &PhotoRef::name, Omit::Empty),
                        req("path", &PhotoRef::path), req("camera", &PhotoRef::camera),
                        req("target", &PhotoRef::target), opt("fov_deg", &PhotoRef::fov_deg),
                        opt("opacity", &PhotoRef::opacity));
};
template <> struct Record<Hatch> {
    static constexpr std::string_view name = "Hatch";
    static constexpr auto fields =
        std::make_tuple(req("id", &Hatch::id), opt("name", &Hatch::name, Omit::Empty),
                        req("outline", &Hatch::outline));
};

} // namespace cv::json
