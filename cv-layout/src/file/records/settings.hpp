/*
 * Describes the settings and the small records kept in their lists. No setting is required, so an
 * empty object is valid, and the layout root drops the whole key when nothing is set. Leaving a
 * value out keeps "not chosen" apart from a chosen value, so whoever reads a setting has to supply
 * the fallback.
 */
#pragma once
// File form of the layout-wide settings: appearance defaults, level merges,
// design limits, ignored check findings, reference parts, the benchwork
// construction and the catenary. Every setting is left out while unset.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/levels.hpp"
#include "cv/layout/settings.hpp"

namespace cv::json {

// Plans are left out when empty and the layers are required, so a merge within unnamed plans holds
// only from_layer and into_layer. The keys are directional: swapping them merges the other way.
template <> struct Record<LevelMerge> {
    using S = LevelMerge;
    static constexpr std::string_view name = "LevelMerge";
    static constexpr std::tuple fields{
        opt("from_plan", &S::from_plan, Omit::Empty),
        req("from_layer", &S::from_layer),
        opt("into_plan", &S::into_plan, Omit::Empty),
        req("into_layer", &S::into_layer),
    };
};
// Object and message together are required; the note is free text that may be left out.
template <> struct Record<IgnoredIssue> {
    using S = IgnoredIssue;
    static constexpr std::string_view name = "IgnoredIssue";
    static constexpr std::tuple fields{
        req("object", &S::object),
        req("message", &S::message),
        opt("note", &S::note, Omit::Empty),
    };
};
template <> struct Record<RefPart> {
    using S = RefPart;
    static constexpr std::string_view name = "RefPart";
    static constexpr std::tuple fields{
        req("part_no", &S::part_no),
        req("count", &S::count),
    };
};

// Most values use Omit::Absent, so a limit set to 0 is written and stays different from one that
// was left alone. An added setting needs a rule that drops it while unset, or it would appear in
// every file that holds any settings.
template <> struct Record<LayoutSettings> {
    using S = LayoutSettings;
    static constexpr std::string_view name = "LayoutSettings";
    static constexpr std::tuple fields{
        opt("ballast", &S::ballast, Omit::Absent),
        opt("sleepers", &S::sleepers, Omit::Absent),
        opt("rails", &S::rails, Omit::Absent),
        opt("blend_mm", &S::blend_mm, Omit::Absent),
        opt("trailing", &S::trailing, Omit::Absent),
        opt("level_merges", &S::level_merges, Omit::Empty),
        opt("systems", &S::systems, Omit::Empty),
        opt("car_profile", &S::car_profile, Omit::Empty),
        opt("car_guide_painted", &S::car_guide_painted, Omit::False),
        opt("scale", &S::scale, Omit::Absent),
        opt("tolerance_mm", &S::tolerance_mm, Omit::Absent),
        opt("tolerance_deg", &S::tolerance_deg, Omit::Absent),
        opt("warn_grade_pct", &S::warn_grade_pct, Omit::Absent),
        opt("max_grade_pct", &S::max_grade_pct, Omit::Absent),
        opt("clearance_mm", &S::clearance_mm, Omit::Absent),
        opt("min_vertical_radius_mm", &S::min_vertical_radius_mm, Omit::Absent),
        opt("height_step_mm", &S::height_step_mm, Omit::Absent),
        opt("min_radius_mm", &S::min_radius_mm, Omit::Absent),
        opt("longest_train_mm", &S::longest_train_mm, Omit::Absent),
        opt("turnout_level_margin_mm", &S::turnout_level_margin_mm, Omit::Absent),
        opt("ignored_issues", &S::ignored_issues, Omit::Empty),
        opt("plan_lengths_follow_grade", &S::plan_lengths_follow_grade, Omit::Absent),
        opt("inventory", &S::inventory, Omit::Absent),
        opt("reference_parts", &S::reference_parts, Omit::Empty),
        opt("rule_set", &S::rule_set, Omit::Absent),
        opt("wagon_group", &S::wagon_group, Omit::Absent),
        opt("construction", &S::construction, Omit::Absent),
        opt("catenary", &S::catenary, Omit::Absent),
    };
};

} // namespace cv::json
