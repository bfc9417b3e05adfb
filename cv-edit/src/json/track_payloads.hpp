/*
 * Gives the JSON shape of the commands that set track attributes, manage layers and change
 * heights. Each command has a Record with its tag and a tuple of key and member pairs, and the
 * shared codec walks that tuple to read or write the payload. Whether a field is required or
 * optional is decided here, and only here, for the JSON side; what a missing value means is left
 * to the code that carries out the command. Keys, tags and the order of the fields are visible to
 * clients and must stay stable.
 */
#pragma once
// The edit commands' payload descriptions: track attributes, layers and heights. The codecs are
// compiled once, in track_payloads.cpp; the source of the command union sees the descriptions for
// the tags and calls the compiled codecs.

#include "cv/edit/command.hpp"
#include "cv/json/record.hpp"

namespace cv::json {
// Kept in step with the definitions in track_payloads.cpp. A declaration without its definition
// there leaves the sources that use the codec with nothing to link against.
CV_JSON_DECLARE_RECORD(cv::edit::SetTunnel);
CV_JSON_DECLARE_RECORD(cv::edit::SetMastPins);
CV_JSON_DECLARE_RECORD(cv::edit::SetCatenary);
CV_JSON_DECLARE_RECORD(cv::edit::SetClosure);
CV_JSON_DECLARE_RECORD(cv::edit::SetReferenceParts);
CV_JSON_DECLARE_RECORD(cv::edit::SetTrackClass);
CV_JSON_DECLARE_RECORD(cv::edit::SetSupport);
CV_JSON_DECLARE_RECORD(cv::edit::SetBallast);
CV_JSON_DECLARE_RECORD(cv::edit::SetSleepers);
CV_JSON_DECLARE_RECORD(cv::edit::SetRails);
CV_JSON_DECLARE_RECORD(cv::edit::SetBridge);
CV_JSON_DECLARE_RECORD(cv::edit::SetLayer);
CV_JSON_DECLARE_RECORD(cv::edit::RenameLayer);
CV_JSON_DECLARE_RECORD(cv::edit::AddLayer);
CV_JSON_DECLARE_RECORD(cv::edit::DeleteLayer);
CV_JSON_DECLARE_RECORD(cv::edit::MoveLayer);
CV_JSON_DECLARE_RECORD(cv::edit::SetLayerFlags);
CV_JSON_DECLARE_RECORD(cv::edit::MergeLayer);
CV_JSON_DECLARE_RECORD(cv::edit::SplitLayer);
CV_JSON_DECLARE_RECORD(cv::edit::SetHeights);
CV_JSON_DECLARE_RECORD(cv::edit::Raise);
CV_JSON_DECLARE_RECORD(cv::edit::SetGrade);
CV_JSON_DECLARE_RECORD(cv::edit::SetGradeBetween);
CV_JSON_DECLARE_RECORD(cv::edit::SetProfile);
CV_JSON_DECLARE_RECORD(cv::edit::Refit);
CV_JSON_DECLARE_RECORD(cv::edit::LockHeight);
CV_JSON_DECLARE_RECORD(cv::edit::TurnoutGrade);

template <> struct Record<edit::SetTunnel> {
    using S = edit::SetTunnel;
    static constexpr std::string_view name = "SetTunnel", tag = "set_tunnel";
    // Both keys are required: a command without tunnel is refused at decoding and never reaches
    // the edit with a default value.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("tunnel", &S::tunnel),
    };
};
template <> struct Record<edit::SetMastPins> {
    using S = edit::SetMastPins;
    static constexpr std::string_view name = "SetMastPins", tag = "set_mast_pins";
    static constexpr std::tuple fields{
        req("pins", &S::pins),
    };
};
template <> struct Record<edit::SetCatenary> {
    using S = edit::SetCatenary;
    static constexpr std::string_view name = "SetCatenary", tag = "set_catenary";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("catenary", &S::catenary),
    };
};
template <> struct Record<edit::SetClosure> {
    using S = edit::SetClosure;
    static constexpr std::string_view name = "SetClosure", tag = "set_closure";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("closure", &S::closure),
    };
};
template <> struct Record<edit::SetReferenceParts> {
    using S = edit::SetReferenceParts;
    static constexpr std::string_view name = "SetReferenceParts", tag = "set_reference_parts";
    static constexpr std::tuple fields{
        req("parts", &S::parts),
    };
};
template <> struct Record<edit::SetTrackClass> {
    using S = edit::SetTrackClass;
    static constexpr std::string_view name = "SetTrackClass", tag = "set_track_class";
    // The key is "class", but the member is track_class, because class is a reserved word in C++.
    // The value is optional: a command with edges alone decodes with the member unset, and an
    // unset member is left out again on writing.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("class", &S::track_class, Omit::Absent),
    };
};
template <> struct Record<edit::SetSupport> {
    using S = edit::SetSupport;
    static constexpr std::string_view name = "SetSupport", tag = "set_support";
    // Same pattern as the track class: edges are required and the attribute may be absent.
    // Ballast, sleepers and rails below follow it too, whereas tunnel, catenary, closure and
    // bridge must be given a value.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("support", &S::support, Omit::Absent),
    };
};
template <> struct Record<edit::SetBallast> {
    using S = edit::SetBallast;
    static constexpr std::string_view name = "SetBallast", tag = "set_ballast";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("ballast", &S::ballast, Omit::Absent),
    };
};
template <> struct Record<edit::SetSleepers> {
    using S = edit::SetSleepers;
    static constexpr std::string_view name = "SetSleepers", tag = "set_sleepers";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("sleepers", &S::sleepers, Omit::Absent),
    };
};
template <> struct Record<edit::SetRails> {
    using S = edit::SetRails;
    static constexpr std::string_view name = "SetRails", tag = "set_rails";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("rails", &S::rails, Omit::Absent),
    };
};
template <> struct Record<edit::SetBridge> {
    using S = edit::SetBridge;
    static constexpr std::string_view name = "SetBridge", tag = "set_bridge";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("bridge", &S::bridge),
    };
};
template <> struct Record<edit::SetLayer> {
    using S = edit::SetLayer;
    static constexpr std::string_view name = "SetLayer", tag = "set_layer";
    // Only the target layer is required, because edges, boards and drawings are three separate
    // lists and a command may carry just one of them. A command that moves boards alone need not
    // send an empty edges list. Here plan can be absent as a state of its own and is then not
    // written.
    static constexpr std::tuple fields{
        opt("edges", &S::edges),
        req("layer", &S::layer),
        opt("plan", &S::plan, Omit::Absent),
        opt("boards", &S::boards),
        opt("drawings", &S::drawings),
    };
};
template <> struct Record<edit::RenameLayer> {
    using S = edit::RenameLayer;
    static constexpr std::string_view name = "RenameLayer", tag = "rename_layer";
    // The optional plan comes first, so in the array form from and to are the second and third
    // values. The delete, move, flags and split commands below also put plan ahead of the layer's
    // name.
    static constexpr std::tuple fields{
        opt("plan", &S::plan),
        req("from", &S::from),
        req("to", &S::to),
    };
};
template <> struct Record<edit::AddLayer> {
    using S = edit::AddLayer;
    static constexpr std::string_view name = "AddLayer", tag = "add_layer";
    // An unset index is different from index 0: the first gives no position, the second asks for
    // position 0. Omit::Absent keeps them apart, since 0 is still written.
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("index", &S::index, Omit::Absent),
    };
};
template <> struct Record<edit::DeleteLayer> {
    using S = edit::DeleteLayer;
    static constexpr std::string_view name = "DeleteLayer", tag = "delete_layer";
    static constexpr std::tuple fields{
        opt("plan", &S::plan),
        req("name", &S::name),
    };
};
template <> struct Record<edit::MoveLayer> {
    using S = edit::MoveLayer;
    static constexpr std::string_view name = "MoveLayer", tag = "move_layer";
    // Here index is required, unlike in AddLayer, because a move without a target position would
    // say nothing.
    static constexpr std::tuple fields{
        opt("plan", &S::plan),
        req("name", &S::name),
        req("index", &S::index),
    };
};
template <> struct Record<edit::SetLayerFlags> {
    using S = edit::SetLayerFlags;
    static constexpr std::string_view name = "SetLayerFlags", tag = "set_layer_flags";
    // Each flag has three states: true, false and not mentioned. With "hidden": true alone, locked
    // stays unset, so the edit can tell that apart from a request to unlock. Omit::False would be
    // wrong here, as it would drop an explicit false and lose that request.
    static constexpr std::tuple fields{
        opt("plan", &S::plan),
        req("name", &S::name),
        opt("hidden", &S::hidden, Omit::Absent),
        opt("locked", &S::locked, Omit::Absent),
    };
};
template <> struct Record<edit::MergeLayer> {
    using S = edit::MergeLayer;
    static constexpr std::string_view name = "MergeLayer", tag = "merge_layer";
    // Source and target each have a plan of their own, so the two layers can be named in different
    // plans. Each plan key stands directly before the layer it qualifies, and the array form
    // depends on that order: from_plan, from, into_plan, into.
    static constexpr std::tuple fields{
        opt("from_plan", &S::from_plan),
        req("from", &S::from),
        opt("into_plan", &S::into_plan),
        req("into", &S::into),
    };
};
template <> struct Record<edit::SplitLayer> {
    using S = edit::SplitLayer;
    static constexpr std::string_view name = "SplitLayer", tag = "split_layer";
    static constexpr std::tuple fields{
        opt("plan", &S::plan),
        req("name", &S::name),
    };
};
template <> struct Record<edit::SetHeights> {
    using S = edit::SetHeights;
    static constexpr std::string_view name = "SetHeights", tag = "set_heights";
    static constexpr std::tuple fields{
        req("nodes", &S::nodes),
    };
};
template <> struct Record<edit::Raise> {
    using S = edit::Raise;
    static constexpr std::string_view name = "Raise", tag = "raise";
    // dz is required here but optional in Move, since it is all that this command changes.
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        req("dz", &S::dz),
    };
};
template <> struct Record<edit::SetGrade> {
    using S = edit::SetGrade;
    static constexpr std::string_view name = "SetGrade", tag = "set_grade";
    // Either end can be given alone. With "start_z": 20 and no end_z, the end height arrives unset
    // rather than as 0, and a real height of 0 is still written.
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        opt("start_z", &S::start_z, Omit::Absent),
        opt("end_z", &S::end_z, Omit::Absent),
    };
};
template <> struct Record<edit::SetGradeBetween> {
    using S = edit::SetGradeBetween;
    static constexpr std::string_view name = "SetGradeBetween", tag = "set_grade_between";
    // Both heights are required, in contrast to SetGrade, so a stretch described by from and to
    // arrives with a height for each end.
    static constexpr std::tuple fields{
        req("from", &S::from),
        req("to", &S::to),
        req("start_z", &S::start_z),
        req("end_z", &S::end_z),
    };
};
template <> struct Record<edit::SetProfile> {
    using S = edit::SetProfile;
    static constexpr std::string_view name = "SetProfile", tag = "set_profile";
    static constexpr std::tuple fields{
        req("points", &S::points),
    };
};
template <> struct Record<edit::Refit> {
    using S = edit::Refit;
    static constexpr std::string_view name = "Refit", tag = "refit";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
    };
};
template <> struct Record<edit::LockHeight> {
    using S = edit::LockHeight;
    static constexpr std::string_view name = "LockHeight", tag = "lock_height";
    // The lock state is explicit, as with pinned in Pin, so the same command locks and unlocks.
    // tangent is extra and stays out of the text when unset.
    static constexpr std::tuple fields{
        req("node", &S::node),
        req("locked", &S::locked),
        opt("tangent", &S::tangent, Omit::Absent),
    };
};
template <> struct Record<edit::TurnoutGrade> {
    using S = edit::TurnoutGrade;
    static constexpr std::string_view name = "TurnoutGrade", tag = "turnout_grade";
    // An allowance of 0 is a value and is written; only an unset one is left out, so the edit can
    // tell "none given" from "zero per cent".
    static constexpr std::tuple fields{
        req("turnout", &S::turnout),
        opt("allowance_pct", &S::allowance_pct, Omit::Absent),
    };
};

} // namespace cv::json
