// The compiled codecs of the records described in plan_edit.hpp.

#include "plan_edit.hpp"

CV_JSON_DEFINE_RECORD(cv::plan_edit::Bridge);
CV_JSON_DEFINE_RECORD(cv::FreeEnd);
CV_JSON_DEFINE_RECORD(cv::FlexPin);
CV_JSON_DEFINE_RECORD(cv::FlexEdit);
CV_JSON_DEFINE_RECORD(cv::AddedPiece);
CV_JSON_DEFINE_RECORD(cv::PlanEdits);
