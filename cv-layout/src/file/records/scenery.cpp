// The compiled codecs of the records described in scenery.hpp.

#include "scenery.hpp"

CV_JSON_DEFINE_RECORD(cv::ProfilePoint);
CV_JSON_DEFINE_RECORD(cv::Board);
CV_JSON_DEFINE_RECORD(cv::Drawing);
CV_JSON_DEFINE_RECORD(cv::Placeholder);
CV_JSON_DEFINE_RECORD(cv::Building);
CV_JSON_DEFINE_RECORD(cv::Scene);
CV_JSON_DEFINE_RECORD(cv::PhotoRef);
CV_JSON_DEFINE_RECORD(cv::Hatch);
