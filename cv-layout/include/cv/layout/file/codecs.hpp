#pragma once
// The codecs of the layout and trains files: every record, enumeration and
// tagged union either file holds, compiled once inside cv-layout, where the
// descriptions (keys, defaults, omission, array positions) are private.
// `json::read<T>`, `json::write`, `json::to_text` and the codecs of lists,
// maps and optionals take each of these types; other libraries whose files
// hold the layout's records (the track library's car and kit files) read
// and write them through these declarations.

#include <string>

#include "cv/json/codec.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::json {

// Enumerations of both files.
CV_JSON_DECLARE_ENUM(cv::PortColor);
CV_JSON_DECLARE_ENUM(cv::Trailing);
CV_JSON_DECLARE_ENUM(cv::TableKind);
CV_JSON_DECLARE_ENUM(cv::Rail);
CV_JSON_DECLARE_ENUM(cv::BallastColour);
CV_JSON_DECLARE_ENUM(cv::SleeperKind);
CV_JSON_DECLARE_ENUM(cv::PlateSide);
CV_JSON_DECLARE_ENUM(cv::End);
CV_JSON_DECLARE_ENUM(cv::TrackClass);
CV_JSON_DECLARE_ENUM(cv::RailLook);
CV_JSON_DECLARE_ENUM(cv::SignalKind);
CV_JSON_DECLARE_ENUM(cv::IrRange);
CV_JSON_DECLARE_ENUM(cv::Effect);
CV_JSON_DECLARE_ENUM(cv::Facing);
CV_JSON_DECLARE_ENUM(cv::Dir);
CV_JSON_DECLARE_ENUM(cv::CableKind);
CV_JSON_DECLARE_ENUM(cv::SectionPowerKind);

// Geometry and the track graph.
CV_JSON_DECLARE_RECORD(cv::Vec2);
CV_JSON_DECLARE_RECORD(cv::Vec3);
CV_JSON_DECLARE_RECORD(cv::Pose);
CV_JSON_DECLARE_RECORD(cv::Straight);
CV_JSON_DECLARE_RECORD(cv::Arc);
CV_JSON_DECLARE_RECORD(cv::Polyline);
CV_JSON_DECLARE_CODEC(cv::Geometry);
CV_JSON_DECLARE_RECORD(cv::Node);
CV_JSON_DECLARE_RECORD(cv::EdgeEnd);
CV_JSON_DECLARE_RECORD(cv::PieceRef);
CV_JSON_DECLARE_RECORD(cv::KitRef);
CV_JSON_DECLARE_RECORD(cv::Edge);
CV_JSON_DECLARE_RECORD(cv::TrackEnd);
CV_JSON_DECLARE_RECORD(cv::Gap);
CV_JSON_DECLARE_RECORD(cv::Bridge);

// What a command station sees.
CV_JSON_DECLARE_RECORD(cv::Port);
CV_JSON_DECLARE_RECORD(cv::Leg);
CV_JSON_DECLARE_RECORD(cv::TurnoutPosition);
CV_JSON_DECLARE_RECORD(cv::Turnout);
CV_JSON_DECLARE_RECORD(cv::ContactAction);
CV_JSON_DECLARE_RECORD(cv::PointSensor);
CV_JSON_DECLARE_RECORD(cv::Interval);
CV_JSON_DECLARE_RECORD(cv::Section);
CV_JSON_DECLARE_RECORD(cv::Approach);
CV_JSON_DECLARE_RECORD(cv::Block);
CV_JSON_DECLARE_RECORD(cv::SignalAspect);
CV_JSON_DECLARE_RECORD(cv::Signal);
CV_JSON_DECLARE_RECORD(cv::Output);
CV_JSON_DECLARE_RECORD(cv::TablePosition);
CV_JSON_DECLARE_RECORD(cv::TableOp);
CV_JSON_DECLARE_RECORD(cv::TableTrack);
CV_JSON_DECLARE_RECORD(cv::Table);

// Car-system and catenary equipment.
CV_JSON_DECLARE_RECORD(cv::Magnet);
CV_JSON_DECLARE_RECORD(cv::IrCommand);
CV_JSON_DECLARE_RECORD(cv::IrOutput);
CV_JSON_DECLARE_RECORD(cv::IrState);
CV_JSON_DECLARE_RECORD(cv::IrModule);
CV_JSON_DECLARE_RECORD(cv::CatenarySettings);
CV_JSON_DECLARE_RECORD(cv::MastPin);

// Cable cars.
CV_JSON_DECLARE_RECORD(cv::CableStation);
CV_JSON_DECLARE_RECORD(cv::CableCar);

// Objects around the track.
CV_JSON_DECLARE_RECORD(cv::ProfilePoint);
CV_JSON_DECLARE_RECORD(cv::Board);
CV_JSON_DECLARE_RECORD(cv::Drawing);
CV_JSON_DECLARE_RECORD(cv::Placeholder);
CV_JSON_DECLARE_RECORD(cv::Building);
CV_JSON_DECLARE_RECORD(cv::Scene);
CV_JSON_DECLARE_RECORD(cv::PhotoRef);
CV_JSON_DECLARE_RECORD(cv::Hatch);

// Layout-wide settings.
CV_JSON_DECLARE_RECORD(cv::LevelMerge);
CV_JSON_DECLARE_RECORD(cv::IgnoredIssue);
CV_JSON_DECLARE_RECORD(cv::RefPart);
CV_JSON_DECLARE_RECORD(cv::LayoutSettings);

// Benchwork construction.
CV_JSON_DECLARE_RECORD(cv::Construction);

// Layers.
CV_JSON_DECLARE_RECORD(cv::Layer);

// Plan edits.
CV_JSON_DECLARE_RECORD(cv::plan_edit::Bridge);
CV_JSON_DECLARE_RECORD(cv::FreeEnd);
CV_JSON_DECLARE_RECORD(cv::FlexPin);
CV_JSON_DECLARE_RECORD(cv::FlexEdit);
CV_JSON_DECLARE_RECORD(cv::AddedPiece);
CV_JSON_DECLARE_RECORD(cv::PlanEdits);

// Terrain.
CV_JSON_DECLARE_ENUM(cv::TreeKind);
CV_JSON_DECLARE_ENUM(cv::CoverKind);
CV_JSON_DECLARE_ENUM(cv::RoadSurface);
CV_JSON_DECLARE_ENUM(cv::WallStyle);
CV_JSON_DECLARE_RECORD(cv::Handles);
CV_JSON_DECLARE_RECORD(cv::HeightPoint);
CV_JSON_DECLARE_RECORD(cv::Sculpt);
CV_JSON_DECLARE_RECORD(cv::Contour);
CV_JSON_DECLARE_RECORD(cv::Portal);
CV_JSON_DECLARE_RECORD(cv::Forest);
CV_JSON_DECLARE_RECORD(cv::Tree);
CV_JSON_DECLARE_RECORD(cv::PoleLine);
CV_JSON_DECLARE_RECORD(cv::Wall);
CV_JSON_DECLARE_RECORD(cv::Profile);
CV_JSON_DECLARE_RECORD(cv::Road);
CV_JSON_DECLARE_RECORD(cv::Square);
CV_JSON_DECLARE_RECORD(cv::GroundCover);
CV_JSON_DECLARE_RECORD(cv::WaterStep);
CV_JSON_DECLARE_RECORD(cv::Water);
CV_JSON_DECLARE_RECORD(cv::Terrain);

// The layout root and what only it holds.
CV_JSON_DECLARE_RECORD(cv::EndPlate);
CV_JSON_DECLARE_RECORD(cv::Module);
CV_JSON_DECLARE_RECORD(cv::HeightLock);
CV_JSON_DECLARE_RECORD(cv::PlacedTemplate);
CV_JSON_DECLARE_RECORD(cv::SourceInfo);
CV_JSON_DECLARE_RECORD(cv::Layout);

// The trains file.
CV_JSON_DECLARE_RECORD(cv::TrackPos);
CV_JSON_DECLARE_RECORD(cv::Coupler);
CV_JSON_DECLARE_RECORD(cv::LocoSpec);
CV_JSON_DECLARE_RECORD(cv::CarKind);
CV_JSON_DECLARE_CODEC(cv::VehicleKind);
CV_JSON_DECLARE_RECORD(cv::Vehicle);
CV_JSON_DECLARE_RECORD(cv::ConsistVehicle);
CV_JSON_DECLARE_RECORD(cv::Consist);
CV_JSON_DECLARE_RECORD(cv::Placement);
CV_JSON_DECLARE_RECORD(cv::Action);
CV_JSON_DECLARE_RECORD(cv::SequenceDef);
CV_JSON_DECLARE_RECORD(cv::Link);
CV_JSON_DECLARE_RECORD(cv::RoadVehicle);
CV_JSON_DECLARE_RECORD(cv::CarPlacement);
CV_JSON_DECLARE_RECORD(cv::TrainsFile);

// ---- forms a record description cannot express ----------------------------------

// "<code>: a magnet sequence is written with N and S" unless the text is a
// non-empty run of the capitals N and S.
[[nodiscard]] Status check_magnet_code(const std::string &code);

// {"signal": "<id>"} or {"output": "<id>"}; the plain name is refused, since
// a variant needs its id.
template <> struct Codec<SectionPower> {
    static std::string expected() { return "string or map"; }
    static Status read(const Value &v, SectionPower &out, const ReadCtx &ctx);
    static void write(Writer &w, const SectionPower &p);
};

// A name or a one-key map; read from the buffered members of a locomotive,
// where the one-key form also takes {} as its unit value.
template <> struct Codec<CouplerKind> {
    static std::string expected() { return "string or map"; }
    static Status read(const Value &v, CouplerKind &out, const ReadCtx &ctx);
    static void write(Writer &w, CouplerKind k);
};

// A port's keys flattened beside its colour, in one object (never an array).
// The colour is read as the object is walked; the port keys are read after
// it, so a missing colour is reported before anything about the port.

// A magnet sequence: a string checked for its letters.
template <> struct Codec<MagnetCode> {
    static std::string expected() { return "a string"; }
    static Status read(const Value &v, MagnetCode &out, const ReadCtx &ctx);
    static void write(Writer &w, const MagnetCode &c) { w.string(c.text()); }
};

} // namespace cv::json
