// The compiled codecs of the records described in cable_car.hpp.

#include "cable_car.hpp"

CV_JSON_DEFINE_RECORD(cv::CableStation);
CV_JSON_DEFINE_RECORD(cv::CableCar);
