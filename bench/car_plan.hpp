/*
 * Builds a synthetic car layout and, as a separate step, puts trucks on it through the editor's
 * App. The guide edges are made first; magnets, IR modules and trucks then refer to them by the
 * ids that guide_edge_id spells. The App must therefore hold this plan before the trucks are
 * placed.
 */
#pragma once
// The car-system plan of the editor's benchmarks: 300 guide edges of
// 200 mm in rows of 20, 500 magnets, 20 IR modules of 4 LEDs, and 50
// trucks placed on every sixth edge.

#include <cstddef>
#include <string>

#include "app/app.hpp"
#include "cv/layout/cars.hpp"
#include "cv/tracklib/cars.hpp"
#include "plan_fixtures.hpp"

namespace bench {

// Modules go on every 15th edge and trucks on every 6th, so the last ones land on edges 285 and
// 294. More than 20 modules or 50 trucks would name edges past g299.
inline constexpr std::size_t kGuideEdges = 300, kGuideColumns = 20, kMagnets = 500,
                             kIrModules = 20, kIrLeds = 4, kTrucks = 50;
inline constexpr double kGuideEdgeMm = 200, kGuideRowMm = 150;

inline std::string guide_edge_id(std::size_t i) {
    return "g" + std::to_string(i);
}

inline cv::Layout guide_plan() {
    using namespace cv;
    Layout l;
    l.settings.car_profile = "viessmann";
    for (std::size_t i = 0; i < kGuideEdges; ++i) {
        const Vec2 at{static_cast<double>(i % kGuideColumns) * kGuideEdgeMm,
                      static_cast<double>(i / kGuideColumns) * kGuideRowMm};
        gui::test::add_straight(l, guide_edge_id(i), at, at + Vec2{kGuideEdgeMm, 0}).guide = true;
    }
    const char *codes[] = {"N", "SN", "SNN"};
    for (std::size_t i = 0; i < kMagnets; ++i) {
        Magnet m;
        m.id = "m" + std::to_string(i);
        // Magnets 300 to 499 wrap round to edges 0 to 199, at 120 mm instead of 20, so they lie
        // 100 mm from the edge's first magnet, on the same side.
        m.edge = guide_edge_id(i % kGuideEdges);
        m.offset_mm = i < kGuideEdges ? 20 : 120;
        m.lateral_mm = i % 2 ? -12 : 12;
        m.code = codes[i % 3];
        m.spacing_mm = 30;
        m.spacing_unlike_mm = 20;
        l.magnets.push_back(m);
    }
    const tracklib::IrModuleType &type =
        *tracklib::CarCatalogue::global().ir_module_type("viessmann8403");
    for (std::size_t i = 0; i < kIrModules; ++i) {
        IrModule m = ir_module_from_type(type.for_layout(), "ir" + std::to_string(i),
                                         static_cast<std::uint16_t>(i + 1), guide_edge_id(i * 15),
                                         100, 12, Dir::BtoA);
        // Copies of the first output fill the module up to four; a type with one output gets the
        // others at 40, 80 and 120 mm.
        while (m.outputs.size() < kIrLeds) {
            IrOutput o = m.outputs.front();
            o.name = "LED" + std::to_string(m.outputs.size() + 1);
            o.offset_mm = 40.0 * static_cast<double>(m.outputs.size());
            m.outputs.push_back(o);
        }
        for (IrState &s : m.states)
            s.sends.resize(kIrLeds);
        l.ir_modules.push_back(std::move(m));
    }
    return l;
}

// The trucks of the plan, placed as the place menu places them (trains
// data, no undo step), none left selected.
inline void place_trucks(cv::gui::App &ed) {
    const cv::RoadVehicle type = *cv::tracklib::CarCatalogue::global().road_vehicle("8018");
    for (std::size_t i = 0; i < kTrucks; ++i)
        cv::gui::cars::place_car(ed, type, guide_edge_id(i * 6), 150, cv::Dir::AtoB);
    ed.car_selection.reset();
}

} // namespace bench
