// The compiled codecs of the records described in control.hpp.

#include "control.hpp"

// Instantiates the codecs for the seventeen record tables in control.hpp, one macro line for each
// type. Keeping them in this source file gives them one compiled home, so a record added to the
// header needs its line here too.
CV_JSON_DEFINE_RECORD(cv::Port);
CV_JSON_DEFINE_RECORD(cv::Leg);
CV_JSON_DEFINE_RECORD(cv::TurnoutPosition);
CV_JSON_DEFINE_RECORD(cv::Turnout);
CV_JSON_DEFINE_RECORD(cv::ContactAction);
CV_JSON_DEFINE_RECORD(cv::PointSensor);
CV_JSON_DEFINE_RECORD(cv::Interval);
CV_JSON_DEFINE_RECORD(cv::Section);
CV_JSON_DEFINE_RECORD(cv::Approach);
CV_JSON_DEFINE_RECORD(cv::Block);
CV_JSON_DEFINE_RECORD(cv::SignalAspect);
CV_JSON_DEFINE_RECORD(cv::Signal);
CV_JSON_DEFINE_RECORD(cv::Output);
CV_JSON_DEFINE_RECORD(cv::TablePosition);
CV_JSON_DEFINE_RECORD(cv::TableOp);
CV_JSON_DEFINE_RECORD(cv::TableTrack);
CV_JSON_DEFINE_RECORD(cv::Table);
