// The compiled codecs of the records described in trains.hpp.

#include "trains.hpp"

CV_JSON_DEFINE_RECORD(cv::TrackPos);
CV_JSON_DEFINE_RECORD(cv::Coupler);
CV_JSON_DEFINE_RECORD(cv::LocoSpec);
CV_JSON_DEFINE_RECORD(cv::CarKind);
// A Union, not a Record, describes VehicleKind, so it takes the codec macro. The records behind
// its two tags, LocoSpec and CarKind, are defined right above it.
CV_JSON_DEFINE_CODEC(cv::VehicleKind);
CV_JSON_DEFINE_RECORD(cv::Vehicle);
CV_JSON_DEFINE_RECORD(cv::ConsistVehicle);
CV_JSON_DEFINE_RECORD(cv::Consist);
CV_JSON_DEFINE_RECORD(cv::Placement);
CV_JSON_DEFINE_RECORD(cv::Action);
CV_JSON_DEFINE_RECORD(cv::SequenceDef);
CV_JSON_DEFINE_RECORD(cv::Link);
CV_JSON_DEFINE_RECORD(cv::RoadVehicle);
CV_JSON_DEFINE_RECORD(cv::CarPlacement);
CV_JSON_DEFINE_RECORD(cv::TrainsFile);
