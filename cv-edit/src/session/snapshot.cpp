/*
 * Splits a layout into immutable shared parts for an undo step, and builds or patches a layout
 * from those parts. Snapshot::of cuts the record lists first, then shares or copies the rest with
 * the long vectors moved aside, then tiles the sculpt offsets; each stage reuses the earlier
 * step's pointers where the values are equal. layout() goes the other way into a fresh layout,
 * while turn_into() writes to a live one only where two steps hold different pointers. Tiles carry
 * no position of their own, so cutting and joining must walk the grid in the same order.
 */
#include "session/snapshot.hpp"
#include "session/snapshot_lists.hpp"

#include <algorithm>

namespace cv::edit::detail {

namespace {

// The tiles of a grid of nx columns; a grid whose counts do not fit its
// values is kept in plain runs of kTile² values.
struct TileGrid {
    std::size_t nx = 0;
    std::size_t rows = 0;
    bool tiled = false;
};

TileGrid grid_of(std::size_t nx, std::size_t ny, std::size_t size) {
    TileGrid g;
    // Dividing the size, rather than multiplying nx by ny, keeps an overflowing product from
    // passing as a match, and testing nx first guards the division. With nx 40 and ny 33, 1320
    // values give 33 and no remainder and are tiled; 1325 leave 5 over and stay in plain runs.
    if (nx > 0 && ny > 0 && size / nx == ny && size % nx == 0) {
        g.nx = nx;
        g.rows = ny;
        g.tiled = true;
    }
    return g;
}

// Tiles come out band by band, left to right, cut short at the right and bottom edges: 40 columns
// by 33 rows give tiles of 1024, 256, 32 and 8 values. `prev` may be null, and its tiles are only
// tried at the same index.
std::vector<Chunk<std::int32_t>> tile(const std::vector<std::int32_t> &t, const TileGrid &g,
                                      const std::vector<Chunk<std::int32_t>> *prev) {
    std::vector<Chunk<std::int32_t>> out;
    auto keep = [&](std::vector<std::int32_t> values) {
        std::size_t k = out.size();
        if (prev && k < prev->size() && *(*prev)[k] == values)
            out.push_back((*prev)[k]);
        else
            out.push_back(std::make_shared<const std::vector<std::int32_t>>(std::move(values)));
    };
    if (!g.tiled) {
        for (std::size_t i = 0; i < t.size(); i += kTile * kTile)
            keep(std::vector<std::int32_t>(
                t.begin() + static_cast<std::ptrdiff_t>(i),
                t.begin() + static_cast<std::ptrdiff_t>(std::min(t.size(), i + kTile * kTile))));
        return out;
    }
    for (std::size_t r0 = 0; r0 < g.rows; r0 += kTile) {
        for (std::size_t c0 = 0; c0 < g.nx; c0 += kTile) {
            std::size_t r1 = std::min(g.rows, r0 + kTile);
            std::size_t c1 = std::min(g.nx, c0 + kTile);
            std::size_t w = c1 - c0;
            // The earlier step's tile, when it holds the same values.
            std::size_t k = out.size();
            // The size is tested before the values, as std::equal would read past the end of a
            // shorter old tile. Comparing row by row against `t` saves building a copy of a tile
            // that turns out unchanged.
            if (prev && k < prev->size() && (*prev)[k]->size() == (r1 - r0) * w) {
                const auto &old = *(*prev)[k];
                bool same = true;
                for (std::size_t r = r0; r < r1 && same; ++r)
                    same = std::equal(old.begin() + static_cast<std::ptrdiff_t>((r - r0) * w),
                                      old.begin() + static_cast<std::ptrdiff_t>((r - r0 + 1) * w),
                                      t.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c0));
                if (same) {
                    out.push_back((*prev)[k]);
                    continue;
                }
            }
            std::vector<std::int32_t> v;
            v.reserve((r1 - r0) * w);
            // A tile's rows lie nx values apart in `t` but are packed w apart in the tile. In the
            // 40 by 33 grid the last tile has r0 = 32 and c0 = 32, so it takes the values from 32
            // * 40 + 32 = 1312 up to 1320.
            for (std::size_t r = r0; r < r1; ++r)
                v.insert(v.end(), t.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c0),
                         t.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c1));
            out.push_back(std::make_shared<const std::vector<std::int32_t>>(std::move(v)));
        }
    }
    return out;
}

// `g` and `size` must be the ones the tiles were cut with: nothing here checks that the tiles fit
// into `out`.
void untile(const std::vector<Chunk<std::int32_t>> &tiles, const TileGrid &g, std::size_t size,
            std::vector<std::int32_t> &out) {
    out.assign(size, 0);
    if (!g.tiled) {
        std::size_t at = 0;
        for (const auto &t : tiles) {
            std::copy(t->begin(), t->end(), out.begin() + static_cast<std::ptrdiff_t>(at));
            at += t->size();
        }
        return;
    }
    std::size_t k = 0;
    for (std::size_t r0 = 0; r0 < g.rows; r0 += kTile) {
        for (std::size_t c0 = 0; c0 < g.nx; c0 += kTile) {
            // The running index matches a tile to its place only because these loops step exactly
            // as those in tile() do.
            const auto &v = *tiles[k++];
            std::size_t r1 = std::min(g.rows, r0 + kTile);
            std::size_t c1 = std::min(g.nx, c0 + kTile);
            std::size_t w = c1 - c0;
            for (std::size_t r = r0; r < r1; ++r)
                std::copy(v.begin() + static_cast<std::ptrdiff_t>((r - r0) * w),
                          v.begin() + static_cast<std::ptrdiff_t>((r - r0 + 1) * w),
                          out.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c0));
        }
    }
}

} // namespace

namespace {

// The parts of a layout a step keeps apart from its rest (the sculpt
// offsets and the plan edits' long lists), moved out of the layout for as
// long as this lives and put back after.
class KeptApart {
  public:
    // Swapping is its own inverse, so the destructor puts everything back, also when a copy made
    // meanwhile throws. The layout must outlive this object and must not gain or lose its sculpt
    // in between, or the offsets would not return.
    explicit KeptApart(Layout &l) : l_(l) { swap(); }
    ~KeptApart() { swap(); }
    KeptApart(const KeptApart &) = delete;
    KeptApart &operator=(const KeptApart &) = delete;

  private:
    void swap() {
        if (l_.terrain && l_.terrain->sculpt)
            tenths_.swap(l_.terrain->sculpt->tenths);
        added_.swap(l_.plan_edits.added);
        flex_.swap(l_.plan_edits.flex);
    }
    Layout &l_;
    std::vector<std::int32_t> tenths_;
    std::vector<AddedPiece> added_;
    std::vector<FlexEdit> flex_;
};

} // namespace

Snapshot Snapshot::of(Layout &l, const Snapshot *previous, const PiecesDeleted *deleted) {
    Snapshot s;
    const ChunkedLists *prev = previous ? &previous->lists_ : nullptr;
    // Without an earlier step there is nothing the records were taken out of, so `deleted` is
    // dropped.
    const PiecesDeleted *taken_out = previous ? deleted : nullptr;
    chunk_lists<0, kListsSplit>(s.lists_, l, prev, taken_out);
    chunk_lists<kListsSplit, kListCount>(s.lists_, l, prev, taken_out);
    // This has to come before KeptApart below, which leaves `added` and `flex` empty while it
    // lives.
    chunk_plan_lists(s.plan_lists_, l.plan_edits, previous ? &previous->plan_lists_ : nullptr,
                     taken_out);

    // The rest: the layout without its chunked lists, sculpt offsets and the
    // plan edits' chunked lists, shared with the earlier step when equal;
    // compared in place, as copying it first cost as much as the comparison.
    {
        KeptApart apart(l);
        const Layout *was = previous ? previous->rest_.get() : nullptr;
        // Both sides lack the offsets, added pieces and flex edits here, so a change in those
        // alone still leaves the rest shared.
        const bool same_rest = was && was->format_version == l.format_version && was->name == l.name &&
                               was->notes == l.notes && was->source == l.source && was->settings == l.settings &&
                               was->plan_edits == l.plan_edits && was->terrain == l.terrain;
        if (same_rest) {
            s.rest_ = previous->rest_;
        } else {
            // Only these members are copied, so the chunked record lists stay empty in the rest;
            // layout() fills them from the chunks.
            Layout rest;
            rest.format_version = l.format_version;
            rest.name = l.name;
            rest.notes = l.notes;
            rest.source = l.source;
            rest.settings = l.settings;
            rest.plan_edits = l.plan_edits;
            rest.terrain = l.terrain;
            s.rest_ = std::make_shared<const Layout>(std::move(rest));
        }
    }
    // The scope above has ended, so the offsets are back in the layout and can be read.
    if (l.terrain && l.terrain->sculpt) {
        const auto &sc = *l.terrain->sculpt;
        s.tenths_size_ = sc.tenths.size();
        // The earlier rest still has the sculpt's nx, though not its values. With another column
        // count the same tile index would cover other nodes, so comparing would rarely find
        // anything to share.
        bool same_grid = previous && previous->rest_ && previous->rest_->terrain &&
                         previous->rest_->terrain->sculpt &&
                         previous->tenths_size_ == s.tenths_size_ &&
                         previous->rest_->terrain->sculpt->nx == sc.nx;
        s.tiles_ = tile(sc.tenths, grid_of(sc.nx, sc.ny, sc.tenths.size()), same_grid ? &previous->tiles_ : nullptr);
    }
    return s;
}

Layout Snapshot::layout() const {
    // A default-made snapshot has no rest and yields an empty layout.
    Layout l = rest_ ? *rest_ : Layout{};
    unchunk_lists<0, kListsSplit>(lists_, l);
    unchunk_lists<kListsSplit, kListCount>(lists_, l);
    unchunk_plan_lists(plan_lists_, l.plan_edits);
    if (l.terrain && l.terrain->sculpt) {
        auto &sc = *l.terrain->sculpt;
        // The grid's shape is in the rest; the values come from the tiles.
        untile(tiles_, grid_of(sc.nx, sc.ny, tenths_size_), tenths_size_, sc.tenths);
    }
    return l;
}

void Snapshot::turn_into(Layout &l, const Snapshot &to) const {
    patch_lists<0, kListsSplit>(lists_, to.lists_, l);
    patch_lists<kListsSplit, kListCount>(lists_, to.lists_, l);
    // Tiles are compared by pointer: equal values in separately made tiles count as different and
    // are merely written again.
    const bool same_tenths = tiles_ == to.tiles_ && tenths_size_ == to.tenths_size_;
    if (rest_ != to.rest_) {
        const Layout none;
        const Layout &r = to.rest_ ? *to.rest_ : none;
        l.format_version = r.format_version;
        l.name = r.name;
        l.notes = r.notes;
        l.source = r.source;
        l.settings = r.settings;
        // The rest's plan edits have no added pieces nor flex edits, and its
        // terrain no sculpt offsets: the ones `l` has are kept, and the
        // offsets stay when the tiles say they do.
        std::vector<AddedPiece> added;
        std::vector<FlexEdit> flex;
        // Assigning the rest's plan edits would wipe both lists, so they are held outside across
        // it. patch_plan_lists() below needs them as this step had them, since it rewrites only
        // the chunks that differ.
        added.swap(l.plan_edits.added);
        flex.swap(l.plan_edits.flex);
        l.plan_edits = r.plan_edits;
        added.swap(l.plan_edits.added);
        flex.swap(l.plan_edits.flex);
        std::vector<std::int32_t> held;
        if (l.terrain && l.terrain->sculpt)
            held.swap(l.terrain->sculpt->tenths);
        l.terrain = r.terrain;
        if (l.terrain && l.terrain->sculpt && same_tenths)
            held.swap(l.terrain->sculpt->tenths);
    }
    patch_plan_lists(plan_lists_, to.plan_lists_, l.plan_edits);
    // The size test also refills offsets when the layout's own vector was not of the length `to`
    // expects.
    if (l.terrain && l.terrain->sculpt && (!same_tenths || l.terrain->sculpt->tenths.size() != to.tenths_size_)) {
        auto &sc = *l.terrain->sculpt;
        untile(to.tiles_, grid_of(sc.nx, sc.ny, to.tenths_size_), to.tenths_size_, sc.tenths);
    }
}

// True proves the layouts equal, but false does not prove them different: a value changed and
// changed back over two steps ends in a new chunk with the old content.
bool Snapshot::same_as(const Snapshot &other) const {
    return rest_ == other.rest_ && lists_ == other.lists_ && plan_lists_ == other.plan_lists_ &&
           tiles_ == other.tiles_ && tenths_size_ == other.tenths_size_;
}

std::size_t Snapshot::chunk_count() const {
    std::size_t n = tiles_.size();
    std::apply([&](const auto &...list) { ((n += list.chunks().size()), ...); }, lists_);
    return n + plan_lists_.added.chunks().size() + plan_lists_.flex.chunks().size();
}

std::size_t Snapshot::shared_with(const Snapshot &other) const {
    std::size_t n = 0;
    // The inner loop stops at the first match, so a chunk of this step counts once however often
    // the other holds it. The cost is the product of both chunk counts, list by list.
    auto count = [&](const auto &mine, const auto &theirs) {
        for (const auto *m : mine)
            for (const auto *t : theirs)
                if (*t == *m) {
                    ++n;
                    break;
                }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (count(std::get<I>(lists_).chunks(), std::get<I>(other.lists_).chunks()), ...);
    }(std::make_index_sequence<std::tuple_size_v<ChunkedLists>>{});
    count(plan_lists_.added.chunks(), other.plan_lists_.added.chunks());
    count(plan_lists_.flex.chunks(), other.plan_lists_.flex.chunks());
    // Tiles are not in runs, so pointers to them are gathered to give `count` the same form as
    // chunks() returns.
    std::vector<const Chunk<std::int32_t> *> mine, theirs;
    for (const auto &t : tiles_)
        mine.push_back(&t);
    for (const auto &t : other.tiles_)
        theirs.push_back(&t);
    count(mine, theirs);
    return n;
}

} // namespace cv::edit::detail
