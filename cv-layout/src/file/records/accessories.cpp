// The compiled codecs of the records described in accessories.hpp.

#include "accessories.hpp"

CV_JSON_DEFINE_RECORD(cv::Magnet);
CV_JSON_DEFINE_RECORD(cv::IrCommand);
CV_JSON_DEFINE_RECORD(cv::IrOutput);
CV_JSON_DEFINE_RECORD(cv::IrState);
CV_JSON_DEFINE_RECORD(cv::IrModule);
CV_JSON_DEFINE_RECORD(cv::CatenarySettings);
CV_JSON_DEFINE_RECORD(cv::MastPin);
