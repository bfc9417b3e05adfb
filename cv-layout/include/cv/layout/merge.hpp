#pragma once
// Merging freshly imported plans into one layout: every plan's ids get its
// prefix, its heights its offset, open ends of different plans that meet
// are joined, and the near misses ("seams") are reported for the user to
// close.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::merge {

// An open end of one of the plans being merged.
struct OpenEnd {
    std::string plan;
    Vec3 pos;
    double heading = 0;
    bool operator==(const OpenEnd &) const = default;
};

// Index of the nearest candidate that is not used, belongs to another plan,
// lies within 100 mm in height and closer than `tolerance` in the plan; the
// first on equal distances. `used` has one flag per candidate (missing flags
// count as unused).
std::optional<std::size_t> nearest_open_end(std::span<const OpenEnd> candidates,
                                            const std::vector<bool> &used, const OpenEnd &end,
                                            double tolerance);

} // namespace cv::merge

namespace cv {

struct PlanToMerge {
    Layout layout;       // as an importer made it
    std::string prefix;  // unique among the plans
    double z_offset_mm = 0;
};

struct MergeOptions {
    double join_mm = 5.0;   // ends closer than this in the plane are joined ...
    double join_deg = 2.0;  // ... when they face each other within this ...
    double join_dz_mm = 10.0; // ... and their heights differ by less than this
    double seam_radius_mm = 500.0; // near misses reported within this
};

struct JoinedEnds {
    std::string kept;
    std::string removed;
    bool operator==(const JoinedEnds &) const = default;
};

// Two open ends of different plans that almost meet; `a` is the smaller id.
struct Seam {
    std::string a;
    std::string b;
    double mm = 0;  // apart in the plane
    double deg = 0; // off pointing at each other, 0 to 180
    double dz = 0;  // height difference, not negative
    bool facing = false; // each lies ahead of the other
    bool operator==(const Seam &) const = default;
};

struct MergedPlans {
    Layout layout;
    std::vector<JoinedEnds> joined; // in the order of joining
    std::vector<Seam> seams;        // by distance
};

// Fails with "<prefix>: only freshly imported plans can be merged (it has
// gaps, sections, sensors or blocks)" or "prefix <prefix> used twice",
// checked plan by plan in order.
[[nodiscard]] Result<MergedPlans> merge_plans(std::string name, std::vector<PlanToMerge> plans,
                                              const MergeOptions &options);

} // namespace cv
