// The compiled codecs of the records described in layout.hpp.

#include "layout.hpp"

CV_JSON_DEFINE_RECORD(cv::EndPlate);
CV_JSON_DEFINE_RECORD(cv::Module);
CV_JSON_DEFINE_RECORD(cv::HeightLock);
CV_JSON_DEFINE_RECORD(cv::PlacedTemplate);
CV_JSON_DEFINE_RECORD(cv::SourceInfo);
CV_JSON_DEFINE_RECORD(cv::Layout);
