// The compiled codecs of the records described in terrain.hpp.

#include "terrain.hpp"

// Instantiates the terrain codecs, four enumerations and then sixteen records, ending with Terrain
// itself. The enumerations have their lines here and not in enums.cpp, so a new terrain
// enumeration belongs in this group.
CV_JSON_DEFINE_ENUM(cv::TreeKind);
CV_JSON_DEFINE_ENUM(cv::CoverKind);
CV_JSON_DEFINE_ENUM(cv::RoadSurface);
CV_JSON_DEFINE_ENUM(cv::WallStyle);
CV_JSON_DEFINE_RECORD(cv::Handles);
CV_JSON_DEFINE_RECORD(cv::HeightPoint);
CV_JSON_DEFINE_RECORD(cv::Sculpt);
CV_JSON_DEFINE_RECORD(cv::Contour);
CV_JSON_DEFINE_RECORD(cv::Portal);
CV_JSON_DEFINE_RECORD(cv::Forest);
CV_JSON_DEFINE_RECORD(cv::Tree);
CV_JSON_DEFINE_RECORD(cv::PoleLine);
CV_JSON_DEFINE_RECORD(cv::Wall);
CV_JSON_DEFINE_RECORD(cv::Profile);
CV_JSON_DEFINE_RECORD(cv::Road);
CV_JSON_DEFINE_RECORD(cv::Square);
CV_JSON_DEFINE_RECORD(cv::GroundCover);
CV_JSON_DEFINE_RECORD(cv::WaterStep);
CV_JSON_DEFINE_RECORD(cv::Water);
CV_JSON_DEFINE_RECORD(cv::Terrain);
