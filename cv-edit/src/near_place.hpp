#pragma once
// Finding a record of the last run again in a list that a delete or its
// undo shifted: the records after the edit's place moved by as many places
// as it took out or put back, so a record is looked for where the one
// before it was found, shifted alike, and a few places on either side.

#include <cstddef>
#include <initializer_list>

namespace cv::edit {

// Places looked at on either side of the shifted place.
inline constexpr std::ptrdiff_t kNearPlaces = 8;

// The place of the last run's list (of `n`) nearest `at + shift` that
// `keeps`, `at` itself left out (looked at first by the callers); -1 when
// none within `kNearPlaces`.
template <class Keeps>
std::ptrdiff_t place_near(std::ptrdiff_t at, std::ptrdiff_t shift, std::ptrdiff_t n, Keeps &&keeps) {
    for (std::ptrdiff_t d = 0; d <= kNearPlaces; ++d)
        for (const std::ptrdiff_t place : {at + shift + d, at + shift - d})
            if (place >= 0 && place < n && place != at && keeps(place))
                return place;
    return -1;
}

} // namespace cv::edit
