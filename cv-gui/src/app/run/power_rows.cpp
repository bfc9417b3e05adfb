/*
 * Builds the choices for a section's power and turns a chosen one into an edit command. Ids are
 * gathered from the layout, paired with their wording, and the section's present values decide
 * whether there is anything to send.
 */
#include "app/run/power_rows.hpp"

namespace cv::gui::panels {

std::string power_text(const std::optional<SectionPower> &power) {
    if (!power)
        return "always";
    if (power->kind == SectionPowerKind::signal)
        return "off at Hp0 of signal " + power->id;
    // Whatever kind is not a signal is worded as an output.
    return "on with output " + power->id;
}

std::vector<PowerEntry> power_entries(const std::vector<std::string> &signals,
                                      const std::vector<std::string> &outputs) {
    std::vector<PowerEntry> out;
    out.reserve(1 + signals.size() + outputs.size());
    // The entry without a power comes first, so the list is not empty even for a layout without
    // signals and outputs.
    out.push_back(PowerEntry{power_text(std::nullopt), std::nullopt});
    // Text and value are made from the same SectionPower, so an entry cannot say one thing and set
    // another.
    auto add = [&](SectionPowerKind kind, const std::string &id) {
        const SectionPower p{kind, id};
        out.push_back(PowerEntry{power_text(p), p});
    };
    for (const std::string &id : signals)
        add(SectionPowerKind::signal, id);
    for (const std::string &id : outputs)
        add(SectionPowerKind::output, id);
    return out;
}

std::vector<std::string> signal_ids(const Layout &l) {
    std::vector<std::string> out;
    out.reserve(l.signals.size());
    for (const Signal &s : l.signals)
        out.push_back(s.id);
    return out;
}

std::vector<std::string> output_ids(const Layout &l) {
    std::vector<std::string> out;
    out.reserve(l.outputs.size());
    for (const Output &o : l.outputs)
        out.push_back(o.id);
    return out;
}

std::vector<PowerEntry> section_power_entries(const Layout &l) {
    return power_entries(signal_ids(l), output_ids(l));
}

std::optional<edit::EditCommand> section_power_edit(const Section &section,
                                                    const std::optional<SectionPower> &power,
                                                    std::string_view circuit) {
    // Changing one value is enough for an edit, and the command carries both: a new circuit with
    // the old power sends that power again. The caller must therefore pass the present value of
    // whatever it leaves alone.
    if (power == section.power && circuit == section.circuit)
        return std::nullopt;
    edit::SetSectionPower cmd;
    cmd.section = section.id;
    cmd.power = power;
    cmd.circuit = std::string(circuit);
    return edit::EditCommand(std::move(cmd));
}

} // namespace cv::gui::panels
