/*
 * Describes a layer as a record in which only the name is required. Plan, hidden and locked vanish
 * when empty or false, so an ordinary layer is stored as its name alone.
 */
#pragma once
// File form of the layout's declared layers.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/levels.hpp"

namespace cv::json {

template <> struct Record<Layer> {
    using S = Layer;
    static constexpr std::string_view name = "Layer";
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("plan", &S::plan, Omit::Empty),
        opt("hidden", &S::hidden, Omit::False),
        opt("locked", &S::locked, Omit::False),
    };
};

} // namespace cv::json
