#pragma once
// File form of the small geometric records and of the track graph: points,
// poses, edge geometry (tagged by "kind"), nodes, edges, edge ends, piece and
// kit references, track ends, rail gaps and kit bridges.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::json {

template <> struct Record<Vec2> {
    static constexpr std::string_view name = "Vec2";
    static constexpr auto fields = std::make_tuple(req("x", &Vec2::x), req("y", &Vec2::y));
};
template <> struct Record<Vec3> {
    static constexpr std::string_view name = "Vec3";
    static constexpr auto fields =
        std::make_tuple(req("x", &Vec3::x), req("y", &Vec3::y), req("z", &Vec3::z));
};
template <> struct Record<Pose> {
    static constexpr std::string_view name = "Pose";
    static constexpr auto fields =
        std::make_tuple(req("pos", &Pose::pos), req("heading", &Pose::heading));
};

template <> struct Record<Straight> {
    static constexpr std::string_view name = "Straight";
    static constexpr auto fields =
        std::make_tuple(req("from", &Straight::from), req("to", &Straight::to));
};
template <> struct Record<Arc> {
    static constexpr std::string_view name = "Arc";
    static constexpr auto fields =
        std::make_tuple(req("centre", &Arc::centre), req("radius", &Arc::radius),
                        req("start_deg", &Arc::start_deg), req("sweep_deg", &Arc::sweep_deg));
};
template <> struct Record<Polyline> {
    static constexpr std::string_view name = "Polyline";
    static constexpr auto fields = std::make_tuple(req("points", &Polyline::points));
};
template <> struct Union<Geometry> {
    static constexpr std::string_view name = "Geometry";
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 3> names{"straight", "arc", "polyline"};
};

template <> struct Record<Node> {
    static constexpr std::string_view name = "Node";
    static constexpr auto fields = std::make_tuple(req("id", &Node::id), req("pos", &Node::pos));
};
template <> struct Record<EdgeEnd> {
    static constexpr std::string_view name = "EdgeEnd";
    static constexpr auto fields =
        std::make_tuple(req("edge", &EdgeEnd::edge), req("end", &EdgeEnd::end));
};
template <> struct Record<PieceRef> {
    static constexpr std::string_view name = "PieceRef";
    static constexpr auto fields = std::make_tuple(
        req("index", &PieceRef::index), req("part_no", &PieceRef::part_no),
        opt("leg", &PieceRef::leg, Omit::Absent), opt("plan", &PieceRef::plan, Omit::Empty));
};
template <> struct Record<KitRef> {
    static constexpr std::string_view name = "KitRef";
    static constexpr auto fields =
        std::make_tuple(req("maker", &KitRef::maker), req("part_no", &KitRef::part_no));
};

template <> struct Record<Edge> {
    static constexpr std::string_view name = "Edge";
    static constexpr auto fields = std::make_tuple(
        req("id", &Edge::id), req("a", &Edge::a), req("b", &Edge::b),
        req("geometry", &Edge::geometry), req("length_mm", &Edge::length_mm),
        opt("height_a", &Edge::height_a), opt("height_b", &Edge::height_b),
        req("source", &Edge::source), opt("layer", &Edge::layer, Omit::Empty),
        opt("slope_a", &Edge::slope_a, Omit::Absent), opt("slope_b", &Edge::slope_b, Omit::Absent),
        opt("tunnel", &Edge::tunnel, Omit::False), opt("catenary", &Edge::catenary, Omit::False),
        opt("bridge", &Edge::bridge, Omit::False), opt("support", &Edge::support, Omit::Absent),
        opt("ballast", &Edge::ballast, Omit::Absent),
        opt("sleepers", &Edge::sleepers, Omit::Absent), opt("rails", &Edge::rails, Omit::Absent),
        opt("track_class", &Edge::track_class, Omit::Absent),
        opt("pinned", &Edge::pinned, Omit::False), opt("closure", &Edge::closure, Omit::False),
        opt("guide", &Edge::guide, Omit::False));
};

template <> struct Record<TrackEnd> {
    static constexpr std::string_view name = "TrackEnd";
    static constexpr auto fields =
        std::make_tuple(req("node", &TrackEnd::node), req("buffer", &TrackEnd::buffer));
};
template <> struct Record<Gap> {
    static constexpr std::string_view name = "Gap";
    static constexpr auto fields =
        std::make_tuple(req("id", &Gap::id), req("edge", &Gap::edge),
                        req("offset_mm", &Gap::offset_mm), opt("rail", &Gap::rail));
};
template <> struct Record<Bridge> {
    static constexpr std::string_view name = "Bridge";
    static constexpr auto fields = std::make_tuple(
        req("id", &Bridge::id), req("kit", &Bridge::kit), req("edge", &Bridge::edge),
        req("offset_mm", &Bridge::offset_mm), req("length_mm", &Bridge::length_mm));
};

} // namespace cv::json
