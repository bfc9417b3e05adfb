/*
 * Describes how each piece, flex track and connection command looks in JSON, as compile-time
 * tables. Every description pairs a tag, the text that selects the command, with a tuple of fields
 * that bind a key to a member of the command struct. The codec works from that tuple, so no
 * payload here has reading or writing code of its own. Tags, keys and field order are all part of
 * the format that clients see, while the C++ member names are free to change.
 */
#pragma once
// The edit commands' payload descriptions: pieces, flex track and connections. The codecs are
// compiled once, in pieces_payloads.cpp; the source of the command union sees the descriptions for
// the tags and calls the compiled codecs.

#include <string_view>
#include <utility>

#include "cv/edit/command.hpp"
#include "cv/json/record.hpp"

namespace cv::json {
// The declarations stand before the descriptions and are matched one for one by the definitions in
// pieces_payloads.cpp. A new payload needs three things: a declaration here, a Record below and a
// definition there.
CV_JSON_DECLARE_RECORD(cv::edit::AddPiece);
CV_JSON_DECLARE_RECORD(cv::edit::AdoptFlex);
CV_JSON_DECLARE_RECORD(cv::edit::SplitFlex);
CV_JSON_DECLARE_RECORD(cv::edit::Delete);
CV_JSON_DECLARE_RECORD(cv::edit::Move);
CV_JSON_DECLARE_RECORD(cv::edit::Rotate);
CV_JSON_DECLARE_RECORD(cv::edit::Mirror);
CV_JSON_DECLARE_RECORD(cv::edit::Join);
CV_JSON_DECLARE_RECORD(cv::edit::Unjoin);
CV_JSON_DECLARE_RECORD(cv::edit::Pin);
CV_JSON_DECLARE_RECORD(cv::edit::TurnPiece);
CV_JSON_DECLARE_RECORD(cv::edit::SetPieceValues);
CV_JSON_DECLARE_RECORD(cv::edit::SetTrackEnd);
CV_JSON_DECLARE_RECORD(cv::edit::Connect);
CV_JSON_DECLARE_RECORD(cv::edit::Parallel);

template <> struct Record<edit::AddPiece> {
    using S = edit::AddPiece;
    // The name is the C++ type's name, for messages and listings; the tag is the value of "op" in
    // the command, here "op": "add_piece". Changing a tag breaks every client that sends it.
    static constexpr std::string_view name = "AddPiece", tag = "add_piece";
    // A tuple is needed rather than an array, since each entry has a type of its own, set by the
    // type of the member it points to. Being static constexpr, the members are implicitly inline,
    // so several sources can include this header.
    static constexpr std::tuple fields{
        req("system", &S::system),
        req("part_no", &S::part_no),
        opt("at", &S::at, Omit::Absent),
        opt("port", &S::port),
        opt("pose", &S::pose, Omit::Absent),
        opt("z", &S::z, Omit::Absent),
    };
};
template <> struct Record<edit::AdoptFlex> {
    using S = edit::AdoptFlex;
    static constexpr std::string_view name = "AdoptFlex", tag = "adopt_flex";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
    };
};
template <> struct Record<edit::SplitFlex> {
    using S = edit::SplitFlex;
    static constexpr std::string_view name = "SplitFlex", tag = "split_flex";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("at", &S::at),
    };
};
template <> struct Record<edit::Delete> {
    using S = edit::Delete;
    static constexpr std::string_view name = "Delete", tag = "delete";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("close_up", &S::close_up),
    };
};
template <> struct Record<edit::Move> {
    using S = edit::Move;
    static constexpr std::string_view name = "Move", tag = "move";
    // The order of the entries is also the order of values in the array form: edges, dx, dy, dz,
    // strand. Putting a new field in the middle would shift the later ones, so 5 sent for dz could
    // land in another member. A flat move can leave dz out, as in "dx": 10, "dy": 0.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("dx", &S::dx),
        req("dy", &S::dy),
        opt("dz", &S::dz),
        opt("strand", &S::strand),
    };
};
template <> struct Record<edit::Rotate> {
    using S = edit::Rotate;
    static constexpr std::string_view name = "Rotate", tag = "rotate";
    // The optional about sits between two required fields, so deg is the third value in the array
    // form, not the second. In the object form the position does not matter, and about is left out
    // of the text when it is unset.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("about", &S::about, Omit::Absent),
        req("deg", &S::deg),
        opt("strand", &S::strand),
    };
};
template <> struct Record<edit::Mirror> {
    using S = edit::Mirror;
    static constexpr std::string_view name = "Mirror", tag = "mirror";
    // Unlike deg in Rotate, axis_deg may be left out, in which case the member keeps the value
    // that the command struct gives it.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("about", &S::about, Omit::Absent),
        opt("axis_deg", &S::axis_deg),
    };
};
template <> struct Record<edit::Join> {
    using S = edit::Join;
    static constexpr std::string_view name = "Join", tag = "join";
    static constexpr std::tuple fields{
        req("a", &S::a),
        req("b", &S::b),
    };
};
template <> struct Record<edit::Unjoin> {
    using S = edit::Unjoin;
    static constexpr std::string_view name = "Unjoin", tag = "unjoin";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
    };
};
template <> struct Record<edit::Pin> {
    using S = edit::Pin;
    static constexpr std::string_view name = "Pin", tag = "pin";
    // The new state is sent explicitly, so one command serves both pinning and unpinning, and
    // sending it twice asks for the same state rather than toggling.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("pinned", &S::pinned),
    };
};
template <> struct Record<edit::TurnPiece> {
    using S = edit::TurnPiece;
    static constexpr std::string_view name = "TurnPiece", tag = "turn_piece";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
    };
};
template <> struct Record<edit::SetPieceValues> {
    using S = edit::SetPieceValues;
    static constexpr std::string_view name = "SetPieceValues", tag = "set_piece_values";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("values", &S::values),
    };
};
template <> struct Record<edit::SetTrackEnd> {
    using S = edit::SetTrackEnd;
    static constexpr std::string_view name = "SetTrackEnd", tag = "set_track_end";
    // Addresses a node, not an edge as the piece commands around it do.
    static constexpr std::tuple fields{
        req("node", &S::node),
        req("buffer", &S::buffer),
    };
};
template <> struct Record<edit::Connect> {
    using S = edit::Connect;
    static constexpr std::string_view name = "Connect", tag = "connect";
    static constexpr std::tuple fields{
        req("a", &S::a),
        req("b", &S::b),
        req("how", &S::how),
    };
};
template <> struct Record<edit::Parallel> {
    using S = edit::Parallel;
    static constexpr std::string_view name = "Parallel", tag = "parallel";
    // Only edges may be missing. An empty list and a missing key mean the same, the whole run of
    // edge, which is why Omit::Empty can drop the key without losing anything. The docs table
    // below repeats these keys as plain strings that the compiler does not check against the
    // tuple, so a renamed key must be changed in both places.
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("side", &S::side),
        req("spacing_mm", &S::spacing_mm),
        req("system", &S::system),
        opt("edges", &S::edges, Omit::Empty),
    };
    // What the fields mean, told to a client whose command did not decode.
    static constexpr std::pair<std::string_view, std::string_view> docs[] = {
        {"edge", "an edge of the track the new one runs beside"},
        {"side", "only its sign counts: 0 or more lays the new track at the edge's heading + 90 (on its right "
                 "on the plan), below 0 on its left"},
        {"spacing_mm", "from track centre to track centre"},
        {"system", "the track system the new track is laid in"},
        {"edges", "only these edges and edge are followed; left out, the whole run of edge"},
    };
};

} // namespace cv::json
