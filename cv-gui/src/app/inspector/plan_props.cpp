/*
 * Works out what the plan settings window shows and stores, as free functions over the layout's
 * settings and the catalogues. A limit row carries pointers to its setting and its default, so one
 * set of functions serves the whole table. Optional settings follow a common pattern: a stored
 * value wins, and an empty one falls back to a default computed for the plan's scale. Mast
 * distances build on each other, from the clearance through the default to the value shown, and
 * setting one compares against that same default.
 */
#include "app/inspector/plan_props.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/texts.hpp"
#include "app/windows/rule_sets.hpp"
#include "cv/edit/new_plan.hpp"
#include "cv/edit/rules.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/scales.hpp"
#include "cv/layout/catenary.hpp"

namespace cv::gui::plan_props {

Range range_of(const LimitRow &row, const LayoutSettings &s) {
    const double k = row.length ? 87.0 / s.limits().scale : 1.0;
    return {row.lo * k, row.hi * k};
}

// Presence decides, not the number: a stored 0 is shown as 0 and does not bring back the default.
double shown_value(const LimitRow &row, const LayoutSettings &s) {
    const std::optional<double> &set = s.*row.setting;
    return set ? *set : s.limits().*row.fallback;
}

// The tests run from strongest to weakest origin and the first that holds names it, so their order
// matters: rule set, curve, own setting, then default.
std::string limit_origin(const LimitRow &row, const Layout &l, const tracklib::Library &lib) {
    const LayoutSettings &s = l.settings;
    // The rows the problems list lets a chosen rule set decide (cv-edit's
    // checks: the layout's own limit gives way to the set's).
    const std::optional<edit::drc::RuleKind> kind =
        row.label_key == "set-clearance"    ? std::optional(edit::drc::RuleKind::clearance)
        : row.label_key == "set-min-radius" ? std::optional(edit::drc::RuleKind::min_radius)
                                            : std::nullopt;
    // An empty id and "home" both mean the layout's own limits, so neither counts as a chosen set.
    if (kind && s.rule_set && !s.rule_set->empty() && *s.rule_set != "home") {
        const edit::drc::RuleSet set = edit::drc::rule_set_by_id(l, s.rule_set);
        // The id found is tested again, so a lookup that ends at "home" is not reported as a
        // chosen set. Only a rule of error severity takes the limit's place here; a set that
        // merely warns about this kind falls through to the origins below.
        if (set.id != "home" && std::any_of(set.rules.begin(), set.rules.end(), [&](const edit::drc::Rule &r) {
                return r.kind == *kind && r.severity == edit::drc::RuleSeverity::error;
            }))
            return i18n::tr("props-limit-rule-set", {{"set", rules::rule_set_name(set.id, set.name)}});
    }
    const std::optional<double> &set = s.*row.setting;
    // Only the first system of the plan is consulted. The values alone are compared, so a radius
    // typed by hand that equals the smallest curve is described as coming from it too.
    if (set && row.label_key == "set-min-radius" && !s.systems.empty())
        if (const std::optional<double> curve = edit::smallest_curve_mm(lib, s.systems.front());
            curve && std::abs(*curve - *set) < 1e-6)
            return i18n::tr("props-limit-curve",
                            {{"system", tracklib::display_system_name(s.systems.front())}});
    if (set)
        return i18n::tr("props-limit-own");
    const double ratio = s.limits().scale;
    // At 1:87 scaling changes nothing, and a row that is no length is not scaled, so both are
    // called a plain default.
    if (!row.length || std::abs(ratio - 87) < 1e-9)
        return i18n::tr("props-limit-default");
    // Freshly built settings supply the unscaled default, which the text quotes beside the plan's
    // ratio. A whole ratio such as 160 is written without decimals, a fractional one such as 43.5
    // with one.
    const double at_87 = LayoutSettings{}.limits().*row.fallback;
    return i18n::tr("props-limit-scaled",
                    {{"mm", i18n::fmt_decimal(at_87, 0)},
                     {"ratio", i18n::fmt_decimal(ratio, ratio == std::round(ratio) ? 0 : 1)}});
}

double blend_default(const LayoutSettings &s) {
    // At 1:160 this gives 32.625 mm. The floor of 1 keeps the divisor from reaching zero and the
    // result from exceeding 5220.
    return 5220.0 / std::max(s.limits().scale, 1.0);
}

// Vehicles whose profile the catalogue lacks are passed over, so one unknown truck does not hide a
// known one after it.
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
    // An empty id stands for the automatic entry, so it is refused even if the catalogue were to
    // return a profile for it. An unknown id shows the automatic text as well.
    if (const tracklib::CarProfile *p = cars.profile(car_profile); p && !car_profile.empty())
        return p->name;
    return std::string(auto_text);
}

std::vector<CatenaryEntry> catenary_systems() {
    std::vector<CatenaryEntry> out;
    const auto &all = CatenarySystem::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The first system is stored as no id at all, which keeps an untouched setting empty.
        // Positions match those of `catenary_system_index`, since both walk the same list in the
        // same order.
        if (i == 0)
            out.push_back(CatenaryEntry{std::nullopt, i18n::tr("props-catenary-system-own")});
        else
            out.push_back(CatenaryEntry{all[i].id, all[i].name});
    }
    return out;
}

std::size_t catenary_system_index(const std::optional<std::string> &system) {
    const auto &all = CatenarySystem::all();
    // Resolving through `by_id` first means an empty setting is searched for by the id of the
    // system it stands for.
    const std::string &id = CatenarySystem::by_id(system).id;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return i;
    return 0;
}

namespace {

// Visits built-in files before the user's, and the callback cannot stop the walk early. Both the
// list's order and the choice between equal kits in `mast_text` rest on this.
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
        out.push_back(MastEntry{KitRef{file.maker, kit.part_no}, kit_name_text(kit)});
    });
    return out;
}

std::string mast_text(const tracklib::KitCatalogue &kits, const std::optional<KitRef> &model) {
    if (!model)
        return i18n::tr("props-catenary-mast-drawn");
    std::optional<std::string> name;
    each_mast_kit(kits, [&](const tracklib::KitFile &file, const tracklib::Kit &kit) {
        // Testing `name` first keeps the earliest match, so a built-in kit wins over a user kit
        // with the same maker and part number.
        if (!name && file.maker == model->maker && kit.part_no == model->part_no)
            name = kit_name_text(kit);
    });
    return name.value_or(model->part_no);
}

double shown_span(const Layout &l, const CatenarySettings &c) {
    // A stored span is already in plan millimetres and is shown as it stands; only the system's
    // own span is scaled.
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
    // With an own offset of 40 mm at 1:160, the scaled value is 21.75 mm: a least distance of 20
    // gives 21.75, one of 25 gives 25.
    return own ? std::max(m, *own * scale_factor(l)) : m;
}

double shown_mast_side(const Layout &l, const CatenarySettings &c) {
    // A stored distance below the least one is raised for display only; the setting itself is left
    // as it was.
    return std::max(nem_mast_distance(l), c.mast_side_mm.value_or(default_mast_side(l, c)));
}

void set_mast_side(const Layout &l, CatenarySettings &c, double value) {
    const double d = default_mast_side(l, c);
    // Leaving the setting empty at the default lets the distance follow a later change of system
    // or scale, where a stored number would stay fixed.
    if (std::abs(value - d) > 1e-6)
        c.mast_side_mm = value;
    else
        c.mast_side_mm.reset();
}

std::optional<CatenarySettings> stored_catenary(const CatenarySettings &c) {
    // Comparing with a fresh record covers the whole setting, so one changed value is enough to
    // keep it.
    if (c == CatenarySettings{})
        return std::nullopt;
    return c;
}

} // namespace cv::gui::plan_props


