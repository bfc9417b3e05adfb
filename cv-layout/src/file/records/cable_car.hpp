#pragma once
// File form of the cable cars: two stations, masts, cabins, speed and the
// decoder address that starts and stops them.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/accessories.hpp"

namespace cv::json {

template <> struct Record<CableStation> {
    using S = CableStation;
    static constexpr std::string_view name = "CableStation";
    static constexpr std::tuple fields{
        req("pos", &S::pos),
        opt("z", &S::z, Omit::Absent),
    };
};
template <> struct Record<CableCar> {
    using S = CableCar;
    static constexpr std::string_view name = "CableCar";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name, Omit::Empty),
        req("stations", &S::stations),
        opt("masts", &S::masts, Omit::Absent),
        opt("kind", &S::kind, Omit::Default),
        opt("cabins", &S::cabins),
        opt("speed_mm_s", &S::speed_mm_s),
        opt("address", &S::address, Omit::Absent),
    };
};

} // namespace cv::json
