#pragma once
// `systems_used` (cv/edit/routines.hpp) for a caller that keeps what it reads
// of a layout across edits instead of reading every edge again.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::tracklib {
class Library;
}

namespace cv::edit {

// The systems of a layout's added pieces in the order of their first piece,
// noted piece by piece; a run of pieces of one system is looked at once.
// Each noted text must live until the order is taken.
class AddedSystemsOrder {
  public:
    void note(const std::string &system) {
        if (last_ && *last_ == system)
            return;
        last_ = &system;
        if (std::find(order_.begin(), order_.end(), system) == order_.end())
            order_.push_back(system);
    }
    std::vector<std::string> take() && { return std::move(order_); }

  private:
    const std::string *last_ = nullptr;
    std::vector<std::string> order_;
};

// `systems_used` of a layout whose settings choose no systems, from the part
// numbers its edges and added pieces name, as written, each at least once
// and in any order, and the systems of its added pieces in the order of
// their first piece.
std::vector<std::string> systems_of_part_numbers(const tracklib::Library &lib,
                                                 std::span<const std::string_view> part_numbers,
                                                 const std::vector<std::string> &added_systems);

} // namespace cv::edit
