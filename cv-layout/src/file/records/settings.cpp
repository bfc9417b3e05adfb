// The compiled codecs of the records described in settings.hpp.

#include "settings.hpp"

CV_JSON_DEFINE_RECORD(cv::LevelMerge);
CV_JSON_DEFINE_RECORD(cv::IgnoredIssue);
CV_JSON_DEFINE_RECORD(cv::RefPart);
CV_JSON_DEFINE_RECORD(cv::LayoutSettings);
