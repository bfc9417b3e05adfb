#include <algorithm>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

bool has_loco(const SimTrain &t) {
    return std::any_of(t.vehicles.begin(), t.vehicles.end(),
                       [](const TrainVehicle &v) { return v.is_loco; });
}

} // namespace

std::optional<std::pair<std::string, std::string>> Sim::uncouple(std::size_t train,
                                                                 std::size_t split) {
    CV_CHECK(train < trains.size(), "train index outside the simulator");
    const SimTrain &t = trains[train];
    if (split == 0 || split >= t.vehicles.size())
        return std::nullopt;
    double f = 0;
    for (std::size_t k = 0; k < split; ++k)
        f += t.vehicles[k].length_mm;
    const double g = t.length_mm;

    SimTrain front = t;
    front.path.trim_rear(g - f, index);
    front.length_mm = f;
    front.vehicles.resize(split);
    SimTrain rear = t;
    rear.path.trim_front(f, index);
    rear.length_mm = g - f;
    rear.vehicles.erase(rear.vehicles.begin(), rear.vehicles.begin() + static_cast<long>(split));
    for (TrainVehicle &v : rear.vehicles)
        v.offset_mm -= f;

    const bool front_kept = has_loco(front);
    SimTrain kept = std::move(front_kept ? front : rear);
    SimTrain left = std::move(front_kept ? rear : front);
    left.loco.reset();
    left.speed_mm_s = 0;
    left.throttle_pct = 0;
    left.functions.clear();
    left.separation_dir = Separation::None;

    const std::string name = t.name;
    if (has_loco(left)) {
        kept.name = name;
        left.name = name + "/2";
    } else {
        left.name = name;
        kept.name = kept.vehicles.size() == 1
                        ? kept.vehicles.front().id
                        : fmt::format("{}/{}", name, kept.vehicles.front().id);
    }
    auto make_unique = [&](std::string &n) {
        auto taken = [&] {
            return n != name && std::any_of(trains.begin(), trains.end(),
                                            [&](const SimTrain &o) { return o.name == n; });
        };
        while (taken())
            n += "'";
    };
    make_unique(kept.name);
    make_unique(left.name);

    record_consist(kept);
    record_consist(left);
    std::pair<std::string, std::string> names{kept.name, left.name};
    trains[train] = std::move(kept);
    trains.insert(trains.begin() + static_cast<long>(train) + 1, std::move(left));
    push_event(event::Uncoupled{names.first, names.second});
    return names;
}

void Sim::record_consist(const SimTrain &train) {
    Consist c;
    c.id = train.name;
    c.name = train.name;
    for (const TrainVehicle &v : train.vehicles)
        c.vehicles.push_back({v.id, v.reversed ? Facing::reversed : Facing::forward});
    if (train.loco)
        for (std::size_t k = 0; k < train.vehicles.size(); ++k)
            if (train.vehicles[k].is_loco) {
                c.lead = k;
                break;
            }
    for (Consist &existing : trains_file.consists)
        if (existing.id == c.id) {
            existing = std::move(c);
            return;
        }
    trains_file.consists.push_back(std::move(c));
}

} // namespace cv::sim
