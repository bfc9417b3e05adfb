#pragma once
// The ground of a layout and its mesh, kept while the layout stays as it
// was. Building the ground is most of what a view of a layout with terrain
// costs, and viewers ask for the same layout again and again. The ground is
// kept beside a copy of the whole layout: it reads the track, the boards,
// the terrain and the settings, and any change to the layout (or a number in
// it that is not a number, which never compares equal) builds it anew.

#include <memory>
#include <mutex>
#include <optional>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/height_field.hpp"

namespace cv {

struct Ground {
    HeightField field;             // `ground_heights` of the layout
    std::optional<GroundMesh> mesh; // `GroundMesh::build` of it
};

class GroundCache {
  public:
    // None where `ground_heights` gives none. Callers on several threads may
    // share one cache; a ground handed out is never changed.
    std::shared_ptr<const Ground> ground(const Layout &l) const;

  private:
    mutable std::mutex mutex_;
    mutable std::optional<Layout> layout_;
    mutable std::shared_ptr<const Ground> ground_;
};

// One cache for the whole process: the layout last asked for.
std::shared_ptr<const Ground> shared_ground(const Layout &l);

} // namespace cv
