// The compiled codecs of the records described in track.hpp.

#include "track.hpp"

CV_JSON_DEFINE_RECORD(cv::Vec2);
CV_JSON_DEFINE_RECORD(cv::Vec3);
CV_JSON_DEFINE_RECORD(cv::Pose);
CV_JSON_DEFINE_RECORD(cv::Straight);
CV_JSON_DEFINE_RECORD(cv::Arc);
CV_JSON_DEFINE_RECORD(cv::Polyline);
// Geometry is described by a Union rather than a Record, so it takes the codec macro. The records
// of its alternatives, Straight, Arc and Polyline, are defined just above.
CV_JSON_DEFINE_CODEC(cv::Geometry);
CV_JSON_DEFINE_RECORD(cv::Node);
CV_JSON_DEFINE_RECORD(cv::EdgeEnd);
CV_JSON_DEFINE_RECORD(cv::PieceRef);
CV_JSON_DEFINE_RECORD(cv::KitRef);
CV_JSON_DEFINE_RECORD(cv::Edge);
CV_JSON_DEFINE_RECORD(cv::TrackEnd);
CV_JSON_DEFINE_RECORD(cv::Gap);
CV_JSON_DEFINE_RECORD(cv::Bridge);
