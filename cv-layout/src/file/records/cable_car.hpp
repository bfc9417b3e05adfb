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
    static constexpr std::string_view name = "CableStation";
    static constexpr auto fields =
        std::make_tuple(req("pos", &CableStation::pos), opt("z", &CableStation::z, Omit::Absent));
};
template <> struct Record<CableCar> {
    static constexpr std::string_view name = "CableCar";
    static constexpr auto fields = std::make_tuple(
        req("id", &CableCar::id), opt("name", &CableCar::name, Omit::Empty),
        req("stations", &CableCar::stations), opt("masts", &CableCar::masts, Omit::Absent),
        opt("kind", &CableCar::kind, Omit::Default), opt("cabins", &CableCar::cabins),
        opt("speed_mm_s", &CableCar::speed_mm_s), opt("address", &CableCar::address, Omit::Absent));
};

} // namespace cv::json
