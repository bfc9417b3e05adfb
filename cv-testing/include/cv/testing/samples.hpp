/*
 * Builds its samples in memory from literal values; nothing here reads or writes a file. Records
 * refer to one another by id, and `full_trains` places its consists and cars on edges e1 to e3 of
 * `full_layout`, so an id changed in one function has to be followed in the other. Many records
 * come from one local that is filled, copied into its list by push_back, then changed and pushed
 * again. The later record keeps whatever is not set anew, so the order of the assignments decides
 * what each record holds.
 */
#pragma once
// Layouts and trains files that hold at least one of every record kind the
// file descriptions cover, with optional keys both set and unset. The
// sample files (these written, and one of every record) lie in
// CV_SAMPLES_DIR, cv-testing/data.

#include <cmath>
#include <string>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::file_samples {

inline Layout full_layout() {
    Layout l;
    // In JSON text the quotes, the tab and the line break of the notes must be escaped, while the
    // slash and the ü may stand as they are.
    l.name = "Bahnhof \"Süd\"\t/ test";
    l.notes = "two\nlines";
    l.source = SourceInfo{"plan.any", "anyrail", 6, "a_", 0.5};
    // -0.0 compares equal to 0, so a check with == does not notice a lost sign; comparing the
    // written text or std::signbit does.
    l.sources = {SourceInfo{"b.xtc", "xtrackcad", 3, "", -0.0}};
    // The heights lie far apart in size: written with fewer than six decimals, 1e-6 would become
    // 0.
    l.nodes = {{"n1", {0, 0, 0}}, {"n2", {100, 0, 1e-6}}, {"n3", {200, 50.5, 1e16}}};

    // e1 leaves heights, slopes, layer and looks at their defaults; e2 sets them.
    Edge e1;
    e1.id = "e1";
    e1.a = "n1";
    e1.b = "n2";
    e1.geometry = Straight{{0, 0}, {100, 0}};
    e1.length_mm = 100;
    e1.source = PieceRef{3, "24188", std::nullopt, ""};
    l.edges.push_back(e1);

    Edge e2;
    e2.id = "e2";
    e2.a = "n2";
    e2.b = "n3";
    // With start heading 0 and the centre 360 mm to its left, the arc begins at (100, 0), where n2
    // lies. Its length is 360 × 15.5 × π / 180 = 97.389 mm, given below as 97.4.
    e2.geometry = Arc{{100, 360}, 360, 0, 15.5};
    e2.length_mm = 97.4;
    e2.height_a = 1;
    e2.height_b = -2.25;
    e2.source = PieceRef{1000002, "24130", "curve", "b"};
    e2.layer = "upper";
    e2.slope_a = 0.02;
    e2.slope_b = -0.0;
    e2.tunnel = e2.catenary = e2.bridge = true;
    e2.support = KitRef{"Faller", "120480"};
    e2.ballast = BallastColour::brown_grey;
    e2.sleepers = SleeperKind::concrete;
    e2.rails = RailLook::new_;
    e2.track_class = TrackClass::tram;
    e2.pinned = e2.closure = e2.guide = true;
    l.edges.push_back(e2);

    Edge e3;
    e3.id = "e3";
    e3.a = "n3";
    e3.b = "n3";
    // Starts and ends at (200, 50.5), the place of n3, so the edge leaves that node and comes back
    // to it.
    e3.geometry = Polyline{{{200, 50.5}, {210, 60}, {200, 50.5}}};
    e3.length_mm = 0.1;
    e3.source = PieceRef{0, "flex", std::nullopt, ""};
    l.edges.push_back(e3);

    Turnout t;
    t.id = "t1";
    t.node = "n2";
    t.part_no = "24611";
    t.legs = {{"straight", {"e2", End::A}}, {"branch", {"e3", End::B}}};
    t.positions = {{"straight", 0, {PortColor::green}}, {"branch", 1, {PortColor::red}}};
    t.default_position = "straight";
    t.ports = {{12, std::nullopt}, {13, "cs2"}};
    t.trailing = Trailing::short_;
    t.rocrail_id = "sw1";
    t.ov_id = "ov-7";
    t.grade_allowance_pct = 0.5;
    // 2^64 - 1, the largest unsigned 64-bit value. It has to be carried as an integer: a double
    // would round it up to 2^64.
    t.switch_time_ms = 18446744073709551615ull;
    l.turnouts.push_back(t);
    // A new object instead of `t` changed, so legs, positions and ports stay at their defaults. It
    // has the toe that `t` leaves alone.
    Turnout t2;
    t2.id = "t2";
    t2.node = "n1";
    t2.part_no = "24611";
    t2.toe = EdgeEnd{"e1", End::A};
    t2.default_position = "a";
    l.turnouts.push_back(t2);

    l.track_ends = {{"n1", false}, {"n3", true}};

    Table tab;
    tab.id = "tt1";
    tab.part_no = "7286";
    tab.kind = TableKind::turn;
    // p0 has the value 0.0 and p1 has none; the two must stay distinct, so zero cannot stand for
    // "not set".
    tab.positions = {{"p0", "e1", 0.0}, {"p1", "e2", std::nullopt}};
    tab.default_position = "p0";
    tab.outline = {{0, 0}, {10, 0}, {10, 10}};
    tab.bridge_width_mm = 0;
    tab.ov_id = "tt";
    tab.centre = Vec2{5, 5};
    tab.speed = 6;
    // The largest unsigned 16-bit value; the track number below is the largest unsigned 32-bit
    // one, which a signed 32-bit integer cannot hold.
    tab.address = 65535;
    TableTrack track;
    track.nr = 4294967295u;
    track.name = "one";
    track.node = "n1";
    track.ops = {{20, std::nullopt, PortColor::green}, {21, "if", PortColor::red}};
    track.sensor = Port{30, std::nullopt};
    tab.ov_tracks = {track, TableTrack{1, "", "n2", {}, std::nullopt}};
    tab.ov_turn = {{22, "x", PortColor::red}};
    l.tables.push_back(tab);
    Table tab2;
    tab2.id = "tt2";
    tab2.part_no = "x";
    tab2.default_position = "";
    l.tables.push_back(tab2);

    l.gaps = {{"g1", "e1", 12.5, Rail::left}, {"g2", "e2", 0, Rail::both}};

    Section s;
    s.id = "s1";
    s.address = 7;
    // The numbers of the second interval fall, from 10.25 to 0, where those of the first rise;
    // sorting them would change the record.
    s.intervals = {{"e1", 0, 100}, {"e2", 10.25, 0}};
    s.rocrail_id = "bk";
    s.ov_id = "ovs";
    s.interface = "lnet";
    s.block = "b1";
    s.by_pieces = true;
    s.power = SectionPower{SectionPowerKind::output, "o1"};
    s.circuit = "main";
    // s2 and s3 give their members by position, so a member inserted into Section shifts the
    // values here. The power of s1 names output o1 and that of s2 signal sig1, both added further
    // down; s3 has no power.
    l.sections = {s,
                  Section{"s2",
                          std::nullopt,
                          {},
                          {},
                          {},
                          {},
                          {},
                          false,
                          SectionPower{SectionPowerKind::signal, "sig1"},
                          ""},
                  Section{"s3", std::nullopt, {}, {}, {}, {}, {}, false, std::nullopt, ""}};

    PointSensor ps;
    ps.id = "p1";
    ps.edge = "e1";
    ps.offset_mm = 50;
    l.point_sensors.push_back(ps);
    // The same object becomes p2 and stays on e1 at 50 mm.
    ps.id = "p2";
    ps.address = 0;
    ps.rocrail_id = "fb";
    ps.ov_id = "ovp";
    ps.interface = "i";
    ps.action = ContactAction{100, PortColor::green};
    l.point_sensors.push_back(ps);

    Signal sig;
    sig.id = "sig1";
    sig.edge = "e1";
    sig.offset_mm = 90;
    l.signals.push_back(sig);
    // sig2 keeps edge e1 and the offset of 90 mm from sig1.
    sig.id = "sig2";
    sig.kind = SignalKind::distant_two;
    sig.facing = Dir::BtoA;
    sig.left = true;
    sig.ports = {{40, std::nullopt}};
    // Hp0 gives one colour for the one port, while "dark" has an empty list, which is still an
    // aspect of its own.
    sig.aspects = {{"Hp0", {PortColor::red}}, {"dark", {}}};
    sig.ov_id = "ovsig";
    l.signals.push_back(sig);

    Block b;
    b.id = "b1";
    // The link runs both ways: s1 names b1 as its block, so renaming either means changing both
    // places.
    b.sections = {"s1"};
    b.side_a = Approach{"west", {"p1"}, {"s1"}, 120};
    l.blocks.push_back(b);
    l.blocks.push_back(Block{"b2", {}, {}, {}, "rb", "ovb"});

    Drawing d;
    d.points = {{0, 0}, {1, 1}};
    l.drawings.push_back(d);
    d.layer = "room";
    d.closed = true;
    d.name = "wall";
    d.fill = std::array<std::uint8_t, 3>{255, 128, 0};
    d.plan = "b";
    l.drawings.push_back(d);

    Board bd;
    bd.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    l.boards.push_back(bd);
    bd.name = "B1";
    bd.z_mm = 100;
    bd.thickness_mm = 12;
    // The outline kept from the first board has four corners, hence four sides, 0 to 3, and four
    // entries here, with no height for 1 and 3. The lists below name each side once: 0 free, 1 and
    // 2 wall, 3 backdrop.
    bd.edge_z_mm = {5.0, std::nullopt, 7.5, std::nullopt};
    bd.free_edge = true;
    bd.free_sides = {0};
    bd.wall_sides = {1, 2};
    bd.backdrop_sides = {3};
    bd.backdrop_mm = 300;
    bd.edge_profile = {{0, 1}, {250, 2.5}};
    bd.free_spans = {{100, 250}};
    bd.plan = "b";
    bd.module = "m1";
    bd.layer = "base";
    l.boards.push_back(bd);

    Building bu;
    bu.id = "h1";
    bu.maker = "Faller";
    bu.part_no = "130";
    bu.pos = {10, 20};
    l.buildings.push_back(bu);
    bu.id = "h2";
    bu.heading = 90;
    bu.z = -5;
    bu.layer = "town";
    bu.placeholder = Placeholder{"", 100, 50, 30, true};
    l.buildings.push_back(bu);
    // h3 gets a placeholder of its own but keeps heading 90, height -5 and the layer of h2.
    bu.id = "h3";
    bu.placeholder = Placeholder{"church", 10, 5, 3, false};
    l.buildings.push_back(bu);

    l.scenes = {Scene{"sc1", "", "", {1, 2}, 0, ""},
                Scene{"sc2", "3", "Yard", {4, 5}, 250, "fill later"}};
    l.hatches = {Hatch{"ha1", "", {}}, Hatch{"ha2", "lift-out", {{0, 0}, {5, 0}, {5, 5}}}};

    Magnet m;
    m.id = "mg1";
    m.edge = "e1";
    m.offset_mm = 10;
    m.lateral_mm = -6;
    m.code = "SN";
    m.spacing_mm = 15;
    l.magnets.push_back(m);
    // mg2 keeps the edge, offsets, code and 15 mm spacing of mg1 and adds a second spacing and a
    // layer.
    m.id = "mg2";
    m.spacing_unlike_mm = 9;
    m.layer = "road";
    l.magnets.push_back(m);

    IrModule ir;
    ir.id = "ir1";
    ir.kind = "viessmann8403";
    IrOutput led;
    led.name = "L1";
    led.edge = "e1";
    led.offset_mm = 5;
    led.lateral_mm = 20;
    led.aim = Dir::BtoA;
    led.aim_offset_deg = -0.0;
    led.range_mm = 300;
    led.short_range_mm = 80;
    led.cone_deg = 15;
    ir.outputs.push_back(led);
    // L2 keeps the edge, offsets, aim, ranges and cone of L1; the turned aim and the height are
    // what it changes besides the name.
    led.name = "L2";
    led.aim_offset_deg = 12.5;
    led.height_mm = 25;
    ir.outputs.push_back(led);
    IrState st;
    st.name = "red";
    st.ports = {PortColor::red};
    // One inner list for each output of the module: two commands for L1, none for L2. The state
    // "off" likewise has two lists, both empty.
    st.sends = {{IrCommand{"stop", 0, IrRange::normal}, IrCommand{"speed", 30, IrRange::short_}},
                {}};
    ir.states = {st, IrState{"off", {}, {{}, {}}}};
    ir.default_state = "off";
    l.ir_modules.push_back(ir);
    ir.id = "ir2";
    ir.name = "Crossing";
    // Without this, ir2 would carry L1 and L2 over from ir1. With no outputs left, its one state
    // has no send lists either.
    ir.outputs.clear();
    ir.states = {IrState{"only", {}, {}}};
    ir.default_state = "only";
    ir.ports = {{50, "ib"}};
    ir.preset = "blink";
    ir.own_per_led = true;
    ir.ov_id = "ovir";
    ir.layer = "road";
    l.ir_modules.push_back(ir);

    // The compiled path holds single backslashes, and JSON text has to double each of them again.
    l.photos = {PhotoRef{"ph1", "", "C:\\photos\\a.jpg", {0, 0, 100}, {100, 0, 0}, 40, 0.5},
                PhotoRef{"ph2", "book p. 12", "b.png", {1, 2, 3}, {4, 5, 6}, 55.5, 0}};
    l.mast_pins = {MastPin{"e2", 40, std::nullopt}, MastPin{"e2", 80, -1}};

    Output o;
    o.id = "o1";
    o.port = Port{60, std::nullopt};
    l.outputs.push_back(o);
    // o2 replaces the port as a whole, so nothing of o1's remains in it.
    o.id = "o2";
    o.name = "street lights";
    o.port = Port{61, "cs"};
    o.on = PortColor::red;
    o.buildings = {"h1", "h2"};
    o.ov_id = "ovo";
    l.outputs.push_back(o);

    l.bridges = {Bridge{"br1", {"Noch", "21320"}, "e2", 10, 80}};

    Module mod;
    mod.id = "m1";
    mod.name = "Station";
    l.modules.push_back(mod);
    // Kept by the board below that names it.
    mod.id = "m3";
    mod.name = "Full";
    mod.owner = "K.";
    mod.standard = "FREMO H0";
    mod.rail_height_mm = 1300;
    mod.plates = {EndPlate{"A", {0, 0}, {0, 500}, "", false, std::nullopt},
                  EndPlate{"B", {1000, 0}, {1000, 500}, "H0-RE", true, PlateSide::right}};
    mod.own_plates = true;
    mod.rule_set = "fremo";
    l.modules.push_back(mod);
    Board bm;
    // A single point, which encloses no area: code that walks the sides of a board must cope with
    // it.
    bm.outline = {{0, 0}};
    bm.module = "m3";
    l.boards.push_back(bm);

    // n1 has no height value while n2 has 0.0, again a zero that differs from none.
    l.height_locks = {HeightLock{"n1", false, std::nullopt}, HeightLock{"n2", true, 0.0}};
    PlacedTemplate pt;
    pt.id = "tpl1";
    pt.generator = "helix";
    // The keys come as b, a, c, not in alphabetical order, and the values include a negative
    // number, a null and a text within one array.
    pt.params = json::make_object(
        {{"b", json::Value(1)},
         {"a", json::Value(2.5)},
         {"c", json::Value(json::Array{json::Value(-3), json::Value(nullptr), json::Value("x")})}});
    l.templates.push_back(pt);
    pt.id = "tpl2";
    // Clears the helix parameters, which the reused object would otherwise carry into tpl2.
    pt.params = json::Value();
    pt.at = EdgeEnd{"e1", End::B};
    pt.pose = Pose{{1, 2}, 90};
    pt.pieces = {"p1", "p2"};
    l.templates.push_back(pt);

    // A reference, so the assignments below land in `l` directly; on a copy they would be lost.
    LayoutSettings &set = l.settings;
    set.ballast = BallastColour::none;
    set.sleepers = SleeperKind::wood;
    set.rails = RailLook::rusty;
    set.blend_mm = 0;
    set.trailing = Trailing::merge;
    set.level_merges = {LevelMerge{"", "a", "", "b"}, LevelMerge{"p", "x", "q", "y"}};
    set.systems = {"maerklin-c", "roco-line"};
    set.car_profile = "viessmann";
    set.car_guide_painted = true;
    set.scale = 87;
    set.tolerance_mm = 5;
    set.tolerance_deg = 2;
    set.warn_grade_pct = 2.5;
    set.max_grade_pct = 4;
    set.clearance_mm = 80;
    set.min_vertical_radius_mm = 2500;
    set.height_step_mm = 5;
    set.min_radius_mm = 360;
    set.longest_train_mm = 1200;
    set.turnout_level_margin_mm = 50;
    set.ignored_issues = {IgnoredIssue{"e1", "grade too steep", ""},
                          IgnoredIssue{"t1", "open toe", "on purpose"}};
    set.plan_lengths_follow_grade = false;
    set.inventory = "home";
    set.reference_parts = {RefPart{"24188", 4}, RefPart{"24130", 0}};
    set.rule_set = "nem";
    // A char32_t literal: Ä is one code point here but two bytes in UTF-8, so a reader that takes
    // a single byte gets half a letter.
    set.wagon_group = U'Ä';
    set.catenary = CatenarySettings{true, 300, 28, KitRef{"Viessmann", "4110"}, "maerklin"};
    return l;
}

// The smallest layout the writer produces: every always-written key.
inline Layout minimal_layout() {
    Layout l;
    l.name = "empty";
    return l;
}

inline TrainsFile full_trains() {
    TrainsFile t;
    Vehicle car;
    car.id = "w1";
    car.name = "Wagon";
    car.length_over_buffers_mm = 115;
    // `kind` takes either a CarKind or a LocoSpec, and which one it holds tells wagon from
    // locomotive.
    car.kind = CarKind{};
    t.vehicles.push_back(car);
    Vehicle loco;
    loco.id = "l1";
    loco.name = "BR 218";
    loco.length_over_buffers_mm = 189.5;
    loco.detected = true;
    LocoSpec spec;
    spec.address = 3;
    // Sixteen significant digits: written with the six a stream uses by default, it would read
    // back as 383.142, another number.
    spec.v_max_mm_s = 383.1417624521073;
    spec.accel_mm_s2 = 50;
    spec.brake_mm_s2 = 80;
    spec.curve = {{50, 0.5}, {100, 1}};
    spec.ov_id = "ovl";
    spec.couplers = {Coupler{4, CouplerKind::Waltz}, Coupler{5, CouplerKind::Electric}};
    spec.tractive_effort_g = 120;
    loco.kind = spec;
    // An empty list given outright, beside the wagon, which leaves the field alone, and `plain`,
    // which has two axles.
    loco.axles_mm = std::vector<double>{};
    loco.mass_g = 350;
    loco.bodies_mm = {90, 99.5};
    loco.model = KitRef{"Roco", "73180"};
    loco.min_radius_mm = 360;
    t.vehicles.push_back(loco);
    // Copied only after `loco` is complete, so l2 shares its name, mass, bodies, model and least
    // radius. The default LocoSpec then drops the address, speeds and couplers.
    Vehicle plain = loco;
    plain.id = "l2";
    plain.kind = LocoSpec{};
    plain.axles_mm = std::vector<double>{10, 20.5};
    t.vehicles.push_back(plain);

    // c1 ends with no value and c2 with 0; c2 also has no vehicles, yet it is placed on e2 below.
    t.consists = {
        Consist{"c1", "IC", {{"l1", Facing::forward}, {"w1", Facing::reversed}}, std::nullopt},
        Consist{"c2", "", {}, 0}};
    t.placements = {Placement{"c1", TrackPos{"e1", 12.5, Dir::BtoA}, {"e1", "e2"}},
                    Placement{"c2", TrackPos{"e2", 0, Dir::AtoB}, {}}};

    RoadVehicle rv;
    rv.id = "bus";
    rv.name = "Bus";
    rv.links = {Link{120, 30, 40, 70, 20, 0, std::nullopt}, Link{80, 30, 40, 50, 10, 5, 35}};
    rv.arm_mm = 15;
    rv.min_radius_mm = 100;
    rv.cruise_mm_s = 150;
    rv.accel_mm_s2 = 100;
    rv.decel_mm_s2 = 120;
    rv.stop_decel_mm_s2 = 200;
    rv.brake_mm_s = 30;
    rv.hall_behind_mm = 10;
    rv.hall_right_mm = 2;
    rv.hall_radius_mm = 4;
    // States "no value" outright instead of relying on the field's default; the truck below has
    // 1000.
    rv.ir_stop_release_ms = std::nullopt;
    t.road_vehicles.push_back(rv);
    // The truck keeps the links, speeds and sensor place of the bus and adds the fields that the
    // bus leaves alone.
    rv.id = "truck";
    rv.model = KitRef{"Wiking", "0640"};
    rv.max_lock_deg = 35;
    rv.brake_distance_mm = 60;
    rv.brake_release_mm = 200;
    rv.ir_stop_release_ms = 1000;
    rv.notes = "needs new tyres";
    t.road_vehicles.push_back(rv);

    CarPlacement cp;
    cp.id = "cp1";
    cp.vehicle = "bus";
    // Half way along e3, which is only 0.1 mm long in `full_layout`; a larger offset would soon
    // lie beyond its end.
    cp.at = TrackPos{"e3", 0.05, Dir::AtoB};
    cp.running = false;
    t.car_placements.push_back(cp);
    // cp2 keeps the vehicle and the place of cp1, so both records name the bus at the same spot.
    cp.id = "cp2";
    cp.running = true;
    cp.lane = 2;
    SequenceDef seq;
    seq.code = MagnetCode::from_known("SN");
    seq.does = Effect::stop;
    seq.at_once = true;
    seq.name = {};
    cp.sequences.push_back(seq);
    // `does` and `at_once` are set anew because the reused object still holds the stop of the
    // first sequence.
    seq.code = MagnetCode::from_known("NNS");
    seq.does = Effect::not_simulated;
    seq.at_once = false;
    seq.function = "indicator_right";
    seq.arg = 3;
    seq.for_mm = 250;
    seq.also = {Action{Effect::function_off, std::nullopt, 0, std::nullopt},
                Action{Effect::speed, "x", 40, 10}};
    seq.label = "indicate_right";
    seq.name = {{"en", "Stop"}, {"de", "Halt"}};
    cp.sequences.push_back(seq);
    t.car_placements.push_back(cp);
    t.tables = {TablePlacement{"tp3", "13"}};
    return t;
}

} // namespace cv::file_samples
