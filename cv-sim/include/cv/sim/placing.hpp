#pragma once
// Why a train could not be placed.

#include <string>
#include <variant>

namespace cv::sim {

namespace place_error {
// What: "consist", "edge", "vehicle", "road vehicle", ...
struct Unknown {
    std::string what;
    std::string id;
    bool operator==(const Unknown &) const = default;
};
struct DoesNotFit {
    std::string train;
    double missing_mm = 0;
    bool operator==(const DoesNotFit &) const = default;
};
// A consist or vehicle the simulator cannot run as it stands (a lead past
// its vehicles, a length that is no length); the text names it.
struct Invalid {
    std::string message;
    bool operator==(const Invalid &) const = default;
};
} // namespace place_error

using PlaceError =
    std::variant<place_error::Unknown, place_error::DoesNotFit, place_error::Invalid>;

// "unknown consist F9", "train F1 does not fit on the track behind its front
// (120 mm missing)".
std::string to_text(const PlaceError &e);

} // namespace cv::sim
