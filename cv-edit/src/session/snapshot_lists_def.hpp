#pragma once
// The definitions of snapshot_lists.hpp, for the two sources that compile
// its ranges.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/base/check.hpp"
#include "session/snapshot_lists.hpp"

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

// A chunk holds 8 records on average and at most 32, a run 32 chunks on
// average and at most 128: a one-record change costs a step its chunk (a
// few kB of edges) and its run's pointers, where chunks of 32 records and
// a pointer per chunk of every list cost a club plan's step 85 kB.
constexpr std::size_t kChunkBits = 3;
constexpr std::size_t kMaxChunk = 32;
constexpr std::size_t kRunBits = 5;
constexpr std::size_t kMaxRun = 128;

// FNV-1a.
std::uint64_t key_hash(std::string_view key) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

bool ends_chunk(std::string_view key, std::size_t len) {
    if (len >= kMaxChunk)
        return true;
    if (key.empty())
        return len >= (std::size_t{1} << kChunkBits);
    return (key_hash(key) & ((1u << kChunkBits) - 1)) == 0;
}

// The same for the runs, by the key that ended the chunk: the hash's next
// bits, so that a run ends at one chunk end in 32.
bool ends_run(std::string_view last_key, std::size_t len) {
    if (len >= kMaxRun)
        return true;
    if (last_key.empty())
        return len >= (std::size_t{1} << kRunBits);
    return ((key_hash(last_key) >> kChunkBits) & ((1u << kRunBits) - 1)) == 0;
}

// `chunks` in runs, each shared with `prev` where it holds the same chunks
// as the run of `prev` that starts with the same chunk. `front` and
// `back`: how many chunks at each end are those of `prev` there; the runs
// of `prev` that lie within them are taken as they are, without the keys'
// hashes, as the same chunks from the list's front (or from a run's start
// on to the back) end their runs at the same places.
template <class T>
ChunkedList<T> in_runs(std::vector<Chunk<T>> chunks, const ChunkedList<T> *prev,
                       std::size_t front = 0, std::size_t back = 0) {
    std::unordered_map<const std::vector<T> *, const Run<T> *> earlier;
    std::vector<std::size_t> starts; // where each run of `prev` starts, in chunks
    std::size_t prev_chunks = 0;
    if (prev) {
        earlier.reserve(prev->runs.size());
        starts.reserve(prev->runs.size());
        for (const Run<T> &r : prev->runs) {
            earlier.emplace(r->front().get(), &r);
            starts.push_back(prev_chunks);
            prev_chunks += r->size();
        }
    }
    ChunkedList<T> out;
    std::size_t start = 0, run = 0;
    for (; prev && run < prev->runs.size() && starts[run] + prev->runs[run]->size() <= front; ++run) {
        out.runs.push_back(prev->runs[run]);
        start += prev->runs[run]->size();
    }
    // Whether the runs of `prev` from the one that starts with the chunk at
    // `start` on are the rest: then they are taken.
    auto rest_kept = [&] {
        if (!prev || back == 0 || start >= chunks.size() || chunks.size() - start > back ||
            prev_chunks < chunks.size())
            return false;
        const std::size_t there = start + (prev_chunks - chunks.size());
        auto it = std::lower_bound(starts.begin(), starts.end(), there);
        if (it == starts.end() || *it != there)
            return false;
        for (auto r = static_cast<std::size_t>(it - starts.begin()); r < prev->runs.size(); ++r)
            out.runs.push_back(prev->runs[r]);
        start = chunks.size();
        return true;
    };
    auto emit = [&](std::size_t end) {
        if (auto it = earlier.find(chunks[start].get()); it != earlier.end()) {
            const std::vector<Chunk<T>> &was = **it->second;
            if (was.size() == end - start &&
                std::equal(was.begin(), was.end(), chunks.begin() + static_cast<std::ptrdiff_t>(start))) {
                out.runs.push_back(*it->second);
                start = end;
                return;
            }
        }
        out.runs.push_back(std::make_shared<const std::vector<Chunk<T>>>(
            std::make_move_iterator(chunks.begin() + static_cast<std::ptrdiff_t>(start)),
            std::make_move_iterator(chunks.begin() + static_cast<std::ptrdiff_t>(end))));
        start = end;
    };
    if (rest_kept())
        return out;
    for (std::size_t i = start; i < chunks.size(); ++i)
        if (i + 1 == chunks.size() || ends_run(key_of(chunks[i]->back()), i + 1 - start)) {
            emit(i + 1);
            if (rest_kept())
                break;
        }
    return out;
}

// The records v[from, to) in chunks appended to `out`, each shared with an
// equal one of `was` where there is one; `next` is the chunk of `was` that
// the records at `from` are tried against first.
template <class T>
void chunk_range(const std::vector<T> &v, std::size_t from, std::size_t to,
                 const std::vector<const Chunk<T> *> &was, std::size_t next,
                 std::vector<Chunk<T>> &out) {
    // An edit leaves most chunks where they were: the earlier chunk at the
    // next place in order is tried first. Where that one starts with the
    // same key, this is the chunk the edit changed (an equal one elsewhere
    // would start with a repeated id, and missing it costs memory only).
    // Any other chunk is looked up by the key of its first record, in a map
    // made on the first such chunk. Equal content is shared.
    std::unordered_multimap<std::string_view, std::size_t> earlier;
    bool mapped = false;
    std::size_t start = from;
    auto same = [&](const Chunk<T> &c, std::size_t end) {
        return c->size() == end - start &&
               std::equal(v.begin() + static_cast<std::ptrdiff_t>(start),
                          v.begin() + static_cast<std::ptrdiff_t>(end), c->begin());
    };
    auto emit = [&](std::size_t end) {
        std::optional<std::size_t> shared;
        const std::string_view key = key_of(v[start]);
        const Chunk<T> *there = next < was.size() ? was[next] : nullptr;
        if (there && same(*there, end)) {
            shared = next;
        } else if (there && !key.empty() && key_of((*there)->front()) == key) {
            ++next;
        } else if (!was.empty()) {
            if (!mapped) {
                mapped = true;
                earlier.reserve(was.size());
                for (std::size_t k = 0; k < was.size(); ++k)
                    earlier.emplace(key_of((*was[k])->front()), k);
            }
            auto [lo, hi] = earlier.equal_range(key);
            for (auto it = lo; it != hi && !shared; ++it)
                if (same(*was[it->second], end))
                    shared = it->second;
        }
        if (shared) {
            out.push_back(*was[*shared]);
            next = *shared + 1;
        } else {
            out.push_back(std::make_shared<const std::vector<T>>(
                v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        start = end;
    };
    // Where the earlier chunk at the next place holds the records that
    // follow, the chunk would end where it ends (its keys and length are the
    // same): it is taken without hashing the keys, unless it was the list's
    // last and ended with the list only.
    auto take_in_place = [&] {
        if (next >= was.size())
            return false;
        const Chunk<T> &there = *was[next];
        const std::size_t end = start + there->size();
        if (end > to || (next + 1 == was.size() && end != v.size()) || !same(there, end))
            return false;
        out.push_back(there);
        ++next;
        start = end;
        return true;
    };
    while (start < to) {
        if (take_in_place())
            continue;
        std::size_t i = start;
        while (i < to && !ends_chunk(key_of(v[i]), i + 1 - start))
            ++i;
        emit(std::min(i + 1, to));
    }
}

// How many chunks of `was` at its front and at its back hold the very
// records of `v` there.
struct KeptEnds {
    std::size_t front = 0, back = 0;     // chunks
    std::size_t front_n = 0, back_n = 0; // their records
};

// What a delete of pieces changes in a record it keeps (`remove_edges`):
// it only takes the intervals on the deleted edges out of a section, the
// ids of the sections and sensors that went out of a block, and the toe
// off a turnout whose toe edge went. A kept record holding as many of
// those as before is the record that was; every other kind of record a
// delete keeps, it keeps whole.
template <class T>
bool kept_whole_by_delete(const T &, const T &) {
    return true;
}
inline bool kept_whole_by_delete(const Section &was, const Section &now) {
    return was.intervals.size() == now.intervals.size();
}
inline bool kept_whole_by_delete(const Block &was, const Block &now) {
    return was.sections.size() == now.sections.size() &&
           was.side_a.enter.size() == now.side_a.enter.size() &&
           was.side_a.in.size() == now.side_a.in.size() &&
           was.side_b.enter.size() == now.side_b.enter.size() &&
           was.side_b.in.size() == now.side_b.in.size();
}
inline bool kept_whole_by_delete(const Turnout &was, const Turnout &now) {
    return was.toe.has_value() == now.toe.has_value();
}

// For `v`, a list that an edit only took records out of or changed them as
// `kept_whole_by_delete` tells (`was` holds it as it was before): the
// chunks at the front and the back whose records' ids are those of `v` in
// the same places, found without comparing the records themselves (`ids`:
// how many the frame found so at each end; else the ids are compared
// here). With records only taken out, the record at a place that holds the
// id it held is the one that was there, and so is every one before it (or
// after it, at the back), unless a record taken out there let a later one
// of the same id slide into its place: then the id at the last place taken
// (the first, at the back) is held again within the k places after it
// (before it; k the number taken out). Where it is, that end counts no
// chunk kept and its records are compared. So without the frame's ids only
// one id a chunk is compared: the last of a chunk at the front, the first
// at the back.
template <class T>
KeptEnds kept_ends(const std::vector<T> &v, const std::vector<const Chunk<T> *> &was,
                   const ListIdEnds *ids) {
    KeptEnds out;
    std::vector<std::size_t> at(was.size() + 1, 0); // where each earlier chunk starts
    for (std::size_t c = 0; c < was.size(); ++c)
        at[c + 1] = at[c] + (*was[c])->size();
    const std::size_t before = at.back(), after = v.size();
    if (after > before)
        return out; // records came in: not a list that was only taken from
    const std::size_t k = before - after;
    auto id_at = [&](std::size_t pos) -> const std::string & {
        const std::size_t c =
            static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), pos) - at.begin()) - 1;
        return (**was[c])[pos - at[c]].id;
    };
    // The records of `chunk` stand as v[pos, pos + n); `front`: the chunk
    // is taken at the front, else at the back. With none taken out the
    // places at the back are those at the front, where the frame counts
    // every id of a list whose ids all stayed in place.
    auto kept = [&](const std::vector<T> &chunk, std::size_t pos, bool front) {
        const bool same_ids = ids ? (pos + chunk.size() <= ids->front && (front || k == 0)) ||
                                        (!front && pos >= after - std::min(after, ids->back))
                                  : (front ? chunk.back().id == v[pos + chunk.size() - 1].id
                                           : chunk.front().id == v[pos].id);
        if (!same_ids)
            return false;
        for (std::size_t r = 0; r < chunk.size(); ++r)
            if (!kept_whole_by_delete(chunk[r], v[pos + r]))
                return false;
        return true;
    };
    // Whether the id at `pos` is held again among the places [from, to) before.
    auto held_near = [&](std::size_t pos, std::size_t from, std::size_t to) {
        const std::string &id = id_at(pos);
        for (std::size_t p = from; p < to; ++p)
            if (id_at(p) == id)
                return true;
        return false;
    };
    while (out.front < was.size() && out.front_n + (*was[out.front])->size() <= after &&
           kept(**was[out.front], out.front_n, true))
        out.front_n += (*was[out.front++])->size();
    if (k > 0 && out.front_n > 0 &&
        held_near(out.front_n - 1, out.front_n, std::min(before, out.front_n + k)))
        out.front = out.front_n = 0;
    while (out.front + out.back < was.size()) {
        const std::vector<T> &chunk = **was[was.size() - 1 - out.back];
        if (out.front_n + out.back_n + chunk.size() > after ||
            !kept(chunk, after - out.back_n - chunk.size(), false))
            break;
        out.back_n += chunk.size();
        ++out.back;
    }
    if (k > 0 && out.back_n > 0 &&
        held_near(before - out.back_n, before - out.back_n >= k ? before - out.back_n - k : 0,
                  before - out.back_n))
        out.back = out.back_n = 0;
    return out;
}

// The lists a delete of pieces puts records in (track ends), and lists
// whose records have no id: those are compared whole after it. Every other
// list a delete takes records out of (remove_edges, tidy_nodes,
// drop_templates_without_pieces), changes as `kept_whole_by_delete` tells,
// or leaves.
template <class T> constexpr bool taken_from_only_by_delete = requires(const T &r) {
    r.id;
}
&&!std::is_same_v<T, TrackEnd>;

// `taken_out` (may be null): the edit was a delete of pieces, and `prev`
// holds the list before it.
template <class T>
ChunkedList<T> chunk_list(const std::vector<T> &v, const ChunkedList<T> *prev,
                          const PiecesDeleted *taken_out = nullptr) {
    const std::vector<const Chunk<T> *> was =
        prev ? prev->chunks() : std::vector<const Chunk<T> *>();
    std::vector<Chunk<T>> out;
    KeptEnds kept;
    if constexpr (taken_from_only_by_delete<T>)
        if (taken_out && !was.empty()) {
            const ListIdEnds *ids = nullptr;
            for (const ListIdEnds &e : taken_out->ids)
                if (e.list == &v)
                    ids = &e;
            kept = kept_ends(v, was, ids);
        }
    for (std::size_t c = 0; c < kept.front; ++c)
        out.push_back(*was[c]);
    chunk_range(v, kept.front_n, v.size() - kept.back_n, was, kept.front, out);
    for (std::size_t c = was.size() - kept.back; c < was.size(); ++c)
        out.push_back(*was[c]);
    return in_runs(std::move(out), prev, kept.front, kept.back);
}

template <class T>
void unchunk(const ChunkedList<T> &c, std::vector<T> &out) {
    std::size_t n = 0;
    for (const Run<T> &r : c.runs)
        for (const Chunk<T> &ch : *r)
            n += ch->size();
    out.clear();
    out.reserve(n);
    for (const Run<T> &r : c.runs)
        for (const Chunk<T> &ch : *r)
            out.insert(out.end(), ch->begin(), ch->end());
}

// `v` holds the records of `from` and is made to hold those of `to`. The
// chunks both share at the front and at the back are left in place; only
// the records between them are written, copied from `to`'s chunks, and
// the back is shifted when the counts differ.
template <class T>
void patch_list(const ChunkedList<T> &from, const ChunkedList<T> &to, std::vector<T> &v) {
    if (from.runs == to.runs)
        return;
    const std::vector<const Chunk<T> *> a = from.chunks(), b = to.chunks();
    auto same = [](const Chunk<T> *x, const Chunk<T> *y) { return *x == *y; };
    std::size_t lead = 0;
    while (lead < a.size() && lead < b.size() && same(a[lead], b[lead]))
        ++lead;
    if (lead == a.size() && lead == b.size())
        return;
    std::size_t tail = 0;
    while (tail < a.size() - lead && tail < b.size() - lead && same(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
        ++tail;
    std::size_t old_size = 0;
    for (const Chunk<T> *c : a)
        old_size += (*c)->size();
    CV_CHECK(old_size == v.size(), "a kept layout's list differs from the step it was taken of");
    std::size_t at = 0;
    for (std::size_t i = 0; i < lead; ++i)
        at += (*a[i])->size();
    std::size_t old_end = old_size;
    for (std::size_t i = 0; i < tail; ++i)
        old_end -= (*a[a.size() - 1 - i])->size();
    // The middle of `to` over the old middle, record by record, then the
    // rest put in or the surplus taken out.
    std::size_t k = at;
    std::vector<T> extra;
    for (std::size_t i = lead; i < b.size() - tail; ++i)
        for (const T &r : **b[i]) {
            if (k < old_end)
                v[k++] = r;
            else
                extra.push_back(r);
        }
    if (!extra.empty())
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(old_end), std::make_move_iterator(extra.begin()),
                 std::make_move_iterator(extra.end()));
    else if (k < old_end)
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(k), v.begin() + static_cast<std::ptrdiff_t>(old_end));
}

} // namespace

template <std::size_t From, std::size_t To>
void patch_lists(const ChunkedLists &from, const ChunkedLists &to, Layout &l) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (patch_list(std::get<From + I>(from), std::get<From + I>(to), l.*std::get<From + I>(kChunkedLists)), ...);
    }(std::make_index_sequence<To - From>{});
}

template <std::size_t From, std::size_t To>
void chunk_lists(ChunkedLists &out, const Layout &l, const ChunkedLists *prev,
                 const PiecesDeleted *taken_out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<From + I>(out) =
              chunk_list(l.*std::get<From + I>(kChunkedLists),
                         prev ? &std::get<From + I>(*prev) : nullptr, taken_out)),
         ...);
    }(std::make_index_sequence<To - From>{});
}

template <std::size_t From, std::size_t To>
void unchunk_lists(const ChunkedLists &in, Layout &l) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (unchunk(std::get<From + I>(in), l.*std::get<From + I>(kChunkedLists)), ...);
    }(std::make_index_sequence<To - From>{});
}

} // namespace cv::edit::detail
