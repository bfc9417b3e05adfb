// The compiled codecs of the records described in enums.hpp.

#include "enums.hpp"

// Instantiates the codecs for the enumerations named in enums.hpp, one macro line for each.
// CouplerKind has names in the header but no line here, as its codec is a separate one.
CV_JSON_DEFINE_ENUM(cv::PortColor);
CV_JSON_DEFINE_ENUM(cv::Trailing);
CV_JSON_DEFINE_ENUM(cv::TableKind);
CV_JSON_DEFINE_ENUM(cv::Rail);
CV_JSON_DEFINE_ENUM(cv::BallastColour);
CV_JSON_DEFINE_ENUM(cv::SleeperKind);
CV_JSON_DEFINE_ENUM(cv::PlateSide);
CV_JSON_DEFINE_ENUM(cv::End);
CV_JSON_DEFINE_ENUM(cv::TrackClass);
CV_JSON_DEFINE_ENUM(cv::RailLook);
CV_JSON_DEFINE_ENUM(cv::SignalKind);
CV_JSON_DEFINE_ENUM(cv::IrRange);
CV_JSON_DEFINE_ENUM(cv::Effect);
CV_JSON_DEFINE_ENUM(cv::Facing);
CV_JSON_DEFINE_ENUM(cv::Dir);
CV_JSON_DEFINE_ENUM(cv::CableKind);
CV_JSON_DEFINE_ENUM(cv::SectionPowerKind);
