/*
 * Builds simple vehicles and consists, and a small demo made from them: a rectangular loop with a
 * siding, and one train of three vehicles. The layout grows out of two constant tables, nodes and
 * edges, and each edge gets a section and a block of its own. The train refers to vehicles and
 * edges by id, so a change of ids in the tables has to be carried over to trains() and to the
 * turnout.
 */
#include "cv/sim/fixtures.hpp"

#include <array>

#include "cv/base/check.hpp"

namespace cv::sim {

Vehicle car_vehicle(std::string_view id, double length_mm, bool detected) {
    Vehicle v;
    v.id = std::string(id);
    v.name = std::string(id);
    v.kind = CarKind{};
    v.length_over_buffers_mm = length_mm;
    v.detected = detected;
    return v;
}

Vehicle loco_vehicle(std::string_view id, std::uint16_t address, double length_mm) {
    // Starts as a detected car whose id is also its name; setting the kind below turns it into a
    // locomotive.
    Vehicle v = car_vehicle(id, length_mm, true);
    LocoSpec spec;
    spec.address = address;
    spec.speed_steps = 128;
    spec.v_max_mm_s = 200.0;
    spec.accel_mm_s2 = 100.0;
    spec.brake_mm_s2 = 200.0;
    v.kind = spec;
    return v;
}

Consist consist_from_vehicles(std::string_view id, const std::vector<std::string> &vehicles) {
    Consist c;
    c.id = std::string(id);
    c.name = std::string(id);
    // Vehicles are held by id, in the order given and all facing forward. Whether a vehicle of
    // that id exists is not checked here.
    for (const std::string &v : vehicles)
        c.vehicles.push_back({v, Facing::forward});
    return c;
}

namespace demo {

namespace {

struct NodeAt {
    std::string_view id;
    double x;
    double y;
};
constexpr std::array<NodeAt, 6> kNodes{{{"n0", 0, 0},
                                        {"n1", 1000, 0},
                                        {"n2", 2000, 0},
                                        {"n3", 2000, 1000},
                                        {"n4", 0, 1000},
                                        {"n5", 1800, -600}}};

struct EdgeBetween {
    std::string_view id;
    std::string_view a;
    std::string_view b;
};
// The first five edges run round the loop from a to b and end at n0 again; e5 branches off at n1.
// By the node positions e3 is 2000 mm long and the others 1000 mm, e5 as the long side of an 800
// by 600 triangle.
constexpr std::array<EdgeBetween, 6> kEdges{{{"e0", "n0", "n1"},
                                             {"e1", "n1", "n2"},
                                             {"e2", "n2", "n3"},
                                             {"e3", "n3", "n4"},
                                             {"e4", "n4", "n0"},
                                             {"e5", "n1", "n5"}}};

Vec2 node_pos(std::string_view id) {
    for (const NodeAt &n : kNodes)
        if (n.id == id)
            return {n.x, n.y};
    CV_CHECK(false, "demo edge names a node the demo does not have");
    return {};
}

} // namespace

Layout layout() {
    Layout l;
    l.name = "loop_with_siding";
    for (const NodeAt &n : kNodes)
        l.nodes.push_back({std::string(n.id), {n.x, n.y, 0}});
    for (const EdgeBetween &e : kEdges) {
        Edge edge;
        edge.id = std::string(e.id);
        edge.a = std::string(e.a);
        edge.b = std::string(e.b);
        edge.geometry = Straight{node_pos(e.a), node_pos(e.b)};
        // Taken from the geometry, so that moving a node in the table changes the length with it.
        edge.length_mm = length(edge.geometry);
        l.edges.push_back(std::move(edge));
    }

    Turnout t;
    t.id = "t1";
    t.node = "n1";
    t.part_no = "test";
    // The ends follow from the edge table: e0 arrives at n1 with its B end, while e1 and e5 leave
    // it with their A ends. Swapping a and b of an edge means swapping its end here.
    t.toe = EdgeEnd{"e0", End::B};
    t.legs = {{"straight", {"e1", End::A}}, {"diverging", {"e5", End::A}}};
    t.positions = {{"straight", 0, {PortColor::green}}, {"turnout", 1, {PortColor::red}}};
    t.default_position = "straight";
    t.ports = {Port{10, std::nullopt}};
    l.turnouts.push_back(std::move(t));
    // n5 is the only node that a single edge reaches.
    l.track_ends.push_back({"n5", true});

    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        Section s;
        // The number in the ids is the edge's place in the list, and the address is one more: e0
        // gets s0, address 1 and B0, e5 gets s5, address 6 and B5.
        s.id = "s" + std::to_string(i);
        s.intervals = {{e.id, 0, e.length_mm}};
        s.address = static_cast<std::uint16_t>(i + 1);
        l.sections.push_back(std::move(s));
        Block b;
        b.id = "B" + std::to_string(i);
        b.sections = {"s" + std::to_string(i)};
        b.side_a.label = "+";
        b.side_b.label = "-";
        l.blocks.push_back(std::move(b));
    }
    return l;
}

TrainsFile trains() {
    TrainsFile f;
    // C2 is the one vehicle that is not detected, which leaves the train a tail that detection
    // does not see.
    f.vehicles = {loco_vehicle("L3", 3, 200.0), car_vehicle("C1", 150.0, true),
                  car_vehicle("C2", 150.0, false)};
    f.consists = {consist_from_vehicles("F1", {"L3", "C1", "C2"})};
    // The point lies 100 mm short of n1. The 900 mm of e0 before it are more than the 500 mm that
    // the three vehicles add up to.
    f.placements = {Placement{"F1", TrackPos{"e0", 900.0, Dir::AtoB}, {}}};
    return f;
}

} // namespace demo

} // namespace cv::sim
