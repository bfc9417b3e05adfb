#pragma once
// The track as the plan lays it, without its heights: what the track runs,
// the crossings in plan, the joints, the open ends and the piece count are
// made from. The checks run after every edit, and most edits (a grade, a
// height, an attribute, a building) leave all of it alone, so what they work
// out from it is kept beside a copy of it and made anew when any of it
// changes. A number that is not a number never compares equal and so makes
// it anew each time: a kept answer is always a fresh run's.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "session/open_end_list.hpp"

namespace cv::edit::detail {

class TrackShape {
public:
    static TrackShape of(const Layout &l);
    bool same_as(const Layout &l) const;
    // Becomes `of(l)`.
    void take(const Layout &l);

    // What `take_changes` found between the shape kept and a layout's.
    struct Changes {
        // The same edges (ids, nodes, kinds of course, sources), nodes (ids),
        // turnouts, track ends and tables: only courses, lengths and the
        // nodes' places may differ.
        bool same_track = false;
        // When `same_track`, the edges whose course or length changed, in
        // list order.
        std::vector<std::size_t> edges;
    };
    // Becomes `of(l)` as `take` does, and tells what that changed; with the
    // same track only what changed is written.
    Changes take_changes(const Layout &l);

private:
    struct EdgeShape {
        std::string id, a, b;
        Geometry geometry;
        double length_mm = 0;
        PieceRef source;
    };
    struct NodeShape {
        std::string id;
        double x = 0, y = 0; // the rail height is left out
    };
    std::vector<EdgeShape> edges_;
    std::vector<NodeShape> nodes_;
    std::vector<Turnout> turnouts_;
    std::vector<TrackEnd> track_ends_;
    std::vector<Table> tables_;
};

// One copy of the track's shape for everything kept from it, and a number
// that changes whenever the shape does. Callers on several threads may
// share one.
class ShapeKeeper {
public:
    // The number of `l`'s shape: the kept one's when `l` has it, else a new
    // one, and `l`'s shape is kept.
    std::uint64_t generation(const Layout &l) const;

    // While a pin lives, `generation` of the same layout on the same thread
    // compares the shape once for the pin and its copies on other threads:
    // its owner holds the layout unchanged meanwhile (a run of the checks,
    // one report). The comparison waits for the first that asks, so that
    // the checks that read no shape need not wait for it.
    class Pin {
    public:
        Pin(const ShapeKeeper &keeper, const Layout &l);
        ~Pin();
        Pin(const Pin &) = delete;
        Pin &operator=(const Pin &) = delete;
        // The same pin on the calling thread, without comparing again: for a
        // helper thread of the owner, ended before this pin is.
        Pin here() const;

    private:
        friend class ShapeKeeper;
        struct Once {
            std::once_flag flag;
            std::uint64_t generation = 0;
        };
        Pin(const ShapeKeeper &keeper, const Layout &l, Once &once);
        const ShapeKeeper *keeper_;
        const Layout *layout_;
        std::unique_ptr<Once> own_; // the owner's; its copies point to it
        Once *once_;
        const Pin *outer_;
    };

private:
    std::uint64_t compared(const Layout &l) const;
    mutable std::mutex mutex_;
    mutable std::optional<TrackShape> shape_;
    mutable std::uint64_t generation_ = 0;
};

// What needs nothing beyond the track's shape.
struct NoMoreInputs {
    static NoMoreInputs of(const Layout &) { return {}; }
    bool same_as(const Layout &) const { return true; }
};

// A value made from a layout, kept with the shape's number and the `More`
// inputs it was made from (`More::of(layout)`, `more.same_as(layout)`).
// Callers on several threads may share one; a value handed out is never
// changed.
template <class Value, class More = NoMoreInputs>
class KeptValue {
public:
    template <class Make>
    std::shared_ptr<const Value> get(const ShapeKeeper &shapes, const Layout &l, Make &&make) const {
        const std::uint64_t generation = shapes.generation(l);
        {
            std::lock_guard lock(mutex_);
            if (value_ && generation_ == generation && more_->same_as(l))
                return value_;
        }
        // Made outside the lock: another thread's check need not wait for it.
        auto made = std::make_shared<const Value>(make(l));
        More more = More::of(l);
        std::lock_guard lock(mutex_);
        generation_ = generation;
        more_ = std::move(more);
        value_ = made;
        return made;
    }

private:
    mutable std::mutex mutex_;
    mutable std::uint64_t generation_ = 0;
    mutable std::optional<More> more_;
    mutable std::shared_ptr<const Value> value_;
};

// An open end as the track's shape gives it: the node whose position it
// takes (its place in the node list) and its heading.
struct OpenEndPlace {
    EdgeEnd end;
    std::size_t node = 0;
    double heading = 0;
};

// The order `run_checks` sorted the issues of its last run into, kept with
// the keys it sorted by: most edits leave every issue's severity, object
// and message as they were (a move changes places alone), and on a plan of
// loose pieces the sort of its tens of thousands of open ends cost more
// than comparing the keys with those of the run before.
class IssueOrder {
public:
    // Where the issue at `place` of the run (checks in order, each one's
    // issues in its order) comes in the sorted list.
    struct Place {
        std::uint32_t check = 0, index = 0;
    };
    // `places` sorted stably by severity (highest first), object, then
    // message of their issues in `found`.
    std::vector<Place> sorted(const std::vector<std::vector<Issue>> &found, std::vector<Place> places) const;
    // The same without keeping anything.
    static void sort(const std::vector<std::vector<Issue>> &found, std::vector<Place> &places);

private:
    struct Key {
        Place place;
        Severity severity = Severity::hint;
        std::string object, message;
    };
    mutable std::mutex mutex_;
    mutable std::vector<Key> keys_; // of the places in their run's order
    mutable std::vector<Place> order_;
};

// What the checks and the layout's report keep of the track's shape; made
// by `Extensions::make`, shared by its checks.
struct TrackKept {
    ShapeKeeper shapes;
    OpenEndList open_end_list; // the open ends and pieces a report lists
    IssueOrder issue_order;
};

} // namespace cv::edit::detail
