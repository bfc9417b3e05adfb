// The compiled codecs of the records described in enums.hpp.

#include "enums.hpp"

CV_JSON_DEFINE_CODEC(cv::PortColor);
CV_JSON_DEFINE_CODEC(cv::Trailing);
CV_JSON_DEFINE_CODEC(cv::TableKind);
CV_JSON_DEFINE_CODEC(cv::Rail);
CV_JSON_DEFINE_CODEC(cv::BallastColour);
CV_JSON_DEFINE_CODEC(cv::SleeperKind);
CV_JSON_DEFINE_CODEC(cv::PlateSide);
CV_JSON_DEFINE_CODEC(cv::End);
CV_JSON_DEFINE_CODEC(cv::TrackClass);
CV_JSON_DEFINE_CODEC(cv::RailLook);
CV_JSON_DEFINE_CODEC(cv::SignalKind);
CV_JSON_DEFINE_CODEC(cv::IrRange);
CV_JSON_DEFINE_CODEC(cv::Effect);
CV_JSON_DEFINE_CODEC(cv::Facing);
CV_JSON_DEFINE_CODEC(cv::Dir);
CV_JSON_DEFINE_CODEC(cv::CableKind);
CV_JSON_DEFINE_CODEC(cv::SectionPowerKind);
