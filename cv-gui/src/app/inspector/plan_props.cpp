#include "app/inspector/plan_props.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/i18n/lookup.hpp"
#include "cv/layout/catenary.hpp"

namespace cv::gui::plan_props {

Range range_of(const LimitRow &row, const LayoutSettings &s) {
    const double k = row.length ? 87.0 / s.limits().scale : 1.0;
    return {row.lo * k, row.hi * k};
}

double shown_value(const LimitRow &row, const LayoutSettings &s) {
    const std::optional<double> &set = s.*row.setting;
    return set ? *set : s.limits().*row.fallback;
}

double blend_default(const LayoutSettings &s) {
    return 5220.0 / std::max(s.limits().scale, 1.0);
}

std::string auto_car_system(const tracklib::CarCatalogue &cars, const TrainsFile &trains) {
    for (const RoadVehicle &v : trains.road_vehicles)
        if (const tracklib::CarProfile *p = cars.profile(v.profile))
            return p->name;
    return cars.profiles.empty() ? std::string() : cars.profiles.front().name;
}

std::vector<CarSystemEntry> car_system_entries(const tracklib::CarCatalogue &cars,
                                               std::string_view auto_text) {
    std::vector<CarSystemEntry> out;
    out.reserve(cars.profiles.size() + 1);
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

std::vector<CatenaryEntry> catenary_systems() {
    std::vector<CatenaryEntry> out;
    const auto &all = CatenarySystem::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i == 0)
            out.push_back(CatenaryEntry{std::nullopt, i18n::tr("props-catenary-system-own")});
        else
            out.push_back(CatenaryEntry{all[i].id, all[i].name});
    }
    return out;
}

std::size_t catenary_system_index(const std::optional<std::string> &system) {
    const auto &all = CatenarySystem::all();
    const std::string &id = CatenarySystem::by_id(system).id;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return i;
    return 0;
}

namespace {

template <class F> void each_mast_kit(const tracklib::KitCatalogue &kits, F f) {
    for (const auto *files : {&kits.builtin_kit_files(), &kits.user_kit_files()})
        for (const tracklib::KitFile &file : *files)
            for (const tracklib::Kit &kit : file.kits)
                if (kit.category == "mast")
                    f(file, kit);
}

double scale_factor(const Layout &l) {
    return 87.0 / l.settings.limits().scale;
}

} // namespace

std::vector<MastEntry> mast_models(const tracklib::KitCatalogue &kits) {
    std::vector<MastEntry> out;
    each_mast_kit(kits, [&](const tracklib::KitFile &file, const tracklib::Kit &kit) {
        out.push_back(MastEntry{KitRef{file.maker, kit.part_no}, kit.name});
    });
    return out;
}

std::string mast_text(const tracklib::KitCatalogue &kits, const std::optional<KitRef> &model) {
    if (!model)
        return i18n::tr("props-catenary-mast-drawn");
    std::optional<std::string> name;
    each_mast_kit(kits, [&](const tracklib::KitFile &file, const tracklib::Kit &kit) {
        if (!name && file.maker == model->maker && kit.part_no == model->part_no)
            name = kit.name;
    });
    return name.value_or(model->part_no);
}

double shown_span(const Layout &l, const CatenarySettings &c) {
    return c.span_mm.value_or(CatenarySystem::by_id(c.system).span_mm * scale_factor(l));
}

double nem_mast_distance(const Layout &l) {
    // The clearance alone: `mast_distance` takes a stored side distance as
    // its floor, and the field kept within it could then never go back
    // below a distance once typed.
    return lineside_clearance(l, std::numeric_limits<double>::infinity());
}

double default_mast_side(const Layout &l, const CatenarySettings &c) {
    const double m = nem_mast_distance(l);
    const auto own = CatenarySystem::by_id(c.system).mast_offset_mm;
    return own ? std::max(m, *own * scale_factor(l)) : m;
}

double shown_mast_side(const Layout &l, const CatenarySettings &c) {
    return std::max(nem_mast_distance(l), c.mast_side_mm.value_or(default_mast_side(l, c)));
}

void set_mast_side(const Layout &l, CatenarySettings &c, double value) {
    const double d = default_mast_side(l, c);
    if (std::abs(value - d) > 1e-6)
        c.mast_side_mm = value;
    else
        c.mast_side_mm.reset();
}

std::optional<CatenarySettings> stored_catenary(const CatenarySettings &c) {
    if (c == CatenarySettings{})
        return std::nullopt;
    return c;
}

} // namespace cv::gui::plan_props


