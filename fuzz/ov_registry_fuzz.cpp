// Any registries text either fails to parse or gives a registry that the
// checklist and the address follow-up take on the demo layout without a
// fault; following twice changes nothing the second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/json/parse.hpp"
#include "cv/orvinta/assignment_edits.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/sim/fixtures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto tree = cv::json::parse(text);
    if (!tree.ok())
        return 0;
    const cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(cv::ov::registries_of(*tree));
    static const cv::Layout demo = cv::sim::demo::layout();
    static const cv::TrainsFile trains = cv::sim::demo::trains();
    cv::Layout l = demo;
    // Tie the layout to whatever the registry names, so following has work.
    for (std::size_t i = 0; i < l.sections.size() && i < r.sensors.size(); ++i)
        l.sections[i].ov_id = r.sensors[i].uuid;
    if (!l.turnouts.empty() && !r.switches.empty())
        l.turnouts[0].ov_id = r.switches[0].uuid;
    (void)cv::ov::ov_checklist(r, l, &trains).counts();
    cv::ov::follow_ov_addresses(l, r);
    const cv::Layout once = l;
    if (cv::ov::follow_ov_addresses(l, r).any() || !(l == once))
        std::abort();
    return 0;
}
