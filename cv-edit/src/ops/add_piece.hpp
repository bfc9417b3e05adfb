#pragma once
// Placing one library piece into a layout, at an open end or at a free
// pose: its nodes, edges, turnouts and track ends, and its `added` entry in
// the plan edits. Also the ids of added pieces and of other numbered
// records, and fitting a part at a pose without changing the layout (the
// canvas's hover preview).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cv/edit/add_piece.hpp"
#include "cv/edit/routines.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::edit {

namespace add_piece {

// The number n of a piece id "p<n>": decimal digits without sign or leading
// zeros, small enough that the source index 1000000 + n fits. Anything else
// fails "added piece id must be p<n>", so that "p07" never aliases "p7".
[[nodiscard]] Result<std::size_t> piece_number(std::string_view id);

} // namespace add_piece

// The prefix followed by the smallest n >= 1 that no record has as its id
// ("tpl01" does not block "tpl1").
template <class R>
std::string next_free_id(std::string_view prefix, const std::vector<R> &records) {
    std::unordered_set<std::string_view> used;
    for (const R &r : records)
        used.insert(r.id);
    for (std::size_t n = 1;; ++n) {
        std::string id = std::string(prefix) + std::to_string(n);
        if (!used.contains(id))
            return id;
    }
}

} // namespace cv::edit
