#pragma once
// End-plate profiles of modular layouts: the six FREMO H0 profiles that
// ship with the program, then the user's files in `<config>/profiles`
// (`*.cv-profiles.json`), as one process-wide list built on first use and
// never changed afterwards.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
struct EndPlate;
} // namespace cv

namespace cv::edit::modules {

// A plate's cross-section: `top` as (across, height) mm pairs from 0 to
// `width_mm`, `tracks` as centre-line offsets from the plate's middle.
struct PlateProfile {
    std::string name;
    std::string standard{};
    double bed_top_mm = 0;
    double width_mm = 0;
    std::vector<double> tracks{};
    double rail_height_mm = 0;
    bool symmetric = false;
    std::string note{};
    std::vector<std::array<double, 2>> top{};
    bool operator==(const PlateProfile &) const = default;
};

struct ProfileFile {
    std::uint32_t format_version = 1;
    std::string standard;
    std::string source;
    double bed_top_mm = 0;
    std::vector<PlateProfile> profiles;
    bool operator==(const ProfileFile &) const = default;

    // One whole JSON value, white space after it allowed.
    [[nodiscard]] static Result<ProfileFile> from_json(std::string_view text);
    // The profiles completed from the file: an empty standard and a bed top
    // of 0 or less take the file's.
    std::vector<PlateProfile> into_profiles() &&;
};

// The shipped profiles, in file order.
std::vector<PlateProfile> builtin_plate_profiles();
// The shipped profiles, then each user file in path order; a user profile
// replaces every earlier one of its name and goes to the end. Unreadable
// files are skipped with a line on standard error.
std::vector<PlateProfile> load_profiles(const std::optional<std::filesystem::path> &dir);
// The process-wide list (`load_profiles` of `<config>/profiles`, once).
const std::vector<PlateProfile> &profiles();
// Names compared by their letters and digits in upper case; a leading
// "FREMO" is dropped from the text, and "H0" may stand before it.
const PlateProfile *profile_by_name(std::string_view text);

// Degrees (-180 … 180) of the plate's normal pointing away from its module's boards.
double plate_facing_deg(const Layout &l, std::string_view module_id, const EndPlate &plate);
// The first of the board positions with a corner within 2 mm of the plate.
std::optional<std::size_t> board_at_plate(const std::vector<std::size_t> &boards, const Layout &l,
                                          const EndPlate &plate);

struct UnprofiledPlate {
    std::string module_id;
    std::string plate_name;
    Vec2 a;
    Vec2 b;
    double facing_deg = 0;
    double board_z_mm = 0;
    bool operator==(const UnprofiledPlate &) const = default;
};

// The open plates whose profile (own, else the module's standard) names no known profile.
std::vector<UnprofiledPlate> unprofiled_open_plates(const Layout &l);

} // namespace cv::edit::modules
