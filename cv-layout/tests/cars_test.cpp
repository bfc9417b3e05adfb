/*
 * Checks the model behind road vehicles steered along an edge: magnet sequences, infrared commands
 * and modules, vehicle kinematics and profile lookups. Magnet text is validated into poles, which
 * are then spread along an edge and turned into points. Command text is parsed against a list of
 * known commands, and a module type stamps out modules whose outputs carry such commands for each
 * state. The vehicle cases compare gains, steering lock and swept width with values worked out by
 * hand from the link dimensions.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/cars.hpp"
#include "cv/layout/layout.hpp"

namespace cv {
namespace {

// Without an unlike spacing, the 15 mm distance applies between all neighbouring poles.
Magnet magnet(std::string code, double lateral, std::optional<double> unlike = std::nullopt) {
    Magnet m;
    m.id = "m1";
    m.edge = "e1";
    m.offset_mm = 100;
    m.lateral_mm = lateral;
    m.code = std::move(code);
    m.spacing_mm = 15;
    m.spacing_unlike_mm = unlike;
    return m;
}

// Drops the pole letters, leaving the positions in the order of the code.
std::vector<double> offsets(const Magnet &m) {
    std::vector<double> out;
    for (auto [p, s] : magnet_poles(m))
        out.push_back(s);
    return out;
}

TEST(MagnetCode, OnlyNAndS) {
    EXPECT_TRUE(MagnetCode::from_text("N"));
    auto empty = MagnetCode::from_text("");
    ASSERT_FALSE(empty);
    // The rejected text leads the message, so an empty code gives a message that starts with the
    // colon.
    EXPECT_EQ(empty.error(), ": a magnet sequence is written with N and S");
    EXPECT_EQ(MagnetCode::from_text("ns").error(), "ns: a magnet sequence is written with N and S");
    EXPECT_FALSE(MagnetCode::from_text("NXS"));
    EXPECT_FALSE(MagnetCode::from_text(std::string(kMaxMagnetCode + 1, 'N')));
    // The maximum length itself is still allowed; one pole more is not.
    EXPECT_TRUE(MagnetCode::from_text(std::string(kMaxMagnetCode, 'S')));
    auto c = MagnetCode::from_known("NSSN");
    EXPECT_EQ(c.poles(), (std::vector<Pole>{Pole::N, Pole::S, Pole::S, Pole::N}));
    EXPECT_EQ(MagnetCode::from_poles(c.poles()), c);
    // For codes fixed in the source: bad text ends the process instead of returning an error,
    // hence the death test.
    EXPECT_DEATH(MagnetCode::from_known("x"), "a magnet sequence");
}

TEST(Magnet, PolesAlongTheEdge) {
    EXPECT_EQ(offsets(magnet("NSSN", 8)), (std::vector<double>{100, 115, 130, 145}));
    // The sign of the lateral offset sets the reading direction: on the negative side the poles
    // run towards smaller offsets.
    EXPECT_EQ(offsets(magnet("NSSN", -8)), (std::vector<double>{100, 85, 70, 55}));
    Magnet u = magnet("NSSN", 8, 20);
    // Unlike neighbours are 20 apart and like ones 15: N to S gives 120, S to S 135, S to N 155.
    // The length is the sum of the gaps, 55, so a single pole has length 0.
    EXPECT_EQ(offsets(u), (std::vector<double>{100, 120, 135, 155}));
    EXPECT_DOUBLE_EQ(magnet_code_length(u), 55);
    EXPECT_DOUBLE_EQ(magnet_code_length(magnet("N", 8)), 0);
    // An invalid code yields no poles rather than an error.
    EXPECT_TRUE(magnet_poles(magnet("bad", 8)).empty());
}

TEST(Magnet, PolePoints) {
    Layout l;
    Edge e;
    e.id = "e1";
    e.geometry = Straight{{0, 0}, {1000, 0}};
    e.length_mm = 1000;
    l.edges.push_back(e);
    auto pts = magnet_pole_points(l, magnet("NS", 8));
    ASSERT_EQ(pts.size(), 2u);
    ASSERT_TRUE(pts[1].second);
    EXPECT_NEAR(pts[1].second->x, 115, 1e-9);
    EXPECT_NEAR(pts[1].second->y, 8, 1e-9); // positive lateral: heading + 90
    Magnet elsewhere = magnet("NS", 8);
    elsewhere.edge = "none";
    // The pole is still listed when its edge is missing, but without a point.
    EXPECT_FALSE(magnet_pole_points(l, elsewhere)[0].second);
}

// The parser accepts only these ids, and their order matters to the profile lookup that expects
// "magnet" at index 2.
const std::vector<IrCommandDef> kDefs{{"speed"}, {"function_on"}, {"magnet"}};

TEST(IrCommands, TextRoundTrip) {
    std::vector<IrCommand> cmds{{"speed", 30, IrRange::normal},
                                {"function_on", 0, IrRange::normal},
                                {"magnet", 5, IrRange::short_}};
    // A value of 0 and the normal range are left out of the text; short range is written as "/s".
    EXPECT_EQ(ir_command_list_text(cmds), "speed:30,function_on,magnet:5/s");
    EXPECT_EQ(ir_command_list_text({}), "");
    // Spaces, empty entries, a trailing comma and a plus sign are tolerated, and a missing value
    // reads back as 0, so the round trip is exact.
    auto back = parse_ir_command_list(" speed : 30 , function_on ,, magnet: +5 /s ,", kDefs);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, cmds);
    EXPECT_TRUE(parse_ir_command_list("", kDefs)->empty());
}

TEST(IrCommands, Errors) {
    EXPECT_EQ(parse_ir_command_list("speed:-1", kDefs).error(),
              "speed:-1: the value must be a number");
    EXPECT_EQ(parse_ir_command_list("speed:70000", kDefs).error(),
              "speed:70000: the value must be a number");
    EXPECT_EQ(parse_ir_command_list("speed:", kDefs).error(), "speed:: the value must be a number");
    EXPECT_EQ(parse_ir_command_list("fly:3", kDefs).error(), "unknown command fly");
    std::string many;
    // The inclusive bound makes one command more than the limit.
    for (std::size_t i = 0; i <= kMaxIrCommands; ++i)
        many += "speed,";
    EXPECT_FALSE(parse_ir_command_list(many, kDefs));
}

IrState state(std::string name, std::vector<std::vector<IrCommand>> sends) {
    return IrState{std::move(name), {}, std::move(sends)};
}

// Both states hold at most one command list, whatever the output count, so the tests show how the
// lists are filled up for the remaining outputs.
IrModuleType type_with(u64 outputs, bool copy_first) {
    IrModuleType t;
    t.id = "viessmann8403";
    t.output_prefix = "L";
    t.supplied_outputs = outputs;
    t.outputs_copy_first = copy_first;
    t.led = LedDefaults{300, 100, 30, 12};
    t.states = {state("go", {{{"speed", 30, IrRange::normal}}}), state("stop", {})};
    t.default_state = "go";
    return t;
}

TEST(IrModules, FromTypeAlternatesSides) {
    IrModuleType t = type_with(3, true);
    IrModule m = ir_module_from_type(t, "ir1", 40, "e1", 100, 12, Dir::BtoA);
    ASSERT_EQ(m.outputs.size(), 3u);
    EXPECT_EQ(m.outputs[1].name, "L2");
    // Outputs alternate between the two sides of the edge, starting on the given lateral side.
    EXPECT_DOUBLE_EQ(m.outputs[0].lateral_mm, 12);
    EXPECT_DOUBLE_EQ(m.outputs[1].lateral_mm, -12);
    EXPECT_DOUBLE_EQ(m.outputs[2].lateral_mm, 12);
    EXPECT_EQ(m.outputs[2].aim, Dir::BtoA);
    EXPECT_DOUBLE_EQ(m.outputs[0].range_mm, 300);
    EXPECT_EQ(m.kind, "viessmann8403");
    EXPECT_EQ(m.ports, (std::vector<Port>{{40, std::nullopt}}));
    ASSERT_EQ(m.states[0].sends.size(), 3u);
    EXPECT_EQ(m.states[0].sends[2], m.states[0].sends[0]);
    // A state without commands still gets one empty list per output, so sends can be indexed by
    // output.
    EXPECT_EQ(m.states[1].sends, (std::vector<std::vector<IrCommand>>(3)));
    EXPECT_EQ(ir_command_sharing(t, m), 0);

    IrModule own = ir_module_from_type(type_with(2, false), "ir2", 41, "e1", 0, 5, Dir::AtoB);
    EXPECT_TRUE(own.states[0].sends[1].empty());
    // The result is 0 when outputs share commands and 2 when the type itself keeps them apart; the
    // preset test shows 1, where only the chosen preset does.
    EXPECT_EQ(ir_command_sharing(type_with(2, false), own), 2);
    // A module has at least one output, even if its type supplies none.
    EXPECT_EQ(
        ir_module_from_type(type_with(0, true), "ir3", 1, "e1", 0, 5, Dir::AtoB).outputs.size(),
        1u);
    // A type claiming millions of LEDs is bounded.
    EXPECT_EQ(ir_module_from_type(type_with(5000000, true), "ir4", 1, "e1", 0, 5, Dir::AtoB)
                  .outputs.size(),
              kMaxIrOutputs);
    IrModuleType capped = type_with(8, true);
    capped.max_outputs = 4;
    EXPECT_EQ(ir_module_from_type(capped, "ir5", 1, "e1", 0, 5, Dir::AtoB).outputs.size(), 4u);
}

TEST(IrModules, Presets) {
    IrModuleType t = type_with(2, true);
    t.presets = {IrPreset{"shared", false, {state("a", {{{"speed", 10, IrRange::normal}}})}},
                 IrPreset{"split", true, {state("b", {{{"speed", 20, IrRange::normal}}})}}};
    IrModule m = ir_module_from_type(t, "ir1", 40, "e1", 0, 5, Dir::AtoB);
    // The module records no preset name, yet its states come from the first preset: an empty name
    // falls back to it.
    EXPECT_EQ(m.preset, "");
    ASSERT_EQ(m.states.size(), 1u);
    EXPECT_EQ(m.states[0].sends.size(), 2u);
    EXPECT_EQ(m.states[0].sends[1], m.states[0].sends[0]);
    EXPECT_EQ(m.default_state, "go"); // "go" is no state of the preset: the type's default
    EXPECT_TRUE(t.leds_share_commands(""));
    // Applying a preset replaces the states but keeps the two outputs; the second gets an empty
    // list because this preset does not copy the first.
    t.apply_preset(m, "split");
    EXPECT_EQ(m.preset, "split");
    EXPECT_TRUE(m.states[0].sends[1].empty());
    EXPECT_EQ(ir_command_sharing(t, m), 1);
    EXPECT_FALSE(t.leds_share_commands("split"));
    // The lookups return pointers into the type and the module, so these must outlive the result
    // and their vectors must not be resized meanwhile.
    EXPECT_EQ(t.preset_or_first("nope"), &t.presets[0]);
    EXPECT_EQ(ir_state_by_name(m, "b"), &m.states[0]);
    EXPECT_EQ(ir_state_by_name(m, "zz"), nullptr);
}

// The front link is 150 long, 40 wide, with 100 between the axles and 20 of overhang in front; the
// reach values below build on these.
RoadVehicle truck() {
    RoadVehicle v;
    v.links = {Link{150, 40, 50, 100, 20, 0, std::nullopt}};
    v.cruise_mm_s = 100;
    return v;
}

TEST(RoadVehicles, FollowGains) {
    RoadVehicle v = truck();
    v.follow_overshoot = 0;
    auto [k1, k2] = v.follow_gains();
    EXPECT_DOUBLE_EQ(k1, 2.5);
    // No overshoot means a damping ratio of 1, so k2 = (2.5 / 2)^2 = 1.5625.
    EXPECT_DOUBLE_EQ(k2, std::pow(k1 / 2, 2));
    v.follow_overshoot = 0.5;
    double l = std::log(0.5);
    double zeta = -l / std::sqrt(l * l + 9.869604401089358);
    EXPECT_NEAR(zeta, 0.21545, 5e-6);
    // Less damping raises k2: with zeta at 0.21545 it is (2.5 / 0.43091)^2, about 33.66.
    EXPECT_DOUBLE_EQ(v.follow_gains().second, std::pow(2.5 / (2 * zeta), 2));
    v.follow_overshoot = 3;
    RoadVehicle capped = v;
    capped.follow_overshoot = 0.95;
    // Overshoot is limited to 0.95, so 3 gives the same gains.
    EXPECT_EQ(v.follow_gains(), capped.follow_gains());
    v.cruise_mm_s = 0.5;
    // The first gain fits 250 divided by the cruise speed, with the speed held at 1 or more: 250
    // here, not 500.
    EXPECT_DOUBLE_EQ(v.follow_gains().first, 250);
}

TEST(RoadVehicles, SteeringLock) {
    RoadVehicle v;
    v.links = {Link{100, 40, 50, 60, 10, 0, std::nullopt}};
    v.arm_mm = 20;
    v.min_radius_mm = 60;
    // The radius is too tight for the 60 mm wheelbase and the 20 mm arm: 60^2 - 60^2 - 20^2 is
    // negative, so the 45 degree limit applies.
    EXPECT_DOUBLE_EQ(v.max_steer_deg(), 45);
    v.min_radius_mm = 300;
    // The value matches atan(60 / sqrt(300^2 - 60^2 - 20^2)).
    EXPECT_NEAR(v.max_steer_deg(), 11.563, 5e-4);
    v.max_lock_deg = 30;
    // An explicit lock replaces the computed angle, even when it is larger.
    EXPECT_DOUBLE_EQ(v.max_steer_deg(), 30);
    EXPECT_DOUBLE_EQ(RoadVehicle{}.max_steer_deg(), 45);
}

TEST(RoadVehicles, SweptReach) {
    RoadVehicle v = truck();
    auto [in, out] = v.swept_reach(300);
    // The rear axle runs at sqrt(300^2 - 100^2) = 282.843. Its inner side is half a width closer,
    // at 262.843, which is 37.157 inside the path.
    EXPECT_NEAR(in, 37.157, 5e-4);
    // The outer front corner lies 100 + 20 ahead of the rear axle: hypot(302.843, 120) - 300 =
    // 25.751.
    EXPECT_NEAR(out, 25.751, 5e-4);
    RoadVehicle flat;
    flat.links = {Link{0, 40, 0, 0, 0, 0, std::nullopt}};
    EXPECT_EQ(flat.swept_reach(300), (std::pair{20.0, 20.0}));
    // An infinite radius is straight track, leaving half the width on both sides.
    EXPECT_EQ(v.swept_reach(INFINITY), (std::pair{20.0, 20.0}));
    RoadVehicle trailer = truck();
    trailer.links.push_back(Link{100, 40, 50, 400, 10, 0, std::nullopt});
    auto [ti, to] = trailer.swept_reach(300);
    // A 400 mm wheelbase cannot follow a 300 mm radius, so the inner reach becomes the whole
    // radius; the outer one still comes from the truck.
    EXPECT_DOUBLE_EQ(ti, 300);
    EXPECT_NEAR(to, 25.751, 5e-4);
    EXPECT_EQ(RoadVehicle{}.swept_reach(300), (std::pair{0.0, 0.0}));
}

TEST(CarProfiles, LookupsAndLanguages) {
    CarProfile p;
    SequenceDef s;
    s.code = MagnetCode::from_known("NSS");
    p.sequences = {s};
    p.functions = {{"light"}};
    p.ir_commands = kDefs;
    // True only for a proper prefix of a known code: after "NS" another S may follow, whereas
    // "NSS" is complete.
    EXPECT_TRUE(p.code_continues("NS"));
    EXPECT_FALSE(p.code_continues("NSS"));
    EXPECT_EQ(p.sequence_by_code("NSS"), &p.sequences[0]);
    EXPECT_EQ(p.sequence_by_code("NS"), nullptr);
    EXPECT_EQ(p.function_by_id("light"), &p.functions[0]);
    EXPECT_EQ(p.ir_command_by_id("magnet"), &p.ir_commands[2]);
    EXPECT_EQ(p.ir_command_by_id("x"), nullptr);

    // The requested language comes first, then English, then the first entry; an empty list gives
    // an empty text.
    EXPECT_EQ(pick_localized({{"de", "x"}, {"fr", "y"}}, "it"), "x");
    EXPECT_EQ(pick_localized({{"de", "x"}, {"en", "e"}}, "it"), "e");
    EXPECT_EQ(pick_localized({{"de", "x"}, {"en", "e"}}, "de"), "x");
    EXPECT_EQ(pick_localized({}, "de"), "");
}

TEST(RoadVehicles, RecordDefaults) {
    RoadVehicle v;
    EXPECT_EQ(v.profile, "viessmann");
    EXPECT_EQ(v.ir_stop_release_ms, 1000u);
    EXPECT_TRUE(CarPlacement{}.running);
}

} // namespace
} // namespace cv
