#pragma once
// Piers that carry raised track down to the ground: at the joints between
// bridge edges, at intervals along them and under the ends of placed
// bridges clear of the ground; Märklin bridges stand on stacks of its
// standard riser pieces.

#include <optional>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct HeightField;

struct PierPiece {
    std::string part_no;
    double height_mm = 0;
    bool operator==(const PierPiece &) const = default;
};

struct Pier {
    std::vector<PierPiece> stack; // top down; empty for an ordinary pier
    Vec2 pos;
    double heading = 0; // of the track over it, not normalised
    double top_mm = 0;
    double bottom_mm = 0;
    double width_mm = 0;
    bool operator==(const Pier &) const = default;
};

// The ground under a point: the field's height, else the first board's top
// that holds the point, else 0.
double ground_z_at(const Layout &l, const HeightField *ground, Vec2 p);

// Joint piers by node id, then piers along bridge edges, then the ends of
// placed bridges, then (with a terrain and a ground field) piers under the
// bridge stretches of roads.
std::vector<Pier> bridge_piers(const Layout &l, const HeightField *ground);

namespace terrain {
// Riser pieces "7250" (2.5 mm), "7253" (30), "7252" (6), "7251" (3) for a
// height; they may exceed it by up to 3 mm. At most 100,000 pieces.
std::vector<PierPiece> riser_pieces(double height_mm);
} // namespace terrain

} // namespace cv
