#pragma once
// Scale designations (NEM 010 plus British, American and Japanese ones),
// model-scale ratios, and the names and sort keys of systems built on them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "cv/base/types.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib {

struct ScaleDesignation {
    std::string_view designation;
    std::string_view scale; // a ModelScale name
    std::string_view gauge_class;
    double gauge_mm = 0; // nominal track gauge
};

struct ModelScale {
    std::string_view name;
    std::string_view standard; // "NEM", "NMRA", "UK" or "JP"
    double ratio = 0;          // the model is 1:ratio
};

// In their fixed order: first matches win and the row is part of sort keys.
std::span<const ScaleDesignation> scale_designations();

// By designation; also "2f" as IIi, "10m" as Xm and "HO" as H0.
const ScaleDesignation *find_designation(std::string_view text);
// Exact name, no folding.
const ModelScale *model_scale(std::string_view name);

// The system's `scale`, else the NEM standard-gauge designation nearest its
// gauge (within 0.3 mm), else "<gauge> mm".
std::string scale_name(const SystemFile &s);
// "H0m · 1:87 · 12 mm · metre gauge (850–1250 mm)", or the bare name.
std::string scale_label(const SystemFile &s);
// The ratio of the system's scale (160 for N, 87 for H0e); none when its
// designation is in neither table.
std::optional<double> scale_ratio(const SystemFile &s);

struct ScaleSortKey {
    std::string manufacturer; // lower case
    cv::u64 scale_key = 0;    // descending ratio
    cv::u64 row_key = 0;
    std::string system; // lower case
    // Lists order by scale, row, maker, then name.
    bool operator<(const ScaleSortKey &o) const {
        return std::tie(scale_key, row_key, manufacturer, system) <
               std::tie(o.scale_key, o.row_key, o.manufacturer, o.system);
    }
    bool operator==(const ScaleSortKey &) const = default;
};
ScaleSortKey scale_sort_key(const SystemFile &s);

bool is_narrow_gauge(const SystemFile &s);

// "Maerklin" shown as "Märklin" (the first occurrence only).
std::string display_system_name(std::string_view name);

} // namespace cv::tracklib
