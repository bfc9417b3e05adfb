// The car-system inspector's IR module and truck pages: the module's edits
// as one step each, typed command lists, and the truck's lane, sequences,
// turning around and distance control in the trains data.

#include <gtest/gtest.h>

#include "app/cars/car_pages.hpp"
#include "app/cars/cars_edit.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

const tracklib::IrModuleType &catalogue_type(const char *id) {
    // The lookup is dereferenced without a check, so the id must be one that the catalogue has.
    return *tracklib::CarCatalogue::global().ir_module_type(id);
}

// Builds a module from a catalogue type on edge g. The 5 is its first address, which is why
// addresses added later in these tests go on with 6 and 7.
IrModule module_of(const char *type, std::string id = "ir1") {
    return ir_module_from_type(catalogue_type(type).for_layout(), std::move(id), 5, "g", 100, 12,
                               Dir::BtoA);
}

IrCommand cmd(const char *id, std::uint16_t arg = 0, IrRange r = IrRange::normal) {
    return IrCommand{id, arg, r};
}

class CarPages : public PlanAppTest {
  protected:
    App &open(Layout l = guide_plan()) { return with(std::move(l)); }
    // Types over the field under `key` (a click selects its text) and
    // leaves it with Enter.
    static void enter(Driver &d, std::string_view key, std::string_view text) {
        // The click has to come first: it selects the old text, so that typing replaces it and
        // does not add to it.
        d.click(key);
        d.frame(); // a number field's text field takes the focus
        d.type(text);
        d.key(Key::Enter);
        d.frames(2);
    }
};

TEST_F(CarPages, ModuleEditsKeepStatesInStepWithPortsAndLeds) {
    IrModule m = module_of("quessel");
    m.ports = {Port{1, {}}, Port{2, {}}, Port{3, {}}};
    // The second state has one colour for three ports on purpose, to show that the edits cope with
    // lists that are too short.
    m.states = {IrState{"state1", {PortColor::red, PortColor::green, PortColor::red}, {}},
                IrState{"state3", {PortColor::green}, {}}};
    m.default_state = "state1";

    // The edits return a changed copy and leave m alone, so each check below starts from the same
    // module. Removing port 1 takes the colour at index 1 out of every state that has one: red,
    // green, red becomes red, red.
    const IrModule fewer = cars::without_port(m, 1);
    EXPECT_EQ(fewer.states[0].ports, (std::vector{PortColor::red, PortColor::red}));
    EXPECT_EQ(fewer.states[1].ports, std::vector{PortColor::green}) << "no colour there to remove";
    // A new port appends one red to the short list. The list is not filled up to the number of
    // ports.
    EXPECT_EQ(cars::with_port(m, 9).states[1].ports, (std::vector{PortColor::green, PortColor::red}));

    const IrModule added = cars::with_new_state(m);
    ASSERT_EQ(added.states.size(), 3u);
    // The name state2 is free between state1 and state3. The new state gets a red for each port
    // and a command list for each output, although the states beside it have no lists.
    EXPECT_EQ(added.states[2].name, "state2");
    EXPECT_EQ(added.states[2].ports, std::vector<PortColor>(3, PortColor::red));
    EXPECT_EQ(added.states[2].sends.size(), m.outputs.size());

    // The default state is stored by name, so renaming that state must rename the default too, or
    // it would point at nothing.
    EXPECT_EQ(cars::with_state_name(m, 0, "go").default_state, "go");
    EXPECT_EQ(cars::with_state_name(m, 0, ""), m) << "an empty name is not stored";
    // Removing the default state passes the role to the one that remains.
    EXPECT_EQ(cars::without_state(m, 0).default_state, "state3");
    EXPECT_EQ(cars::with_colour_flipped(m, 1, 0).states[1].ports[0], PortColor::red);
}

TEST_F(CarPages, CommandRowsFollowTheLedMode) {
    const tracklib::IrModuleType &viessmann = catalogue_type("viessmann8403");
    IrModule m = module_of("viessmann8403");
    ASSERT_EQ(m.outputs.size(), 2u);
    EXPECT_EQ(cars::led_mode(viessmann, m), cars::LedMode::SameOnAll);
    const std::vector<IrCommand> stop{cmd("stop")};
    // No LED index means all of them: the one list is written to both outputs, which keeps them
    // equal in this mode.
    const IrModule shared = cars::with_commands(m, 0, std::nullopt, cars::LedMode::SameOnAll, stop);
    EXPECT_EQ(shared.states[0].sends, (std::vector<std::vector<IrCommand>>{stop, stop}));

    m.own_per_led = true;
    EXPECT_EQ(cars::led_mode(viessmann, m), cars::LedMode::OwnPerLed);
    // With own lists only the LED at index 1 changes; the first keeps what it sent before.
    const IrModule own = cars::with_commands(m, 0, 1, cars::LedMode::OwnPerLed, stop);
    EXPECT_EQ(own.states[0].sends[1], stop);
    EXPECT_EQ(own.states[0].sends[0], m.states[0].sends[0]);
    // Own lists off again: every LED sends what the first sends.
    const IrModule back = cars::with_own_per_led(own, viessmann, false);
    EXPECT_FALSE(back.own_per_led);
    EXPECT_EQ(back.states[0].sends[1], back.states[0].sends[0]);

    const IrModule separate = cars::with_preset(m, viessmann, "separate");
    EXPECT_EQ(separate.preset, "separate");
    // With own lists switched off, the preset is what separates the LEDs, and the mode tells the
    // two causes apart.
    m.own_per_led = false;
    EXPECT_EQ(cars::led_mode(viessmann, cars::with_preset(m, viessmann, "separate")),
              cars::LedMode::PresetPerLed);
    EXPECT_EQ(cars::with_preset(separate, viessmann, "compact").preset, "")
        << "the first preset is stored as none";
}

TEST_F(CarPages, IrPageTypedCommandsAndPresets) {
    Layout l = guide_plan();
    l.ir_modules.push_back(module_of("viessmann8403"));
    App &a = open(std::move(l));
    // The page shown follows from this selection, so it is set before the driver draws its first
    // frames.
    a.car_selection = CarSelection{CarSelection::Kind::IrModule, "ir1", 0};
    Driver d(a);
    d.frames(2);
    EXPECT_TRUE(d.shown("ir-preset"));
    // Two LEDs sending the same: one row for both.
    EXPECT_TRUE(d.shown("ir1-ir-playlist-0-all"));
    EXPECT_FALSE(d.shown("ir1-ir-playlist-0-1"));

    // The suffix /s stands for the short range. The text is parsed and written back in its
    // standard form, so the space after the comma is gone when the field is read again.
    enter(d, "ir1-ir-playlist-0-all", "stop/s, continue");
    const std::vector<IrCommand> typed{cmd("stop", 0, IrRange::short_), cmd("continue")};
    // This reference is used only until the next edit; later checks ask the layout again.
    const IrModule &now = a.layout().ir_modules[0];
    EXPECT_EQ(now.states[0].sends, (std::vector<std::vector<IrCommand>>{typed, typed}));
    EXPECT_EQ(d.widget("ir1-ir-playlist-0-all").value, "stop/s,continue");
    // Both LEDs changed, yet it is one step to undo.
    EXPECT_EQ(a.session.undo_steps(), 1u);

    struct Bad {
        const char *text, *error;
    };
    // The value is a 16-bit number, so 70000 exceeds its largest value of 65535 and gets the same
    // message as a letter. A refused text shows its error under the field and leaves the undo
    // count at 1.
    for (const Bad &b : {Bad{"speed:x", "speed:x: the value must be a number"},
                         Bad{"speed:70000", "speed:70000: the value must be a number"},
                         Bad{"fly", "unknown command fly"}}) {
        enter(d, "ir1-ir-playlist-0-all", b.text);
        EXPECT_EQ(d.widget("ir1-ir-playlist-0-all-error").value, b.error) << b.text;
        EXPECT_EQ(a.session.undo_steps(), 1u) << b.text << " is not stored";
    }
    // Zero is the value a command has when none is given, so speed:0 is stored as plain speed and
    // shown that way.
    enter(d, "ir1-ir-playlist-0-all", "speed:0");
    EXPECT_EQ(a.layout().ir_modules[0].states[0].sends[0], std::vector{cmd("speed")});
    EXPECT_EQ(d.widget("ir1-ir-playlist-0-all").value, "speed");

    // Under the separating preset the rows are per LED and cannot be edited.
    d.click("ir-preset");
    d.click("ir-preset-separate");
    EXPECT_EQ(a.layout().ir_modules[0].preset, "separate");
    EXPECT_EQ(d.widget("ir1-ir-playlist-0-1").state, "disabled");
    d.click("ir-preset");
    d.click("ir-preset-compact");
    EXPECT_EQ(a.layout().ir_modules[0].preset, "");

    // An LED index past the LEDs shows only the upper part.
    a.car_selection->led = 5;
    d.frames(2);
    EXPECT_TRUE(d.shown("ir-start"));
    EXPECT_FALSE(d.shown("car-led"));
}

TEST_F(CarPages, EditableModuleAddsAddressesAndStates) {
    Layout l = guide_plan();
    l.ir_modules.push_back(module_of("quessel"));
    App &a = open(std::move(l));
    a.car_selection = CarSelection{CarSelection::Kind::IrModule, "ir1", 0};
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("ir-preset")) << "a type without presets";
    d.click("car-add-address");
    d.click("car-add-address");
    // Both additions are already in the layout here. The checks after the next clicks read the
    // layout afresh and do not reuse this reference.
    const IrModule &m = a.layout().ir_modules[0];
    ASSERT_EQ(m.ports.size(), 3u);
    EXPECT_EQ(m.ports[1].address, 6);
    EXPECT_EQ(m.ports[2].address, 7) << "added in a row, each its own address";
    // The third port was added a moment ago, so its colour exists in state 0 only because adding
    // an address extends the states as well. It starts red and the click turns it green.
    d.click("ir-state-0-colour-2");
    EXPECT_EQ(a.layout().ir_modules[0].states[0].ports[2], PortColor::green);
    d.click("car-ir-add-state");
    EXPECT_EQ(a.layout().ir_modules[0].states.back().name, "state1");
    enter(d, "car-ir-name", "Bus stop");
    EXPECT_EQ(a.layout().ir_modules[0].name, "Bus stop");
    // Two addresses, one colour, one state and one name make five steps; the typed name counts
    // once, not per letter.
    EXPECT_EQ(a.session.undo_steps(), 5u);
}

TEST_F(CarPages, TurningAroundCoversTheVehicleBehindItsArm) {
    const auto link = [](double length, double wheelbase, double overhang, double hitch) {
        Link k;
        k.length_mm = length;
        k.wheelbase_mm = wheelbase;
        k.front_overhang_mm = overhang;
        k.hitch_behind_mm = hitch;
        return k;
    };
    RoadVehicle one;
    one.links = {link(87, 52, 15, 0)};
    one.arm_mm = 12;
    // Measured from the front axle: 87 long less the 15 in front of the axle leaves 72 behind it,
    // and the arm of 12 ahead makes 84.
    EXPECT_EQ(cars::turn_length(one), 84);
    RoadVehicle pair;
    pair.links = {link(60, 40, 10, 0), link(80, 43, 8, 5)};
    pair.arm_mm = 12;
    // The trailer hangs 5 behind the first wheelbase of 40, so its axle reference lies at 45, and
    // 80 − 8 = 72 reaches behind that. The rearmost point of the whole combination counts, not the
    // truck's own rear at 60 − 10 = 50.
    EXPECT_EQ(cars::turn_length(pair), 117 + 12) << "the trailer's rear lies at 45 + 72";
    struct Case {
        TrackPos at;
        double edge_mm;
        TrackPos to;
    };
    // Turning moves the position back by the length, against the old direction, and reverses the
    // direction. 150 − 84 gives 66. The result is kept on the edge: 50 − 84 becomes 0, and 950 +
    // 84 becomes 1000. With an edge length of 0 the only place left is 0.
    const Case cases[] = {
        {{"g", 150, Dir::AtoB}, 1000, {"g", 66, Dir::BtoA}},
        {{"g", 50, Dir::AtoB}, 1000, {"g", 0, Dir::BtoA}},
        {{"g", 950, Dir::BtoA}, 1000, {"g", 1000, Dir::AtoB}},
        {{"gone", 10, Dir::BtoA}, 0, {"gone", 0, Dir::AtoB}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cars::turned(c.at, 84, c.edge_mm), c.to) << c.at.offset_mm;
}

TEST_F(CarPages, SequenceListsLeaveOutStopsForLongCodesAndRepeatedNames) {
    // A copy, because one sequence is renamed below and the shared catalogue must stay as it is
    // for the other tests.
    tracklib::CarProfile p = *tracklib::CarCatalogue::global().profile("viessmann");
    // The profile is captured by reference, so a later call sees the renamed sequence. The codes
    // are copied out as text and do not depend on the profile afterwards.
    const auto codes = [&](std::string_view code) {
        std::vector<std::string> out;
        for (const SequenceDef *s : cars::sequence_offers(p, code, "en"))
            out.push_back(s->code.text());
        return out;
    };
    const std::vector<std::string> for_s = codes("S"), for_sn = codes("SN");
    EXPECT_NE(std::find(for_s.begin(), for_s.end(), "N"), for_s.end()) << "N stops";
    // The stop sequence N is offered for the one-letter code S but not for the two-letter SN.
    EXPECT_EQ(std::find(for_sn.begin(), for_sn.end(), "N"), for_sn.end());
    EXPECT_EQ(std::find(for_s.begin(), for_s.end(), "S"), for_s.end()) << "not its own code";
    // Two sequences now have the same name, and only the first of them may be offered.
    p.sequences[3].name = p.sequences[2].name;
    const std::vector<std::string> once = codes("N");
    EXPECT_EQ(std::find(once.begin(), once.end(), p.sequences[3].code.text()), once.end());
}

TEST_F(CarPages, TruckPageEditsTheTrainsData) {
    App &a = open();
    // Kept as an untouched copy, to compare with after the vehicle has been edited and reset.
    const RoadVehicle type = *tracklib::CarCatalogue::global().road_vehicle("8018");
    cars::place_car(a, type, "g", 150, Dir::AtoB);
    cars::place_car(a, type, "g", 600, Dir::AtoB);
    a.car_selection = CarSelection{CarSelection::Kind::Truck, "truck1", 0};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("truck-lane").value, "Lane 1 (factory)");
    d.click("truck-lane");
    d.click("truck-lane-1");
    // No stored lane means the factory's, and a stored 1 means lane 1 by choice, so the label
    // loses its "(factory)".
    EXPECT_EQ(a.trains.car_placements[0].lane, std::optional<std::uint32_t>(1))
        << "the factory lane, chosen, is stored";
    EXPECT_EQ(d.widget("truck-lane").value, "Lane 1");

    EXPECT_EQ(d.widget("truck-seq-N").value, "Stop (factory)");
    d.click("truck-seq-SN");
    d.click("truck-seq-SN-SS");
    ASSERT_EQ(a.trains.car_placements[0].sequences.size(), 1u);
    const SequenceDef &own = a.trains.car_placements[0].sequences[0];
    // The truck's own entry keeps the code being replaced, SN, and takes the name from the
    // sequence chosen for it, SS. Choosing the factory entry removes it again.
    EXPECT_EQ(own.code.text(), "SN");
    EXPECT_EQ(own.name, tracklib::CarCatalogue::global().profile("viessmann")->sequence_by_code("SS")->name);
    d.click("truck-seq-SN");
    d.click("truck-seq-SN-factory");
    EXPECT_TRUE(a.trains.car_placements[0].sequences.empty());

    // The page's buttons lie below its wrapped notes: scrolled to.
    d.wheel("truck-lane", -20);
    d.frames(2);
    d.click("car-turn");
    // The same arithmetic as in the turning test: this truck's turning length is 84, so 150
    // becomes 66 and the direction is reversed.
    EXPECT_EQ(a.trains.car_placements[0].at, (TrackPos{"g", 66, Dir::BtoA}));
    EXPECT_EQ(a.session.undo_steps(), 0u) << "the trains are not in the plan's history";

    // The distance control: the built-in values' gains, an edit for every
    // truck of the type, and the catalogue's values back.
    EXPECT_EQ(d.widget("car-distance-gains").value, "P 1.31 /s   I 2.05 /s²");
    // The update button appears only while the stored vehicle differs from the catalogue's.
    EXPECT_FALSE(d.shown("car-vehicle-update"));
    // Written straight into the data, past the page, so frames must run before the label shows the
    // new gains.
    a.trains.road_vehicles[0].follow_overshoot = 0;
    d.frames(2);
    const double p = 250 / 191.57;
    EXPECT_EQ(d.widget("car-distance-gains").value,
              "P 1.31 /s   I " + i18n::fmt_decimal(p * p / 4, 2) + " /s²");
    enter(d, "car-distance-overshoot", "80");
    // The field takes percent and the data holds a fraction: 80 is stored as 0.8.
    EXPECT_EQ(a.trains.road_vehicles[0].follow_overshoot, 0.8);
    d.click("car-vehicle-update");
    EXPECT_EQ(a.trains.road_vehicles[0], type);
    EXPECT_FALSE(d.shown("car-vehicle-update"));

    d.click("car-remove");
    EXPECT_EQ(a.trains.car_placements.size(), 1u);
    // The selection named the removed truck, so it is cleared with it; the second truck stays.
    EXPECT_FALSE(a.car_selection);
}

} // namespace
} // namespace cv::gui::test
