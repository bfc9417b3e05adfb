#pragma once
// An edge end as a hash key that views the edge's id: valid while the
// layout (or whatever owns the id) is.

#include <cstddef>
#include <functional>
#include <string_view>

#include "cv/layout/track.hpp"

namespace cv {

struct EndKey {
    std::string_view edge;
    End end;
    bool operator==(const EndKey &) const = default;
};

struct EndKeyHash {
    std::size_t operator()(const EndKey &k) const {
        return std::hash<std::string_view>{}(k.edge) * 2 + (k.end == End::B ? 1 : 0);
    }
};

} // namespace cv
