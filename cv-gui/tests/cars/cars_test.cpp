// The car system in the editor, headless: the magnet placement check,
// the guide menu's edits, picking, dragging and deleting magnets and IR
// LEDs, and placing, selecting and removing vehicles.

#include <gtest/gtest.h>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/cars/cable.hpp"
#include "app/cars/cars_edit.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Calls the car functions directly on an App that holds a small plan with the guide "g", then
// reads back what they left in the layout, the vehicle placements, the selection and the undo
// count. The guide runs along the x axis from 0 to 1000 mm with its right side at positive y, so a
// plan point reads as offset and lateral. Pointer input is built by hand as single frames and
// handed to the car functions; only the inspector test runs whole frames through the driver.
// Layout edits are expected to add undo steps, vehicle placements are not.
Magnet magnet(std::string id, const char *code, double at, double lateral = 12) {
    Magnet m;
    m.id = std::move(id);
    m.edge = "g";
    m.offset_mm = at;
    m.lateral_mm = lateral;
    m.code = code;
    // Like poles sit 30 mm apart and unlike ones 20 mm, so "SN" is 20 mm long and "SNN" 20 + 30 =
    // 50 mm. Many of the offsets expected below rest on these two lengths.
    m.spacing_mm = 30;
    m.spacing_unlike_mm = 20;
    return m;
}

const tracklib::IrModuleType &ir_type() {
    return *tracklib::CarCatalogue::global().ir_module_type("viessmann8403");
}

class Cars : public PlanAppTest {
  protected:
    App &open(Layout l = guide_plan()) {
        App &a = with(std::move(l));
        a.view.zoom = 1; // screen points are plan mm
        a.view.pan = {0, 0};
        return a;
    }
    // A frame with the pointer resting at `p` and no button down. The other inputs start from it,
    // and pointer and press begin at the same point.
    static CanvasInput at(Vec2 p) {
        CanvasInput in;
        in.pointer = in.press = p;
        in.hovered = true;
        return in;
    }
    static CanvasInput click(Vec2 p) {
        CanvasInput in = at(p);
        in.clicked = true;
        in.clicks = 1;
        return in;
    }
    // A primary drag from `from` through `to`, released there.
    void drag(App &ed, Vec2 from, Vec2 to) {
        // Three frames make one drag. The press point stays at `from` throughout, so the object is
        // looked up where it was grabbed, while only the pointer moves. The start flag holds for
        // the first frame alone, and the last frame reports the release with the button already
        // up. Each frame must be taken by object_drag, or the canvas would act on the same
        // gesture.
        CanvasInput in = at(from);
        in.drag_started = in.dragging = in.primary_down = true;
        EXPECT_TRUE(cars::object_drag(ed, in));
        in.drag_started = false;
        in.pointer = to;
        EXPECT_TRUE(cars::object_drag(ed, in));
        in.dragging = in.primary_down = false;
        in.drag_stopped = in.primary_released = true;
        EXPECT_TRUE(cars::object_drag(ed, in));
    }
};

TEST_F(Cars, MagnetFit) {
    Layout l = guide_plan();
    l.magnets.push_back(magnet("m1", "N", 500));
    l.magnets.push_back(magnet("left", "N", 300, -12));
    struct Case {
        const char *what;
        Magnet m;
        cars::MagnetFit fit;
    };
    using F = cars::MagnetFit;
    // With a gap of 50 mm asked for, 44 mm is refused and 46 mm still passes, so the limit lies a
    // little below the gap. Neighbours count on their own side only. On the right "SNN" at 970
    // would reach 970 + 50 = 1020, past the end at 1000; on the left its poles run back to 920.
    const Case cases[] = {
        {"44 mm from a pole", magnet("", "N", 544), F::Crowded},
        {"46 mm from a pole", magnet("", "N", 546), F::Fits},
        {"on the right, beside a magnet on the left", magnet("", "SN", 300), F::Fits},
        {"on the left, beside it", magnet("", "N", 300, -12), F::Crowded},
        {"SNN 30 mm before the end, running towards it", magnet("", "SNN", 970), F::OffGuide},
        {"SNN there on the left runs back along the guide", magnet("", "SNN", 970, -12), F::Fits},
        {"the same magnet is no neighbour of itself", magnet("m1", "N", 500), F::Fits},
        {"on an edge that is gone", [] {
             Magnet m = magnet("", "N", 10);
             m.edge = "gone";
             return m;
         }(), F::OffGuide},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cars::magnet_fit(l, c.m, 50), c.fit) << c.what;
    EXPECT_EQ(cars::spaced_code("SNN"), "S N N");
}

TEST_F(Cars, MagnetPageSpacingRows) {
    struct Case {
        const char *code;
        bool like, unlike;
    };
    // A spacing row is wanted only for a kind of neighbouring pair that the code has: "N" has no
    // pair, "SN" one unlike pair, "SSN" a like and an unlike one.
    for (const Case &c : {Case{"N", false, false}, Case{"SN", false, true}, Case{"SSN", true, true}})
        EXPECT_EQ(cars::spacing_rows(c.code), std::pair(c.like, c.unlike)) << c.code;
    App &a = open();
    const tracklib::CarProfile &p = cars::layout_profile(a);
    // This magnet is never added to the layout. The spacing edits work on the magnet passed in,
    // and the selection check at the end needs a plan without an "m1".
    Magnet m = magnet("m1", "SSN", 100);
    m.spacing_mm = 25;
    m.spacing_unlike_mm.reset();
    // Below the profile's least spacing a value is raised to it.
    EXPECT_EQ(cars::with_spacing(m, p, false, 27).spacing_mm, 30);
    EXPECT_EQ(cars::with_spacing(m, p, false, 41).spacing_mm, 41);
    // The flag chooses the spacing that is set: false for like poles, true for unlike ones, whose
    // least value is 20 mm, so 12 becomes 20.
    EXPECT_EQ(cars::with_spacing(m, p, true, 12).spacing_unlike_mm, 20);
    // Only other profiles than the layout's, once each.
    EXPECT_TRUE(cars::other_profiles(a).empty());
    RoadVehicle own;
    own.profile = "viessmann";
    a.trains.road_vehicles = {own, own};
    EXPECT_TRUE(cars::other_profiles(a).empty());
    // A selection whose object is gone is no selection.
    EXPECT_FALSE(cars::selection_exists(a, CarSelection{CarSelection::Kind::Magnet, "m1", 0}));
}

TEST_F(Cars, MagnetsFromTheMenuTakeTheProfileAndAreSelected) {
    App &a = open();
    const tracklib::CarProfile &p = cars::layout_profile(a);
    EXPECT_EQ(cars::sequence_gap(p), 50);
    for (int side : {1, -1}) {
        // The first magnet goes to offset 300 on the right, the second to 100 on the left. The
        // side is also the sign of the lateral offset: 12 and -12.
        cars::add_magnet(a, cars::model_magnet(p, "g", 200 + side * 100, side, "",
                                               MagnetCode::from_known("SN")));
        ASSERT_TRUE(a.car_selection);
        const Magnet &m = a.layout().magnets.back();
        // The id is made while adding, so the test reads it from the newest magnet and compares
        // the selection with that.
        EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::Magnet, m.id, 0}));
        EXPECT_EQ(m.spacing_mm, 30);
        EXPECT_EQ(m.spacing_unlike_mm, 20);
        EXPECT_EQ(m.lateral_mm, 12 * side);
    }
    EXPECT_EQ(a.session.undo_steps(), 2u);
    // The side of the click: the heading + 90° is the right.
    EXPECT_EQ(cars::click_side(a.layout(), "g", 500, Vec2{500, 5}), 1);
    EXPECT_EQ(cars::click_side(a.layout(), "g", 500, Vec2{500, -5}), -1);
    // Without a click point the right side is taken.
    EXPECT_EQ(cars::click_side(a.layout(), "g", 500, std::nullopt), 1);
}

TEST_F(Cars, IrModulesTakeFreeAddressesAndLeds) {
    App &a = open();
    cars::add_ir_module(a, ir_type(), "g", 100, 1, "");
    cars::add_ir_module(a, ir_type(), "g", 300, -1, "");
    cars::add_reed(a, "g", 500);
    const Layout &l = a.layout();
    ASSERT_EQ(l.ir_modules.size(), 2u);
    const IrModule &right = l.ir_modules[0], &left = l.ir_modules[1];
    ASSERT_EQ(right.ports.size(), 1u);
    ASSERT_EQ(left.ports.size(), 1u);
    // IR modules and reed contacts draw on one row of addresses: the modules take 1 and 2, and the
    // reed contact goes on with 3 instead of starting at 1 again.
    EXPECT_EQ(right.ports[0].address, 1);
    EXPECT_EQ(left.ports[0].address, 2);
    ASSERT_EQ(l.point_sensors.size(), 1u);
    EXPECT_EQ(l.point_sensors[0].address, std::optional<std::uint16_t>(3));
    // The second module is still selected although the reed contact was added after it: adding a
    // contact leaves the car selection alone.
    EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::IrModule, left.id, 0}));
    // Shining back at the vehicles on the clicked side.
    EXPECT_EQ(right.outputs[0].aim, Dir::BtoA);
    EXPECT_GT(right.outputs[0].lateral_mm, 0);
    EXPECT_EQ(left.outputs[0].aim, Dir::AtoB);
    EXPECT_LT(left.outputs[0].lateral_mm, 0);
    // The built-in type has at most two LEDs, which a new module has.
    EXPECT_TRUE(cars::modules_taking_led(l).empty());
    // The reed contact is one step of the edit path.
    EXPECT_EQ(a.session.undo_labels().back(), "Edit");
}

TEST_F(Cars, ReedContactsTakeTheFirstFreeNumber) {
    Layout l = guide_plan();
    // The gap at 2 is the point: a number taken from the count of contacts would give "reed3" a
    // second time.
    for (const char *id : {"reed1", "reed3"}) {
        PointSensor p;
        p.id = id;
        p.edge = "g";
        l.point_sensors.push_back(p);
    }
    App &a = open(std::move(l));
    cars::add_reed(a, "g", 250);
    EXPECT_EQ(a.layout().point_sensors.back().id, "reed2");
    EXPECT_EQ(a.layout().point_sensors.back().offset_mm, 250);
}

TEST_F(Cars, AnotherLedCopiesTheFirstLedsCommands) {
    Layout l = guide_plan();
    IrModule m = ir_module_from_type(ir_type().for_layout(), "ir1", 5, "g", 100, 12, Dir::BtoA);
    m.outputs.pop_back(); // one LED of two
    // `sends` holds one list of commands per LED, in the order of `outputs`, so it has to shrink
    // along with them. The "stop" list is filled in only for a state that has none; otherwise the
    // state's first list is kept.
    for (IrState &s : m.states)
        s.sends.resize(1, {IrCommand{"stop", 0, IrRange::normal}});
    l.ir_modules.push_back(m);
    App &a = open(std::move(l));
    // The answer lists positions in the layout's `ir_modules`, not ids.
    ASSERT_EQ(cars::modules_taking_led(a.layout()), std::vector<std::size_t>{0});
    cars::add_led(a, "ir1", "g", 400, -1);
    const IrModule &now = a.layout().ir_modules[0];
    ASSERT_EQ(now.outputs.size(), 2u);
    EXPECT_EQ(now.outputs[1].offset_mm, 400);
    EXPECT_LT(now.outputs[1].lateral_mm, 0);
    for (const IrState &s : now.states) {
        ASSERT_EQ(s.sends.size(), 2u) << s.name;
        EXPECT_EQ(s.sends[1], s.sends[0]) << s.name;
    }
    // The last number of a selection is the LED within its module, here the one just added.
    EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::IrModule, "ir1", 1}));
}

TEST_F(Cars, PickingPrefersTheNearestAndMagnetsOnATie) {
    Layout l = guide_plan();
    l.magnets.push_back(magnet("m1", "SN", 100)); // poles at 100 and 120, 12 mm right
    l.ir_modules.push_back(
        ir_module_from_type(ir_type().for_layout(), "ir1", 5, "g", 100, 12, Dir::BtoA));
    using K = CarSelection::Kind;
    // This is the magnet's second pole, 20 mm past its offset: picking looks at the poles, not
    // just at the point where the magnet starts.
    EXPECT_EQ(cars::pick_object(l, {120, 12}, 1), (CarSelection{K::Magnet, "m1", 0}));
    EXPECT_EQ(cars::pick_object(l, {100, 12}, 1), (CarSelection{K::Magnet, "m1", 0}));
    // The module has an LED on each side of the guide, and the second one, index 1, is at (100,
    // -12). The magnet's nearest pole is 23 mm away.
    EXPECT_EQ(cars::pick_object(l, {100, -11}, 1), (CarSelection{K::IrModule, "ir1", 1}));
    // The reach asked for is 1 mm but is raised to 4, so a point 3.9 mm off the LED still hits.
    EXPECT_EQ(cars::pick_object(l, {100, -12 - 3.9}, 1), (CarSelection{K::IrModule, "ir1", 1}));
    EXPECT_FALSE(cars::pick_object(l, {100, -12 - 4.1}, 1)); // at least 4 mm reach
    EXPECT_FALSE(cars::pick_object(l, {300, 12}, 8));
}

TEST_F(Cars, DraggedMagnetStaysOnTheGuideInHalfMillimetres) {
    Layout l = guide_plan();
    l.magnets.push_back(magnet("m1", "SNN", 100));
    App &a = open(std::move(l));
    // Grabbed 3 mm past its offset: the offset follows 3 mm behind.
    drag(a, {103, 12}, {250.3, 20});
    // The pointer at 250.3 less the grab of 3 gives 247.3, and the nearest half millimetre is
    // 247.5. The pointer's y of 20 decides only the side; the lateral offset stays at 12.
    EXPECT_EQ(a.layout().magnets[0].offset_mm, 247.5);
    EXPECT_EQ(a.layout().magnets[0].lateral_mm, 12);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::Magnet, "m1", 0}));
    EXPECT_FALSE(a.car_drag);
    // To the other side near the start: its poles run back, so the code
    // (50 mm) still fits on the edge.
    drag(a, {247.5, 12}, {10, -15});
    EXPECT_EQ(a.layout().magnets[0].lateral_mm, -12);
    // On the left the poles lie at the offset, 20 mm and 50 mm before it, so the least offset that
    // keeps the last pole on the guide is 50, although the pointer went to 10.
    EXPECT_EQ(a.layout().magnets[0].offset_mm, 50);
    // Past the end on the right: held at the end less the code.
    drag(a, {50, -12}, {1030, 5});
    EXPECT_EQ(a.layout().magnets[0].offset_mm, 950);
    EXPECT_EQ(a.session.undo_steps(), 3u);
    // A still release is no step; far off every guide it stays put.
    drag(a, {950, 12}, {950, 12});
    drag(a, {950, 12}, {500, 400});
    EXPECT_EQ(a.session.undo_steps(), 3u);
    EXPECT_EQ(a.layout().magnets[0].offset_mm, 950);
}

TEST_F(Cars, MagnetLongerThanItsEdgeIsHeldWithinTheEdge) {
    Layout l;
    add_straight(l, "g", {0, 0}, {40, 0}).guide = true;
    l.magnets.push_back(magnet("m1", "SNN", 0)); // 50 mm on a 40 mm edge
    App &a = open(std::move(l));
    // On the left the offset would have to be at least 50 to hold the whole code, which is more
    // than the edge's 40 mm. With no offset that fits, the range is the edge itself, and the
    // pointer's 30 is taken as it is.
    drag(a, {0, 12}, {30, -10});
    EXPECT_EQ(a.layout().magnets[0].offset_mm, 30);
    EXPECT_EQ(a.layout().magnets[0].lateral_mm, -12);
}

TEST_F(Cars, DeletingIrLeds) {
    Layout l = guide_plan();
    IrModule two = ir_module_from_type(ir_type().for_layout(), "two", 5, "g", 100, 12, Dir::BtoA);
    // The two LEDs get different commands, so that the check after the delete can tell whose list
    // was dropped.
    for (IrState &s : two.states)
        s.sends = {{IrCommand{"stop", 0, IrRange::normal}}, {IrCommand{"speed", 30, IrRange::short_}}};
    l.ir_modules.push_back(two);
    IrModule one = two;
    one.id = "one";
    one.outputs.resize(1);
    l.ir_modules.push_back(one);
    App &a = open(std::move(l));
    using K = CarSelection::Kind;

    // Past the module's LEDs: nothing goes, the selection does.
    a.car_selection = CarSelection{K::IrModule, "two", 2};
    cars::delete_car_object(a, *a.car_selection);
    EXPECT_EQ(a.layout().ir_modules.size(), 2u);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_FALSE(a.car_selection);

    // Deleting the first LED must take the first list out of every state as well. The second LED
    // moves up to index 0 and keeps its own "speed" command; were the lists left alone, it would
    // send "stop".
    cars::delete_car_object(a, CarSelection{K::IrModule, "two", 0});
    const IrModule &kept = a.layout().ir_modules[0];
    ASSERT_EQ(kept.outputs.size(), 1u);
    EXPECT_EQ(kept.outputs[0].name, two.outputs[1].name);
    for (const IrState &s : kept.states)
        EXPECT_EQ(s.sends, (std::vector<std::vector<IrCommand>>{{IrCommand{"speed", 30, IrRange::short_}}}));

    // This is the module's last LED, so the whole module goes and none is left without an LED.
    cars::delete_car_object(a, CarSelection{K::IrModule, "one", 0});
    ASSERT_EQ(a.layout().ir_modules.size(), 1u);
    EXPECT_EQ(a.layout().ir_modules[0].id, "two");
}

TEST_F(Cars, ClickAndDeleteKeyOnThePlan) {
    Layout l = guide_plan();
    l.magnets.push_back(magnet("m1", "N", 100));
    App &a = open(std::move(l));
    a.selected_edges = {"g"};
    EXPECT_TRUE(cars::object_drag(a, click({101, 12})));
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_EQ(a.car_selection->id, "m1");
    // The pointer is far from the magnet at (100, 12): the Delete key acts on the selection, not
    // on what lies under the pointer.
    CanvasInput del = at({0, 0});
    del.delete_pressed = true;
    EXPECT_TRUE(cars::object_drag(a, del));
    EXPECT_TRUE(a.layout().magnets.empty());
    EXPECT_FALSE(a.car_selection);
    // A miss leaves the click to the canvas.
    a.car_selection = CarSelection{CarSelection::Kind::Magnet, "m1", 0};
    // The selection set here names a magnet that is already deleted. The click hits nothing, so it
    // is not taken, yet it still clears that selection.
    EXPECT_FALSE(cars::object_drag(a, click({500, 100})));
    EXPECT_FALSE(a.car_selection);
}

TEST_F(Cars, TheInspectorFollowsTheNewestSelection) {
    Layout l = guide_plan();
    l.magnets.push_back(magnet("m1", "SNN", 100));
    App &a = open(std::move(l));
    Driver d(a);
    d.frames(2);
    d.click_plan({100, 12});
    d.frames(1);
    ASSERT_TRUE(cars::is_car_selected(a, CarSelection{CarSelection::Kind::Magnet, "m1", 0}));
    EXPECT_FALSE(cars::is_car_selected(a, CarSelection{CarSelection::Kind::Magnet, "m2", 0}));
    EXPECT_TRUE(d.shown("car-magnet"));
    // A cable car from the palette is selected last: its page shows. (The
    // card sits below the window's height in the buildings list; this is
    // what its click does.)
    cable::add_cable_car(a, cable::palette_click_point(a));
    d.frames(2);
    // The cable car is held in `selection`, the magnet in `car_selection`. The two are separate
    // records, and the one set last decides which page shows and what counts as selected.
    ASSERT_EQ(a.selection.kind, Selection::Kind::CableCar) << a.status;
    EXPECT_FALSE(cars::is_car_selected(a, CarSelection{CarSelection::Kind::Magnet, "m1", 0}))
        << "the magnet is no longer drawn selected";
    EXPECT_FALSE(d.shown("car-magnet"));
    EXPECT_TRUE(d.shown("cable-name"));
}

TEST_F(Cars, PlacingVehicles) {
    Layout l = guide_plan();
    App &a = open(std::move(l));
    const RoadVehicle type = *tracklib::CarCatalogue::global().road_vehicle("8018");
    // With 1 and 3 in use, the first new vehicle fills the gap as "truck2" and the next one
    // becomes "truck4".
    for (const char *id : {"truck1", "truck3"}) {
        CarPlacement p;
        p.id = id;
        p.vehicle = "8018";
        a.trains.car_placements.push_back(p);
    }
    // Cleared first, so that finding it set further down proves that placing a vehicle marks the
    // simulation stale.
    a.sim_stale = false;
    cars::place_car(a, type, "g", 150, Dir::BtoA);
    cars::place_car(a, type, "g", 600, Dir::AtoB);
    const auto &placed = a.trains.car_placements;
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[2].id, "truck2");
    EXPECT_EQ(placed[3].id, "truck4");
    EXPECT_EQ(placed[2].at, (TrackPos{"g", 150, Dir::BtoA}));
    EXPECT_TRUE(placed[2].running);
    EXPECT_EQ(a.trains.road_vehicles.size(), 1u); // one copy of the type
    EXPECT_EQ(a.status, "truck4 placed");
    // Vehicles belong to the trains' data and not to the layout, so a change to them shows in this
    // flag and not as an undo step.
    EXPECT_TRUE(a.trains_dirty);
    EXPECT_TRUE(a.sim_stale);
    EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::Truck, "truck4", 0}));

    // The preview shows them; a click on a body selects it over a magnet.
    a.trains.car_placements.erase(a.trains.car_placements.begin(),
                                  a.trains.car_placements.begin() + 2);
    // The erase above changes the list directly, so the preview is rebuilt before its vehicles are
    // read. With "truck1" and "truck3" gone, the first car shown is "truck2".
    a.refresh_preview();
    const sim::Sim *s = cars::shown_sim(a);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->cars.size(), 2u);
    const sim::Quad body = s->cars[0].body_poses(0)[0];
    // Corners 0 and 2 lie opposite each other, so halfway between them is the middle of the body,
    // however the vehicle is turned.
    const Vec2 middle = (body[0] + body[2]) * 0.5;
    a.car_selection.reset();
    EXPECT_TRUE(cars::click_vehicle(a, click(middle)));
    EXPECT_EQ(*a.car_selection, (CarSelection{CarSelection::Kind::Truck, "truck2", 0}));

    // Removing is no undo step.
    cars::remove_car(a, "truck2");
    ASSERT_EQ(a.trains.car_placements.size(), 1u);
    EXPECT_EQ(a.trains.car_placements[0].id, "truck4");
    EXPECT_FALSE(a.car_selection);
    // The count covers the whole test: neither placing nor removing a vehicle adds a step.
    EXPECT_EQ(a.session.undo_steps(), 0u);
}

} // namespace
} // namespace cv::gui::test
