#pragma once
// Two locomotives left at one decoder address: the trains file behind the
// "share address" finding, as a user who pressed "+ Lok" twice has it.

#include "cv/layout/trains.hpp"

namespace cv::test {

inline TrainsFile locos_sharing_address() {
    TrainsFile t;
    for (const char *id : {"loco1", "loco2"}) {
        Vehicle v;
        v.id = id;
        v.length_over_buffers_mm = 200;
        LocoSpec spec;
        spec.address = 3;
        v.kind = spec;
        t.vehicles.push_back(v);
    }
    return t;
}

} // namespace cv::test
