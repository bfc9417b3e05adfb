/*
 * Gives the JSON keys of the geometry types and the track graph as compile-time tables of member
 * pointers, with Union<Geometry> choosing an edge's shape by its tag. The graph is tied together
 * by ids instead of nesting: an edge names its two nodes in a and b, and edge ends, gaps and
 * bridges name an edge. These tables fix the form only; whether an edge's shape has usable numbers
 * is tested by check_edge_shape.
 */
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
    using S = Vec2;
    static constexpr std::string_view name = "Vec2";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
    };
};
template <> struct Record<Vec3> {
    using S = Vec3;
    static constexpr std::string_view name = "Vec3";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("z", &S::z),
    };
};
template <> struct Record<Pose> {
    using S = Pose;
    static constexpr std::string_view name = "Pose";
    static constexpr std::tuple fields{
        req("pos", &S::pos),
        req("heading", &S::heading),
    };
};

template <> struct Record<Straight> {
    using S = Straight;
    static constexpr std::string_view name = "Straight", tag = "straight";
    static constexpr std::tuple fields{
        req("from", &S::from),
        req("to", &S::to),
    };
};
// The angles are in degrees. Any number can be read as the radius; check_edge_shape is what
// refuses zero, negative and non-finite ones.
template <> struct Record<Arc> {
    using S = Arc;
    static constexpr std::string_view name = "Arc", tag = "arc";
    static constexpr std::tuple fields{
        req("centre", &S::centre),
        req("radius", &S::radius),
        req("start_deg", &S::start_deg),
        req("sweep_deg", &S::sweep_deg),
    };
};
template <> struct Record<Polyline> {
    using S = Polyline;
    static constexpr std::string_view name = "Polyline", tag = "polyline";
    static constexpr std::tuple fields{
        req("points", &S::points),
    };
};
// The texts under "kind" are the tag members of the alternatives' own records. A further
// alternative needs such a tag, and also a branch in check_edge_shape, whose last branch treats
// whatever is neither Straight nor Arc as a list of points.
template <> struct Union<Geometry> {
    static constexpr std::string_view name = "Geometry", tag_key = "kind";
};

template <> struct Record<Node> {
    using S = Node;
    static constexpr std::string_view name = "Node";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("pos", &S::pos),
    };
};
template <> struct Record<EdgeEnd> {
    using S = EdgeEnd;
    static constexpr std::string_view name = "EdgeEnd";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("end", &S::end),
    };
};
// For flex track add_flex puts the common flex part number in part_no and the part number chosen
// in the edit, if there is one, in leg.
template <> struct Record<PieceRef> {
    using S = PieceRef;
    static constexpr std::string_view name = "PieceRef";
    static constexpr std::tuple fields{
        req("index", &S::index),
        req("part_no", &S::part_no),
        opt("leg", &S::leg, Omit::Absent),
        opt("plan", &S::plan, Omit::Empty),
    };
};
template <> struct Record<KitRef> {
    using S = KitRef;
    static constexpr std::string_view name = "KitRef";
    static constexpr std::tuple fields{
        req("maker", &S::maker),
        req("part_no", &S::part_no),
    };
};

// length_mm is stored beside the geometry it measures, so code that replaces one must replace the
// other; add_flex sets both from the same piece. The two heights have no omission rule, unlike the
// slopes, so their keys are written even while unset.
template <> struct Record<Edge> {
    using S = Edge;
    static constexpr std::string_view name = "Edge";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("a", &S::a),
        req("b", &S::b),
        req("geometry", &S::geometry),
        req("length_mm", &S::length_mm),
        opt("height_a", &S::height_a),
        opt("height_b", &S::height_b),
        req("source", &S::source),
        opt("layer", &S::layer, Omit::Empty),
        opt("slope_a", &S::slope_a, Omit::Absent),
        opt("slope_b", &S::slope_b, Omit::Absent),
        opt("tunnel", &S::tunnel, Omit::False),
        opt("catenary", &S::catenary, Omit::False),
        opt("bridge", &S::bridge, Omit::False),
        opt("support", &S::support, Omit::Absent),
        opt("ballast", &S::ballast, Omit::Absent),
        opt("sleepers", &S::sleepers, Omit::Absent),
        opt("rails", &S::rails, Omit::Absent),
        opt("track_class", &S::track_class, Omit::Absent),
        opt("pinned", &S::pinned, Omit::False),
        opt("closure", &S::closure, Omit::False),
        opt("guide", &S::guide, Omit::False),
    };
};

// buffer is required, so false is written out as well; add_flex creates plain open ends with
// false.
template <> struct Record<TrackEnd> {
    using S = TrackEnd;
    static constexpr std::string_view name = "TrackEnd";
    static constexpr std::tuple fields{
        req("node", &S::node),
        req("buffer", &S::buffer),
    };
};
// rail has no omission rule, so its key is written whatever it holds, yet a file without it can
// still be read.
template <> struct Record<Gap> {
    using S = Gap;
    static constexpr std::string_view name = "Gap";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("rail", &S::rail),
    };
};
template <> struct Record<Bridge> {
    using S = Bridge;
    static constexpr std::string_view name = "Bridge";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("kit", &S::kit),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        req("length_mm", &S::length_mm),
    };
};

} // namespace cv::json
