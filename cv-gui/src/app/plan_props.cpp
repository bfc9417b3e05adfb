/*
 * Works out what the plan's settings rows show: a row's allowed range and value at the layout's
 * scale, the default blend, and the choices and wording of the car system. It reads the settings,
 * the trains and the catalogue and changes none of them.
 */
#include "app/plan_props.hpp"

#include <algorithm>

namespace cv::gui::plan_props {

// Length limits are written for scale 87 and shrink as the scale number grows: at 160, k is 87 /
// 160 = 0.54375, so a limit of 1000 becomes 543.75. Other rows pass unscaled.
Range range_of(const LimitRow &row, const LayoutSettings &s) {
    const double k = row.length ? 87.0 / s.limits().scale : 1.0;
    return {row.lo * k, row.hi * k};
}

double shown_value(const LimitRow &row, const LayoutSettings &s) {
    const std::optional<double> &set = s.*row.setting;
    return set ? *set : s.limits().*row.fallback;
}

// At scale 87 this gives 60. The floor of 1 keeps a scale of zero from dividing by zero.
double blend_default(const LayoutSettings &s) {
    return 5220.0 / std::max(s.limits().scale, 1.0);
}

std::string auto_car_system(const tracklib::CarCatalogue &cars, const TrainsFile &trains) {
    // Vehicles whose profile the catalogue lacks are passed over.
    for (const RoadVehicle &v : trains.road_vehicles)
        if (const tracklib::CarProfile *p = cars.profile(v.profile))
            return p->name;
    return cars.profiles.empty() ? std::string() : cars.profiles.front().name;
}

std::vector<CarSystemEntry> car_system_entries(const tracklib::CarCatalogue &cars,
                                               std::string_view auto_text) {
    std::vector<CarSystemEntry> out;
    out.reserve(cars.profiles.size() + 1);
    // The automatic choice is the entry with the empty id.
    out.push_back(CarSystemEntry{{}, std::string(auto_text)});
    for (const tracklib::CarProfile &p : cars.profiles)
        out.push_back(CarSystemEntry{p.id, p.name});
    return out;
}

std::string car_system_text(const tracklib::CarCatalogue &cars, std::string_view car_profile,
                            std::string_view auto_text) {
    if (const tracklib::CarProfile *p = cars.profile(car_profile); p && !car_profile.empty())
        return p->name;
    return std::string(auto_text);
}

} // namespace cv::gui::plan_props

