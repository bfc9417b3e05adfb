#pragma once
// The removal steps that edit commands end with: each takes every matching
// entry (not only the first) out of one list and keeps the order of the
// rest. The command decides around them whether it succeeded (a removal of
// nothing is its "no building b7").

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit::removal {

// Removes every record with this id; how many went.
template <class R>
std::size_t by_id(std::vector<R> &records, std::string_view id) {
    return static_cast<std::size_t>(std::erase_if(records, [&](const R &r) { return r.id == id; }));
}

// The building, and its id from every output's buildings when one went.
std::size_t remove_building(Layout &l, std::string_view id);

// Takes the building out of every output; then removes those of the
// outputs it was taken out of that are left without buildings, whose id
// begins with "light" and that have no Orvinta id. How many outputs went.
std::size_t release_light(Layout &l, std::string_view building);

// The module, when no board belongs to it any more.
std::size_t drop_boardless_module(Layout &l, std::string_view module_id);

std::size_t remove_height_lock(Layout &l, std::string_view node);

// After pieces were deleted: every placed template one of whose recorded
// pieces has no edge left.
std::size_t drop_templates_without_pieces(Layout &l);

// Each run of equal neighbours leaves one.
void drop_repeated_neighbours(std::vector<std::size_t> &indices);

} // namespace cv::edit::removal
