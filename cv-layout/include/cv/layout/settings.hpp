#pragma once
// Layout-wide settings and the effective design limits derived from them.
// Every value is optional: unset means the default applies, and the
// defaults of the limits follow the layout's scale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/accessories.hpp"
#include "cv/layout/construction.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/levels.hpp"
#include "cv/layout/track.hpp"

namespace cv {

// A check finding the user chose to ignore, matched by object id and the
// finding's English message.
struct IgnoredIssue {
    std::string object;
    std::string message;
    std::string note;
    bool operator==(const IgnoredIssue &) const = default;
};

struct RefPart {
    std::string part_no;
    std::uint32_t count = 0;
    bool operator==(const RefPart &) const = default;
};

// Computed, never stored.
struct Limits {
    double scale = 87;
    double tolerance_mm = 5;
    double tolerance_deg = 2;
    double warn_grade_pct = 2.5;
    double max_grade_pct = 4;
    double clearance_mm = 80;
    double min_vertical_radius_mm = 2500;
    double height_step_mm = 5;
    double min_radius_mm = 360;
    double turnout_level_margin_mm = 50;
    bool plan_lengths_follow_grade = true;
    bool operator==(const Limits &) const = default;
};

// The members of the settings, an aggregate as the layout's are; use
// `LayoutSettings`.
struct LayoutSettingsMembers {
    std::optional<BallastColour> ballast;
    std::optional<SleeperKind> sleepers;
    std::optional<RailLook> rails;
    std::optional<double> blend_mm;
    std::optional<Trailing> trailing;
    std::vector<LevelMerge> level_merges;
    std::vector<std::string> systems;
    std::string car_profile;
    bool car_guide_painted = false;
    std::optional<double> scale; // 87 for 1:87
    std::optional<double> tolerance_mm;
    std::optional<double> tolerance_deg;
    std::optional<double> warn_grade_pct;
    std::optional<double> max_grade_pct;
    std::optional<double> clearance_mm;
    std::optional<double> min_vertical_radius_mm;
    std::optional<double> height_step_mm;
    std::optional<double> min_radius_mm;
    std::optional<double> longest_train_mm;
    std::optional<double> turnout_level_margin_mm;
    std::vector<IgnoredIssue> ignored_issues;
    std::optional<bool> plan_lengths_follow_grade; // absent: yes
    std::optional<std::string> inventory;
    std::vector<RefPart> reference_parts;
    std::optional<std::string> rule_set;
    std::optional<char32_t> wagon_group; // NEM 103, one character
    std::optional<Construction> construction;
    std::optional<CatenarySettings> catenary;
    bool operator==(const LayoutSettingsMembers &) const = default;
};

// Copied, moved, compared and destroyed out of line, as the layout is. It
// adds no members.
struct LayoutSettings : LayoutSettingsMembers {
    LayoutSettings() = default;
    LayoutSettings(const LayoutSettings &);
    LayoutSettings(LayoutSettings &&) noexcept;
    LayoutSettings &operator=(const LayoutSettings &);
    LayoutSettings &operator=(LayoutSettings &&) noexcept;
    ~LayoutSettings();
    bool operator==(const LayoutSettings &) const;

    Limits limits() const;
    bool is_default() const { return *this == LayoutSettings{}; }
    // Model track gauge in mm: 1435.5 / max(scale, 1) for a set positive
    // finite scale, else 16.5.
    double gauge_mm() const;
    // The scale when set to a positive finite number, else 87.
    double effective_scale() const;
    // k = 87 / max(scale, 1): the factor for sizes given for 1:87.
    double scale_factor() const;
    // The construction settings in force: own, else the "stationary" preset.
    Construction effective_construction() const;
};

} // namespace cv
