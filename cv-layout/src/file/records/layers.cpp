// The compiled codecs of the records described in layers.hpp.

#include "layers.hpp"

CV_JSON_DEFINE_RECORD(cv::Layer);
