// Putting road vehicles on their guide and the car panels' operations.

#include <algorithm>
#include <cmath>

#include "cv/sim/lib.hpp"
#include "cv/tracklib/cars.hpp"

namespace cv::sim {

namespace {

// Returns null when no car has the id. The pointer goes into the vector itself, so it is good only
// until a car is added or erased.
SimCar *first_car(std::vector<SimCar> &cars, std::string_view id) {
    auto it = std::find_if(cars.begin(), cars.end(), [&](const SimCar &c) { return c.id == id; });
    return it == cars.end() ? nullptr : &*it;
}

} // namespace

// Stops at the first placement that fails and returns its error; cars placed before it stay in the
// simulation.
std::optional<PlaceError> Sim::place_road_vehicles(const TrainsFile &trains) {
    const tracklib::CarCatalogue &catalogue = tracklib::CarCatalogue::global();
    for (const CarPlacement &p : trains.car_placements) {
        // The file's own vehicles are searched first, so one with the same id as a catalogue
        // vehicle takes precedence.
        const RoadVehicle *type = nullptr;
        for (const RoadVehicle &v : trains.road_vehicles)
            if (v.id == p.vehicle) {
                type = &v;
                break;
            }
        if (!type)
            type = catalogue.road_vehicle(p.vehicle);
        if (!type)
            return place_error::Unknown{"road vehicle", p.vehicle};
        if (auto e = place_car(p, *type))
            return e;
    }
    return std::nullopt;
}

// Every check comes before the car list is touched, so a failed placement leaves a car already
// using this id as it was.
std::optional<PlaceError> Sim::place_car(const CarPlacement &p, const RoadVehicle &type) {
    const std::optional<std::size_t> e = index.edge(p.at.edge);
    if (!e)
        return place_error::Unknown{"edge", p.at.edge};
    const Edge &edge = layout.edges[*e];
    if (!edge.guide)
        return place_error::Unknown{"guide edge", p.at.edge};
    // The first link gives the wheelbase, the body and the sensor places.
    if (type.links.empty())
        return place_error::Invalid{"road vehicle " + type.id + " has no links"};
    const tracklib::CarProfile *profile =
        tracklib::CarCatalogue::global().profile(type.profile);
    if (!profile)
        return place_error::Unknown{"car profile", type.profile};

    const double len = index.edge_lengths[*e];
    // NaN needs its own test because clamp would hand it back unchanged.
    const double o = std::isnan(p.at.offset_mm) ? 0.0 : std::clamp(p.at.offset_mm, 0.0, len);
    const bool reversed = p.at.heading == Dir::BtoA;

    SimCar c;
    c.vehicle = type;
    c.id = p.id;
    // The route counts distance in the direction of travel, while o counts from the edge's start.
    // On a 1000 mm edge, o = 300 becomes 700 for a BtoA car.
    c.route = Path::at(*e, reversed, reversed ? len - o : o);
    const Pose pose = edge.pose_at(o);
    // The pose follows the edge's own direction, so a reversed car turns it by 180 degrees to make
    // u point forwards.
    const Vec2 u = dir(pose.heading + (reversed ? 180.0 : 0.0));
    c.guide_point = pose.pos;
    c.front_axle = c.guide_point - u * type.arm_mm;
    c.rear_axle = c.front_axle - u * type.links.front().wheelbase_mm;
    Vec2 behind = c.rear_axle;
    for (std::size_t k = 1; k < type.links.size(); ++k) {
        // Trailers start in a straight line: a hitch 10 mm back and a 40 mm wheelbase put this
        // axle 50 mm behind the previous one.
        behind = behind - u * (type.links[k].hitch_behind_mm + type.links[k].wheelbase_mm);
        c.trailer_axles.push_back(behind);
    }
    c.profile = profile;
    c.lane = p.lane ? p.lane : profile->default_lane;
    c.base_lane = c.lane;
    c.speed_set_mm_s = type.cruise_mm_s;
    c.running = p.running;
    c.sequences = p.sequences;
    // A pole already under the sensor is read only once it has left it.
    c.poles_under_sensor = poles_near(c.hall_point(), c);

    // Placing an id again replaces its car. The new one goes last, which put_car_back relies on
    // when it takes cars.back().
    remove_car(p.id);
    cars.push_back(std::move(c));
    return std::nullopt;
}

std::optional<PlaceError> Sim::put_car_back(std::string_view id) {
    const SimCar *old = first_car(cars, id);
    if (!old)
        return place_error::Unknown{"road vehicle", std::string(id)};
    const IndexedPos at = old->route.front_pos(index);
    CarPlacement p;
    p.id = old->id;
    p.vehicle = old->vehicle.id;
    p.at = {layout.edges[at.edge].id, at.offset_mm, at.heading};
    p.running = true;
    p.lane = old->lane;
    p.sequences = old->sequences;
    // These are copies because place_car erases the old car, after which the old pointer must not
    // be used.
    const RoadVehicle type = old->vehicle;
    const double speed_set = old->speed_set_mm_s;
    std::set<std::string> functions = old->functions;
    const std::optional<std::uint32_t> base_lane = old->base_lane;
    if (auto e = place_car(p, type))
        return e;
    SimCar &now = cars.back();
    now.speed_set_mm_s = speed_set;
    now.functions = std::move(functions);
    // place_car sets the base lane to the current lane, so a car with base lane 1 now in lane 2
    // would otherwise lose its 1.
    now.base_lane = base_lane;
    return std::nullopt;
}

void Sim::remove_car(std::string_view id) {
    std::erase_if(cars, [&](const SimCar &c) { return c.id == id; });
}

bool Sim::set_car_speed(std::string_view id, double speed_mm_s) {
    SimCar *c = first_car(cars, id);
    if (!c)
        return false;
    c->speed_set_mm_s = std::isnan(speed_mm_s) ? 0.0 : std::clamp(speed_mm_s, 0.0, c->max_speed());
    return true;
}

bool Sim::set_car_on(std::string_view id, bool on) {
    SimCar *c = first_car(cars, id);
    if (!c)
        return false;
    c->running = on;
    return true;
}

bool Sim::set_car_function(std::string_view id, const std::string &function, bool on) {
    SimCar *c = first_car(cars, id);
    if (!c)
        return false;
    if (on)
        c->functions.insert(function);
    else
        c->functions.erase(function);
    return true;
}

void Sim::update_road_vehicle(const RoadVehicle &type) {
    for (SimCar &c : cars)
        if (c.vehicle.id == type.id) {
            // The bodies need a link each; a type that lost links keeps the old.
            if (type.links.size() <= c.trailer_axles.size())
                continue;
            c.vehicle = type;
        }
}

std::set<std::size_t> Sim::poles_near(Vec2 at, const SimCar &car) const {
    std::set<std::size_t> out;
    const double r = car.vehicle.hall_radius_mm;
    // Rejects NaN as well as negative radii; squaring below would otherwise turn -5 into a valid
    // reach of 5.
    if (!(r >= 0))
        return out;
    for (std::size_t i = 0; i < magnet_poles.size(); ++i) {
        if (!magnet_poles[i].point)
            continue;
        const Vec2 d = *magnet_poles[i].point - at;
        // Comparing squares avoids a root, and the edge counts as inside: with r = 5, an offset of
        // (3, 4) gives 25 <= 25.
        if (d.x * d.x + d.y * d.y <= r * r)
            out.insert(out.end(), i);
    }
    return out;
}

std::set<std::size_t> Sim::moving_turnouts() const {
    std::set<std::size_t> out;
    for (std::size_t t = 0; t < turnouts.size(); ++t)
        if (turnouts[t].moving)
            out.insert(out.end(), t);
    return out;
}

} // namespace cv::sim
