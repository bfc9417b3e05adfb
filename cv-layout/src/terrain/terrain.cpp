/*
 * Defines the copying, moving, destruction and comparison of Terrain as memberwise defaults,
 * compiled in this one source file.
 */
#include "cv/layout/terrain/terrain.hpp"

namespace cv {

Terrain::Terrain(const Terrain &) = default;
Terrain::Terrain(Terrain &&) noexcept = default;
Terrain &Terrain::operator=(const Terrain &) = default;
Terrain &Terrain::operator=(Terrain &&) noexcept = default;
Terrain::~Terrain() = default;
bool Terrain::operator==(const Terrain &) const = default;

} // namespace cv
