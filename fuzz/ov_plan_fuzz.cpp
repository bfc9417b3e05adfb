// Any registries text either fails to parse or gives a drawn plan that is
// matched to the demo layout, its blocks and sensors placed, proposed and
// every item applied without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/json/parse.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/sim/fixtures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto tree = cv::json::parse(text);
    if (!tree.ok())
        return 0;
    const cv::json::Value reg = cv::ov::registries_of(*tree);
    const cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(reg);
    static const cv::Layout demo = cv::sim::demo::layout();
    cv::Layout l = demo;
    // Seed the walk: the drawn elements' uuids go onto the demo's turnouts.
    const cv::ov::Schematic s = cv::ov::Schematic::from_plan(reg);
    for (std::size_t i = 0, t = 0; i < s.elements.size() && t < l.turnouts.size(); ++i)
        if (s.elements[i].domain_ref)
            l.turnouts[t++].ov_id = *s.elements[i].domain_ref;
    auto run = cv::ov::propose_rest_run(reg, r, l);
    if (!run)
        return 0;
    const cv::ov::Proposal &p = run->proposal;
    cv::ov::ProposalTicks all{std::vector<bool>(p.switches.size(), true), std::vector<bool>(p.sensors.size(), true),
                              std::vector<bool>(p.new_sections.size(), true),
                              std::vector<bool>(p.new_points.size(), true)};
    (void)cv::ov::apply_proposal(l, r, p, all);
    return 0;
}
