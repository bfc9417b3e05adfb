#pragma once
// File form of the layout's declared layers.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/levels.hpp"

namespace cv::json {

template <> struct Record<Layer> {
    static constexpr std::string_view name = "Layer";
    static constexpr auto fields = std::make_tuple(
        req("name", &Layer::name), opt("plan", &Layer::plan, Omit::Empty),
        opt("hidden", &Layer::hidden, Omit::False), opt("locked", &Layer::locked, Omit::False));
};

} // namespace cv::json
