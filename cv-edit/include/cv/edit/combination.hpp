#pragma once
// A combination: library pieces, flex tracks and rail gaps placed on the plan
// in one step, relative to the combination's origin. `place_combination`
// carries one whole; the saved combination files hold the same form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv/json/codec.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/track.hpp"

namespace cv::edit {

struct ComboPiece {
    std::string system;
    std::string part_no;
    double x = 0.0; // mm
    double y = 0.0; // mm
    double heading = 0.0; // degrees
    double z = 0.0; // mm
    bool operator==(const ComboPiece &) const = default;
};

struct ComboFlex {
    std::array<double, 3> start{}; // x mm, y mm, heading degrees
    std::array<double, 3> end{};
    double z_start = 0.0; // mm
    double z_end = 0.0;
    FlexEdit shape;
    bool operator==(const ComboFlex &) const = default;
};

// A rail gap on a piece's leg or on a flex track, by positions in the
// combination's lists; the positions are not checked when read.
struct ComboGap {
    std::optional<std::uint64_t> piece;
    std::optional<std::string> leg;
    std::optional<std::uint64_t> flex;
    std::uint64_t edge = 0;
    double offset_mm = 0.0;
    Rail rail = Rail::both;
    bool operator==(const ComboGap &) const = default;
};

// The combinations a track system's library provides; none for one a user saved.
enum class BuiltInCombo : std::uint8_t { crossover, ladder };

struct Combination {
    std::uint32_t format_version = 1; // stored unchanged, never compared
    std::string name;
    std::string description;
    std::vector<ComboPiece> pieces;
    std::vector<ComboFlex> flex;
    std::vector<ComboGap> gaps;
    // Not in the JSON form: the file it was read from, and its built-in kind.
    std::string file;
    std::optional<BuiltInCombo> built_in;
    bool operator==(const Combination &) const = default;
};

} // namespace cv::edit

namespace cv::json {
CV_JSON_DECLARE_RECORD(cv::edit::ComboPiece);
CV_JSON_DECLARE_RECORD(cv::edit::ComboFlex);
CV_JSON_DECLARE_RECORD(cv::edit::ComboGap);
CV_JSON_DECLARE_RECORD(cv::edit::Combination);
} // namespace cv::json
