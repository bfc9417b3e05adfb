#pragma once
// The arm table's building blocks. Each group of ops binds its arms in its
// own source (arms_<group>.cpp), so that the groups grow apart.

#include <cstddef>
#include <utility>
#include <variant>

#include "cv/edit/apply.hpp"

namespace cv::edit::arms {

template <class T>
constexpr std::size_t op_index() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        std::size_t found = EditCommand::op_count;
        ((std::is_same_v<std::variant_alternative_t<I, EditCommandVariant>, T> ? (found = I, 0) : 0), ...);
        return found;
    }(std::make_index_sequence<EditCommand::op_count>{});
}

// An arm of an op whose operation takes the payload alone.
template <class T, auto Op>
Result<EditOutcome> arm(Layout &l, const tracklib::Library &, const Extensions &, const EditCommand &c) {
    return Op(l, std::get<T>(c));
}

// An arm of an op whose operation also needs the library and the extensions.
template <class T, auto Op>
Result<EditOutcome> full_arm(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                             const EditCommand &c) {
    return Op(l, lib, ext, std::get<T>(c));
}

// Op(Layout &, const T &) -> Result<EditOutcome>
template <class T, auto Op>
void bind(ArmTable &t) {
    static_assert(op_index<T>() < EditCommand::op_count);
    t[op_index<T>()] = &arm<T, Op>;
}

// Op(Layout &, const tracklib::Library &, const Extensions &, const T &) -> Result<EditOutcome>
template <class T, auto Op>
void bind_full(ArmTable &t) {
    static_assert(op_index<T>() < EditCommand::op_count);
    t[op_index<T>()] = &full_arm<T, Op>;
}

// One function per group of ops.
void bind_block_arms(ArmTable &t);     // blocks and sections
void bind_move_arms(ArmTable &t);      // move, rotate, mirror, unjoin, pin
void bind_bridge_arms(ArmTable &t);    // bridge and ramp kits
void bind_piece_arms(ArmTable &t);     // adding pieces, piece values, turntables
void bind_join_arms(ArmTable &t);      // joining ends, deleting with close-up
void bind_object_arms(ArmTable &t);    // plan objects, outputs, lineside, track attributes
void bind_layer_arms(ArmTable &t);     // layers, heights and grades, boards, drawings, settings
void bind_batch_arm(ArmTable &t);      // batch
void bind_connect_arms(ArmTable &t);   // connect, flex, parallel track
void bind_template_arms(ArmTable &t);  // templates and combinations
void bind_flex_arms(ArmTable &t);      // laying, reshaping and splitting flex; the terrain

} // namespace cv::edit::arms
