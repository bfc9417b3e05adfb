#include "session/snapshot.hpp"

#include <string_view>
#include <unordered_map>

namespace cv::edit::detail {

namespace {

// Chunk boundaries follow the records' ids where they have one, so that a
// record put in or taken out shifts no boundary but its own chunk's.
template <class T>
std::string_view key_of(const T &r) {
    if constexpr (requires { r.id; })
        return r.id;
    else if constexpr (requires { r.name; })
        return r.name;
    else if constexpr (requires { r.node; })
        return r.node;
    else
        return {};
}

constexpr std::size_t kMaxChunk = 128;

bool ends_chunk(std::string_view key, std::size_t len) {
    if (len >= kMaxChunk)
        return true;
    if (key.empty())
        return len >= 32;
    // FNV-1a: one boundary every 32 records on average.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return (h & 31u) == 0;
}

template <class T>
ChunkedList<T> chunk_list(const std::vector<T> &v, const ChunkedList<T> *prev) {
    // The earlier chunks by the key of their first record; equal content is shared.
    std::unordered_multimap<std::string_view, const Chunk<T> *> earlier;
    if (prev)
        for (const auto &c : prev->chunks)
            earlier.emplace(key_of(c->front()), &c);
    ChunkedList<T> out;
    std::size_t start = 0;
    auto emit = [&](std::size_t end) {
        auto first = v.begin() + static_cast<std::ptrdiff_t>(start);
        auto last = v.begin() + static_cast<std::ptrdiff_t>(end);
        auto [lo, hi] = earlier.equal_range(key_of(*first));
        for (auto it = lo; it != hi; ++it) {
            const auto &c = **it->second;
            if (c.size() == end - start && std::equal(first, last, c.begin())) {
                out.chunks.push_back(*it->second);
                start = end;
                return;
            }
        }
        out.chunks.push_back(std::make_shared<const std::vector<T>>(first, last));
        start = end;
    };
    for (std::size_t i = 0; i < v.size(); ++i)
        if (ends_chunk(key_of(v[i]), i + 1 - start))
            emit(i + 1);
    if (start < v.size())
        emit(v.size());
    return out;
}

template <class T>
void unchunk(const ChunkedList<T> &c, std::vector<T> &out) {
    std::size_t n = 0;
    for (const auto &ch : c.chunks)
        n += ch->size();
    out.clear();
    out.reserve(n);
    for (const auto &ch : c.chunks)
        out.insert(out.end(), ch->begin(), ch->end());
}

// The tiles of a grid of nx columns; a grid whose counts do not fit its
// values is kept in plain runs of kTile² values.
struct TileGrid {
    std::size_t nx = 0;
    std::size_t rows = 0;
    bool tiled = false;
};

TileGrid grid_of(std::size_t nx, std::size_t ny, std::size_t size) {
    TileGrid g;
    if (nx > 0 && ny > 0 && size / nx == ny && size % nx == 0) {
        g.nx = nx;
        g.rows = ny;
        g.tiled = true;
    }
    return g;
}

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
            for (std::size_t r = r0; r < r1; ++r)
                v.insert(v.end(), t.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c0),
                         t.begin() + static_cast<std::ptrdiff_t>(r * g.nx + c1));
            out.push_back(std::make_shared<const std::vector<std::int32_t>>(std::move(v)));
        }
    }
    return out;
}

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

Snapshot Snapshot::of(Layout &l, const Snapshot *previous) {
    Snapshot s;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(s.lists_) = chunk_list(l.*std::get<I>(kChunkedLists),
                                               previous ? &std::get<I>(previous->lists_) : nullptr)),
         ...);
    }(std::make_index_sequence<std::tuple_size_v<ChunkedLists>>{});

    // The rest: the layout without its chunked lists and sculpt offsets.
    Layout rest;
    rest.format_version = l.format_version;
    rest.name = l.name;
    rest.notes = l.notes;
    rest.source = l.source;
    rest.settings = l.settings;
    rest.plan_edits = l.plan_edits;
    if (l.terrain) {
        // The terrain without its sculpt offsets, which go into tiles: the
        // offsets are moved out of the way of the copy and back.
        std::vector<std::int32_t> held;
        if (l.terrain->sculpt)
            held.swap(l.terrain->sculpt->tenths);
        rest.terrain = l.terrain;
        if (l.terrain->sculpt)
            held.swap(l.terrain->sculpt->tenths);
    }
    if (rest.terrain && rest.terrain->sculpt) {
        const auto &sc = *l.terrain->sculpt;
        s.tenths_size_ = sc.tenths.size();
        bool same_grid = previous && previous->rest_ && previous->rest_->terrain &&
                         previous->rest_->terrain->sculpt &&
                         previous->tenths_size_ == s.tenths_size_ &&
                         previous->rest_->terrain->sculpt->nx == sc.nx;
        s.tiles_ = tile(sc.tenths, grid_of(sc.nx, sc.ny, sc.tenths.size()), same_grid ? &previous->tiles_ : nullptr);
    }
    if (previous && previous->rest_ && *previous->rest_ == rest)
        s.rest_ = previous->rest_;
    else
        s.rest_ = std::make_shared<const Layout>(std::move(rest));
    return s;
}

Layout Snapshot::layout() const {
    Layout l = rest_ ? *rest_ : Layout{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (unchunk(std::get<I>(lists_), l.*std::get<I>(kChunkedLists)), ...);
    }(std::make_index_sequence<std::tuple_size_v<ChunkedLists>>{});
    if (l.terrain && l.terrain->sculpt) {
        auto &sc = *l.terrain->sculpt;
        // The grid's shape is in the rest; the values come from the tiles.
        untile(tiles_, grid_of(sc.nx, sc.ny, tenths_size_), tenths_size_, sc.tenths);
    }
    return l;
}

std::size_t Snapshot::chunk_count() const {
    std::size_t n = tiles_.size();
    std::apply([&](const auto &...list) { ((n += list.chunks.size()), ...); }, lists_);
    return n;
}

std::size_t Snapshot::shared_with(const Snapshot &other) const {
    std::size_t n = 0;
    auto count = [&](const auto &mine, const auto &theirs) {
        for (std::size_t i = 0; i < mine.size(); ++i)
            for (const auto &t : theirs)
                if (t == mine[i]) {
                    ++n;
                    break;
                }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (count(std::get<I>(lists_).chunks, std::get<I>(other.lists_).chunks), ...);
    }(std::make_index_sequence<std::tuple_size_v<ChunkedLists>>{});
    count(tiles_, other.tiles_);
    return n;
}

} // namespace cv::edit::detail
