#pragma once
// The rule-set records' codecs and the severity's names, compiled once in
// rules_json.cpp.

#include "cv/edit/rules.hpp"
#include "cv/json/codec.hpp"

namespace cv::json {
CV_JSON_DECLARE_ENUM(cv::edit::drc::RuleSeverity);
CV_JSON_DECLARE_RECORD(cv::edit::drc::Rule);
CV_JSON_DECLARE_RECORD(cv::edit::drc::RuleSet);
} // namespace cv::json
