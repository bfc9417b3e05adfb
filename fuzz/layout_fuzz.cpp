// Loading any text either fails with a message or gives a layout whose saved
// text loads again and writes back to the same bytes. Every consumer of a
// loaded layout then runs on it, as the editor runs them after each change:
// the index, the checks, gaps, runs, catenary, reach, sections, turnout
// rails and cable cars, and the flex plan edits laid again. Run with a
// per-input time limit (-timeout), a path that is not close to linear in
// the file shows as a timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "cv/layout/cable_car.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/check.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/reach.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/sections.hpp"
#include "cv/layout/turnout_rails.hpp"

namespace {

// Each consumer on its own copy where it changes the layout.
void consume(const cv::Layout &l) {
    (void)cv::LayoutIndex::build(l);
    (void)cv::check::check_layout(l);
    (void)cv::search_gaps(l);
    (void)cv::grade::track_runs(l);
    (void)cv::catenary_masts(l);
    (void)cv::unreachable_hidden_track(l);
    (void)cv::access_points(l);
    {
        cv::Layout c = l;
        cv::fit_edge_ends(c);
        (void)cv::split_sections_at_gaps(c);
    }
    const double gauge = l.settings.gauge_mm();
    for (const cv::Turnout &t : l.turnouts) {
        (void)cv::turnout_rail_parts(l, t, gauge);
        (void)cv::turnout_sleepers(l, t, 8 * gauge / 16.5, 6 * gauge / 16.5);
        (void)cv::turnout_hand(l, t);
    }
    const cv::HeightSampler ground = [](double, double) { return std::optional<double>(0.0); };
    for (const cv::CableCar &car : l.cable_cars) {
        cv::RopeLine rope = cv::cable_rope_line(l, car, ground);
        (void)cv::cable_cabins_at(l, car, rope, 10);
        (void)cv::cable_clearance_conflicts(l, rope, ground);
    }
    // The flex plan edits laid again; a refused edit leaves its copy as it was.
    for (const cv::FlexEdit &f : l.plan_edits.flex) {
        cv::Layout c = l;
        if (cv::replace_flex(c, f).ok())
            (void)cv::layout_to_json_checked(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto layout = cv::layout_from_json(text);
    if (!layout.ok())
        return 0;
    consume(*layout);
    auto saved = cv::layout_to_json_checked(*layout);
    if (!saved.ok())
        return 0;
    auto again = cv::layout_from_json(*saved);
    if (!again.ok())
        std::abort(); // a save that does not load
    // The repairs may still change a layout whose repaired ids collide;
    // otherwise the text must be stable.
    if (*again == *layout && cv::layout_to_json(*again) != *saved)
        std::abort();
    return 0;
}
