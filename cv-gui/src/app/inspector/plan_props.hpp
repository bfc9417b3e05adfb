#pragma once
// The plan settings window's decisions: the limit rows with their ranges
// and shown values, and the look lists.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/settings.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/cars.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui::plan_props {

struct LimitRow {
    std::string_view label_key;
    std::optional<double> LayoutSettingsMembers::*setting;
    double Limits::*fallback;
    double lo, hi; // at 1:87
    std::string_view suffix;
    bool length; // scales by 87 / scale, as its default does
};

inline constexpr std::array<LimitRow, 9> kLimitRows{{
    {"set-tolerance-mm", &LayoutSettingsMembers::tolerance_mm, &Limits::tolerance_mm, 0.1, 50,
     " mm", true},
    {"set-tolerance-deg", &LayoutSettingsMembers::tolerance_deg, &Limits::tolerance_deg, 0.1, 10,
     "°", false},
    {"set-warn-grade", &LayoutSettingsMembers::warn_grade_pct, &Limits::warn_grade_pct, 0.1, 10,
     " %", false},
    {"set-max-grade", &LayoutSettingsMembers::max_grade_pct, &Limits::max_grade_pct, 0.1, 10, " %",
     false},
    {"set-clearance", &LayoutSettingsMembers::clearance_mm, &Limits::clearance_mm, 10, 300, " mm",
     true},
    {"set-vradius", &LayoutSettingsMembers::min_vertical_radius_mm, &Limits::min_vertical_radius_mm,
     100, 20000, " mm", true},
    {"set-min-radius", &LayoutSettingsMembers::min_radius_mm, &Limits::min_radius_mm, 100, 3000,
     " mm", true},
    {"set-height-step", &LayoutSettingsMembers::height_step_mm, &Limits::height_step_mm, 0.5, 50,
     " mm", true},
    {"set-turnout-margin", &LayoutSettingsMembers::turnout_level_margin_mm,
     &Limits::turnout_level_margin_mm, 0, 300, " mm", true},
}};

struct Range {
    double lo, hi;
    bool operator==(const Range &) const = default;
};
// The row's range at the settings' scale: a length row's range grows and
// shrinks with k = 87 / scale like its default, so a default is always
// inside it.
Range range_of(const LimitRow &row, const LayoutSettings &s);
// The setting when set, else the default of the settings' limits; never
// clamped for display.
double shown_value(const LimitRow &row, const LayoutSettings &s);
// Where the row's limit comes from, as the window says beside it: the rule
// set the plan chose, where it checks that rule in the limit's place; the
// smallest curve of the plan's track system, which a new plan took as its
// smallest radius; the plan's own setting; else the default, scaled from
// 1:87 where it is a length.
std::string limit_origin(const LimitRow &row, const Layout &l, const tracklib::Library &lib);
// 5220 / max(scale, 1) mm: 60 mm at 1:87.
double blend_default(const LayoutSettings &s);

// The car-system choice: the automatic entry (an empty id), then every
// profile of the catalogue by its name.
struct CarSystemEntry {
    std::string id; // empty: as the trucks
    std::string text;
};
// The profile named in the automatic entry: the first the catalogue knows
// among the trains' road vehicles, in their order, else its first profile;
// empty for an empty catalogue.
std::string auto_car_system(const tracklib::CarCatalogue &cars, const TrainsFile &trains);
std::vector<CarSystemEntry> car_system_entries(const tracklib::CarCatalogue &cars,
                                               std::string_view auto_text);
// The closed list's text: the chosen profile's name, else `auto_text`.
std::string car_system_text(const tracklib::CarCatalogue &cars, std::string_view car_profile,
                            std::string_view auto_text);

// The catenary rows' choices and shown values; lengths at the plan's scale.
struct CatenaryEntry {
    std::optional<std::string> system; // none: own (NEM 201)
    std::string text;
};
// The five systems, the first shown as "Own (NEM 201)"; and the index of
// the one `system` names (an unknown id is the first).
std::vector<CatenaryEntry> catenary_systems();
std::size_t catenary_system_index(const std::optional<std::string> &system);
// Every mast kit of all kit files, built-in ones first, with its name.
struct MastEntry {
    KitRef kit;
    std::string text;
};
std::vector<MastEntry> mast_models(const tracklib::KitCatalogue &kits);
// The closed list's text: "Drawn", the kit's name, else its part number.
std::string mast_text(const tracklib::KitCatalogue &kits, const std::optional<KitRef> &model);
// The span shown: the setting, else the system's span scaled to the plan.
double shown_span(const Layout &l, const CatenarySettings &c);
// The NEM least mast distance on straight track, and the default distance:
// that, or the system's own scaled when it is more.
double nem_mast_distance(const Layout &l);
double default_mast_side(const Layout &l, const CatenarySettings &c);
double shown_mast_side(const Layout &l, const CatenarySettings &c);
// A dragged side distance: kept only when it differs from the default.
void set_mast_side(const Layout &l, CatenarySettings &c, double value);
// The layout's catenary setting for the edited values: none when they are
// all empty.
std::optional<CatenarySettings> stored_catenary(const CatenarySettings &c);

} // namespace cv::gui::plan_props
