// Any text either fails as a Rocrail plan with a message or gives a plan
// whose checklist on the demo layout is built without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/sim/fixtures.hpp"
#include "program/rocrail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto plan = cv::program::rocrail::read_plan(text);
    if (!plan.ok()) {
        (void)plan.error().text();
        return 0;
    }
    static const cv::Layout demo = cv::sim::demo::layout();
    static const cv::TrainsFile trains = cv::sim::demo::trains();
    const auto list = cv::program::rocrail::rocrail_checklist(*plan, demo, &trains);
    (void)cv::program::rocrail::rocrail_checklist_counts(list);
    (void)cv::program::rocrail::rocrail_unassigned(list);
    return 0;
}
