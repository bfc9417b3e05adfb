#pragma once
// The rails of a layout's turnouts, kept per turnout while what they are
// drawn from stays as it was. A view of the layout draws every turnout's
// rails again on each request, and most of its cost is sampling the legs
// and finding the frogs; between requests the turnouts rarely change.
//
// A turnout's rails read only its two legs, their edges and the gauge: the
// entry for a turnout keeps copies of those and is drawn anew when any of
// them compares unequal (a number in them that is not a number never
// compares equal, so such a turnout is drawn every time).

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cv/layout/track.hpp"
#include "cv/layout/turnout_rails.hpp"

namespace cv {

struct Layout;

using KeptRails = std::shared_ptr<const std::optional<std::vector<RailPart>>>;

class TurnoutRailCache {
  public:
    // `turnout_rail_parts(l, l.turnouts[turnout], gauge_mm, edges)`, from an
    // earlier call for the same turnout position where its inputs are the
    // same. Callers on several threads may share one cache; rails handed
    // out are never changed.
    KeptRails parts(const Layout &l, std::size_t turnout, double gauge_mm,
                    const EdgesById *edges = nullptr) const;

  private:
    struct Entry {
        EdgeEnd end0, end1;
        Edge edge0, edge1;
        double gauge_mm = 0;
        KeptRails parts;
    };
    mutable std::mutex mutex_;
    mutable std::vector<std::optional<Entry>> entries_; // by turnout position
};

// One cache for the whole process.
KeptRails shared_turnout_rails(const Layout &l, std::size_t turnout, double gauge_mm,
                               const EdgesById *edges = nullptr);

} // namespace cv
