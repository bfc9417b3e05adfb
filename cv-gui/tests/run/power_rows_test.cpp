// The run-mode object rows: a section's power list and circuit field, a
// turnout's port colours, a gap's offset; drawn through the driver.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/run/power_rows.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "plan_fixture.hpp"
#include "ui/run/power_rows.hpp"

namespace cv::gui::test {
namespace {

using PowerRows = PlanAppTest;

// A one-edge plan whose section s1 has circuit "A" and no power set, which the row shows as
// "always". The two signals and the output fix the order of the power list: 0 always, 1 S1, 2 S2,
// 3 o1.
Layout with_section() {
    Layout l = chain(1);
    Signal s;
    s.id = "S1";
    s.edge = "e1";
    l.signals.push_back(s);
    // push_back copied the first signal, so the same object can be renamed and added again; both
    // stand on e1.
    s.id = "S2";
    l.signals.push_back(s);
    Output o;
    o.id = "o1";
    l.outputs.push_back(o);
    Section sec;
    sec.id = "s1";
    sec.intervals = {Interval{"e1", 0, 100}};
    sec.circuit = "A";
    l.sections.push_back(sec);
    return l;
}

TEST(PowerEntries, AlwaysThenSignalsThenOutputs) {
    const auto texts = [](const std::vector<panels::PowerEntry> &entries) {
        std::vector<std::string> out;
        for (const auto &e : entries)
            out.push_back(e.text);
        return out;
    };
    // With no signals and no outputs the list still offers "always".
    EXPECT_EQ(texts(panels::power_entries({}, {})), std::vector<std::string>{"always"});
    const auto entries = panels::power_entries({"S1", "S2"}, {"o1"});
    EXPECT_EQ(texts(entries), (std::vector<std::string>{"always", "off at Hp0 of signal S1",
                                                        "off at Hp0 of signal S2",
                                                        "on with output o1"}));
    // Index 3 follows one "always" and two signals; the entry carries the power to set as well as
    // its text.
    EXPECT_EQ(entries[3].power, (SectionPower{SectionPowerKind::output, "o1"}));

    Section s;
    s.id = "s1";
    s.circuit = "A";
    // Nothing changed sends nothing; another power carries the circuit.
    EXPECT_FALSE(panels::section_power_edit(s, std::nullopt, "A"));
    // From here the section has a power of its own, so an edit is due only when the chosen power
    // or the circuit differs from it.
    s.power = SectionPower{SectionPowerKind::signal, "S1"};
    EXPECT_FALSE(panels::section_power_edit(s, s.power, "A"));
    const auto cmd = panels::section_power_edit(s, SectionPower{SectionPowerKind::signal, "S2"}, "A");
    ASSERT_TRUE(cmd);
    // The command sets power and circuit together, so the unchanged "A" has to go along or the
    // circuit would be lost.
    EXPECT_EQ(*cmd, edit::EditCommand(edit::SetSectionPower{
                        "s1", SectionPower{SectionPowerKind::signal, "S2"}, "A"}));
}

TEST_F(PowerRows, PowerAndCircuitAreEditsOfTheSection) {
    App &a = with(with_section());
    Driver d(a);
    // The driver calls this while drawing. The section is fetched from the layout on each call, so
    // the row shows the outcome of the edits made through it.
    d.extra = [&] {
        if (!a.layout().sections.empty())
            panels::section_power_row(a, a.layout().sections.front());
    };
    d.frames(2);
    EXPECT_EQ(d.widget("section-power").value, "always");
    // "always" again sends nothing.
    d.click("section-power");
    // The number at the end is the index in the power list, here "always", the power the section
    // already has.
    d.click("section-power-0");
    EXPECT_EQ(a.session.undo_steps(), 0u);
    d.click("section-power");
    // Index 2 is signal S2, after "always" and S1.
    d.click("section-power-2");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.layout().sections.front().power, (SectionPower{SectionPowerKind::signal, "S2"}));
    EXPECT_EQ(d.widget("section-power").value, "off at Hp0 of signal S2");

    // Typing sends nothing until the field lets go.
    d.click("section-circuit");
    // End puts the cursor behind the "A", so typing B gives "AB".
    d.key(Key::End);
    d.type("B");
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.layout().sections.front().circuit, "A");
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), 2u) << a.status;
    EXPECT_EQ(a.layout().sections.front().circuit, "AB");
}

// Drives two rows that work differently: a port flip is an edit of the plan and adds undo steps,
// while the gap offset row writes straight into the variable it is given.
TEST_F(PowerRows, PortFlipsAndGapOffset) {
    Layout l = plans::turnout_layout();
    Turnout &t = l.turnouts.front();
    // Three ports, with three colours for each position below, so the flip row's count of 3
    // matches the data.
    t.ports.resize(3);
    t.positions = {{"straight", 0, {}}, {"diverging", 1, {}}};
    for (TurnoutPosition &p : t.positions)
        p.ports = {PortColor::red, PortColor::green, PortColor::red};
    App &a = with(l);
    // A copy, since the comparison after the second flip needs the plan as it was at the start.
    const Layout before = a.layout();
    double offset = 50;
    Driver d(a);
    d.extra = [&] {
        panels::port_flip_row(a, "w", 3);
        panels::gap_offset_row(offset, 100);
    };
    d.frames(2);
    EXPECT_TRUE(d.shown("port-flip-3"));
    // The rows count ports from 1, so port-flip-2 changes ports[1], here from green to red.
    d.click("port-flip-2");
    d.frames(1);
    EXPECT_EQ(a.layout().turnouts.front().positions.front().ports[1], PortColor::red);
    d.click("port-flip-2");
    d.frames(1);
    EXPECT_EQ(a.layout(), before);
    // The second flip restores the colours as an edit of its own, so there are two steps although
    // the plan equals the first one.
    EXPECT_EQ(a.session.undo_steps(), 2u);
    // The offset stays on the edge however far it is dragged.
    d.drag("gap-offset", ImVec2(500, 0));
    // The drag starts at 50 and overshoots, yet the offset stops at exactly 100, the length passed
    // to the row; the drag back stops at 0.
    EXPECT_EQ(offset, 100);
    d.drag("gap-offset", ImVec2(-900, 0));
    EXPECT_EQ(offset, 0);
}

} // namespace
} // namespace cv::gui::test
