#include "cv/layout/terrain/poles.hpp"

#include <cmath>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/height_field.hpp"

namespace cv {

std::vector<PolePlacement> pole_positions(const Layout &l, const HeightField *ground) {
    std::vector<PolePlacement> out;
    if (!l.terrain)
        return out;
    double g = roadbed_half_mm(l) + 15 * terrain_scale_factor(l);
    const auto &lines = l.terrain->pole_lines;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const PoleLine &pl = lines[li];
        double s = pl.spacing_mm > 20 ? pl.spacing_mm : 20.0; // NaN: 20
        double o = s / 2;
        // Left of travel is +90°; a line not set `left` stands on the right.
        double side = pl.left ? g : -g;
        for (const auto &[id, forward] : pl.run) {
            const Edge *e = edge_by_id(l, id);
            if (!e)
                continue;
            double len = e->length_mm;
            // Poles on this edge, counted first: an edge from a file may be
            // far longer than its spacing could cover.
            std::size_t placed = 0;
            while (o <= len && placed < kMaxPolesPerEdge) {
                ++placed;
                if (!e->tunnel) {
                    double v = forward ? o : len - o;
                    Pose p = e->pose_at(v);
                    double h = forward ? p.heading : p.heading + 180.0;
                    Vec2 pos = p.pos + dir(h + 90.0) * side;
                    std::optional<double> z = ground ? ground->height_at(pos) : std::nullopt;
                    out.push_back({pos, z ? *z : e->height_at(v), h, li});
                }
                o += s;
            }
            if (placed == kMaxPolesPerEdge && o <= len) // past the cap: skip on in rhythm
                o += (std::floor((len - o) / s) + 1) * s;
            o -= len;
        }
    }
    return out;
}

} // namespace cv
