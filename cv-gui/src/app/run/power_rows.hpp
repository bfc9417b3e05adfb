#pragma once
// The decisions of the run-mode object rows: a section's power choices and
// the edit its row sends. Their texts are plain English, as the rows show
// them in run mode and in the mapping. The rows are ui/run/power_rows.cpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::panels {

// "always", "off at Hp0 of signal <id>" or "on with output <id>".
std::string power_text(const std::optional<SectionPower> &power);

struct PowerEntry {
    std::string text;
    std::optional<SectionPower> power; // none: always powered
};
// "always", then one entry per signal id and one per output id, in the
// order given.
std::vector<PowerEntry> power_entries(const std::vector<std::string> &signals,
                                      const std::vector<std::string> &outputs);
// The same over the layout's signals and outputs, in layout order.
std::vector<PowerEntry> section_power_entries(const Layout &l);
std::vector<std::string> signal_ids(const Layout &l);
std::vector<std::string> output_ids(const Layout &l);

// The edit the power row sends for the chosen power and circuit text; none
// when both are what the section has.
std::optional<edit::EditCommand> section_power_edit(const Section &section,
                                                    const std::optional<SectionPower> &power,
                                                    std::string_view circuit);

} // namespace cv::gui::panels
