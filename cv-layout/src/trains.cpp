/*
 * Defines the copying, moving, destruction and comparison of TrainsFile as memberwise defaults,
 * compiled in this one source file.
 */
#include "cv/layout/trains.hpp"

namespace cv {

TrainsFile::TrainsFile(const TrainsFile &) = default;
TrainsFile::TrainsFile(TrainsFile &&) noexcept = default;
TrainsFile &TrainsFile::operator=(const TrainsFile &) = default;
TrainsFile &TrainsFile::operator=(TrainsFile &&) noexcept = default;
TrainsFile::~TrainsFile() = default;
bool TrainsFile::operator==(const TrainsFile &) const = default;

} // namespace cv
