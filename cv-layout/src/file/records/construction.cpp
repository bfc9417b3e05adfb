// The compiled codecs of the records described in construction.hpp.

#include "construction.hpp"

CV_JSON_DEFINE_RECORD(cv::Construction);
