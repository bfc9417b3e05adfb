#pragma once
// Comparing two lists as multisets: the same records, each as often, in any order.

#include <algorithm>
#include <vector>

namespace cv::edit::lists {

// Quadratic in the length; the lists compared are those of one layer.
template <class T>
bool same_items(const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size())
        return false;
    for (const T &x : a)
        if (std::count(a.begin(), a.end(), x) != std::count(b.begin(), b.end(), x))
            return false;
    return true;
}

} // namespace cv::edit::lists
