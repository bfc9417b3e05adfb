#include "cv/layout/terrain/ground_cache.hpp"

#include "cv/layout/terrain/ground.hpp"

namespace cv {

std::shared_ptr<const Ground> GroundCache::ground(const Layout &l) const {
    {
        std::lock_guard lock(mutex_);
        if (layout_ && *layout_ == l)
            return ground_;
    }
    // Built outside the lock: another thread's view need not wait for it.
    std::shared_ptr<const Ground> made;
    if (std::optional<HeightField> field = ground_heights(l)) {
        auto g = std::make_shared<Ground>();
        g->field = std::move(*field);
        g->mesh = GroundMesh::build(l, g->field);
        made = std::move(g);
    }
    Layout key = l;
    std::lock_guard lock(mutex_);
    layout_ = std::move(key);
    ground_ = made;
    return made;
}

std::shared_ptr<const Ground> shared_ground(const Layout &l) {
    static const GroundCache cache;
    return cache.ground(l);
}

} // namespace cv
