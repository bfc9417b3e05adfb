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

template <> struct Record<plan_edit::Bridge> {
    static constexpr std::string_view name = "Bridge";
    static constexpr auto fields =
        std::make_tuple(req("a", &plan_edit::Bridge::a), req("b", &plan_edit::Bridge::b));
};
template <> struct Record<FreeEnd> {
    static constexpr std::string_view name = "FreeEnd";
    static constexpr auto fields = std::make_tuple(req("x", &FreeEnd::x), req("y", &FreeEnd::y),
                                                   req("heading", &FreeEnd::heading));
};
template <> struct Record<FlexPin> {
    static constexpr std::string_view name = "FlexPin";
    static constexpr auto fields = std::make_tuple(
        req("x", &FlexPin::x), req("y", &FlexPin::y), req("heading", &FlexPin::heading),
        opt("h_in", &FlexPin::h_in, Omit::Absent), opt("h_out", &FlexPin::h_out, Omit::Absent));
};
template <> struct Record<FlexEdit> {
    using F = FlexEdit;
    static constexpr std::string_view name = "FlexEdit";
    static constexpr auto fields = std::make_tuple(
        req("id", &F::id), req("from", &F::from), opt("free_start", &F::free_start, Omit::Absent),
        opt("to", &F::to, Omit::Absent), opt("free_end", &F::free_end, Omit::Absent),
        opt("handle_from_mm", &F::handle_from_mm, Omit::Absent),
        opt("handle_to_mm", &F::handle_to_mm, Omit::Absent),
        opt("part_no", &F::part_no, Omit::Empty), opt("max_len_mm", &F::max_len_mm, Omit::Absent),
        opt("pins", &F::pins, Omit::Empty), opt("auto_handles", &F::auto_handles, Omit::False),
        opt("closure", &F::closure, Omit::False), opt("radius_mm", &F::radius_mm, Omit::Absent),
        opt("easement", &F::easement, Omit::Absent), opt("guide", &F::guide, Omit::False));
};
template <> struct Record<AddedPiece> {
    using A = AddedPiece;
    static constexpr std::string_view name = "AddedPiece";
    static constexpr auto fields = std::make_tuple(
        req("id", &A::id), req("system", &A::system), req("part_no", &A::part_no),
        opt("at", &A::at, Omit::Absent), req("port", &A::port), opt("pose", &A::pose, Omit::Absent),
        opt("z", &A::z, Omit::Absent), opt("layer", &A::layer, Omit::Empty),
        opt("values", &A::values, Omit::Empty));
};
template <> struct Record<PlanEdits> {
    static constexpr std::string_view name = "PlanEdits";
    static constexpr auto fields =
        std::make_tuple(opt("flex", &PlanEdits::flex, Omit::Empty),
                        opt("deleted", &PlanEdits::deleted, Omit::Empty),
                        opt("bridges", &PlanEdits::bridges, Omit::Empty),
                        opt("open_gaps", &PlanEdits::open_gaps, Omit::Empty),
                        opt("added", &PlanEdits::added, Omit::Empty));
};

} // namespace cv::json
