/*
 * Stores the editor's changes as lists gathered under PlanEdits, whose table refers to the smaller
 * records before it. Every list there is optional, so a file with one deleted piece holds just the
 * deleted key. Positions and handles that are unset are dropped, while a set value of 0 is kept,
 * which matters for coordinates and lengths where 0 is a real value.
 */
#pragma once
// File form of the plan edits: flexible track laid in the editor, deleted
// and added pieces, joined pairs of ends and gaps declared open. Unset
// optional values, empty lists and false flags are left out.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::json {

// The type lives in its own namespace, so it is written qualified here, but its record name is
// plain "Bridge". It is also not what the layout root's bridges key is tied to by this table; the
// PlanEdits key of that name is a separate one.
template <> struct Record<plan_edit::Bridge> {
    using S = plan_edit::Bridge;
    static constexpr std::string_view name = "Bridge";
    static constexpr std::tuple fields{
        req("a", &S::a),
        req("b", &S::b),
    };
};
template <> struct Record<FreeEnd> {
    using S = FreeEnd;
    static constexpr std::string_view name = "FreeEnd";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("heading", &S::heading),
    };
};
// The two handle lengths are independent, so a pin may carry one, both or neither. A length of 0
// counts as set and is written.
template <> struct Record<FlexPin> {
    using S = FlexPin;
    static constexpr std::string_view name = "FlexPin";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("heading", &S::heading),
        opt("h_in", &S::h_in, Omit::Absent),
        opt("h_out", &S::h_out, Omit::Absent),
    };
};
// Only id and from are required. The far end may be given by to, by free_end or by neither, and
// this table does not choose between them; the same holds for from and free_start at the near end.
// The three flags are written only when true, so a missing guide, closure or auto_handles reads as
// false.
template <> struct Record<FlexEdit> {
    using S = FlexEdit;
    static constexpr std::string_view name = "FlexEdit";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("from", &S::from),
        opt("free_start", &S::free_start, Omit::Absent),
        opt("to", &S::to, Omit::Absent),
        opt("free_end", &S::free_end, Omit::Absent),
        opt("handle_from_mm", &S::handle_from_mm, Omit::Absent),
        opt("handle_to_mm", &S::handle_to_mm, Omit::Absent),
        opt("part_no", &S::part_no, Omit::Empty),
        opt("max_len_mm", &S::max_len_mm, Omit::Absent),
        opt("pins", &S::pins, Omit::Empty),
        opt("auto_handles", &S::auto_handles, Omit::False),
        opt("closure", &S::closure, Omit::False),
        opt("radius_mm", &S::radius_mm, Omit::Absent),
        opt("easement", &S::easement, Omit::Absent),
        opt("guide", &S::guide, Omit::False),
    };
};
// Port is required even when at is missing and the piece is placed by its pose. An unset z is
// dropped but a z of 0 is written, so a piece fixed at height 0 stays distinct from one with no
// height of its own.
template <> struct Record<AddedPiece> {
    using S = AddedPiece;
    static constexpr std::string_view name = "AddedPiece";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("system", &S::system),
        req("part_no", &S::part_no),
        opt("at", &S::at, Omit::Absent),
        req("port", &S::port),
        opt("pose", &S::pose, Omit::Absent),
        opt("z", &S::z, Omit::Absent),
        opt("layer", &S::layer, Omit::Empty),
        opt("values", &S::values, Omit::Empty),
    };
};
template <> struct Record<PlanEdits> {
    using S = PlanEdits;
    static constexpr std::string_view name = "PlanEdits";
    static constexpr std::tuple fields{
        opt("flex", &S::flex, Omit::Empty),
        opt("deleted", &S::deleted, Omit::Empty),
        opt("bridges", &S::bridges, Omit::Empty),
        opt("open_gaps", &S::open_gaps, Omit::Empty),
        opt("added", &S::added, Omit::Empty),
    };
};

} // namespace cv::json
