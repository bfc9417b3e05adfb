#pragma once
// The definitions of snapshot_lists.hpp, for the two sources that compile
// its ranges.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // An edit leaves most chunks where they were: the earlier chunk at the
    // next place in order is tried first. Where that one starts with the
    // same key, this is the chunk the edit changed (an equal one elsewhere
    // would start with a repeated id, and missing it costs memory only).
    // Any other chunk is looked up by the key of its first record, in a map
    // made on the first such chunk. Equal content is shared.
    std::unordered_multimap<std::string_view, const Chunk<T> *> earlier;
    bool mapped = false;
    std::size_t next = 0; // the earlier chunk after the one taken last
    ChunkedList<T> out;
    std::size_t start = 0;
    auto same = [&](const Chunk<T> &c, std::size_t end) {
        return c->size() == end - start &&
               std::equal(v.begin() + static_cast<std::ptrdiff_t>(start),
                          v.begin() + static_cast<std::ptrdiff_t>(end), c->begin());
    };
    auto emit = [&](std::size_t end) {
        const Chunk<T> *shared = nullptr;
        const std::string_view key = key_of(v[start]);
        const Chunk<T> *there = prev && next < prev->chunks.size() ? &prev->chunks[next] : nullptr;
        if (there && same(*there, end)) {
            shared = there;
        } else if (there && !key.empty() && key_of((*there)->front()) == key) {
            ++next;
        } else if (prev) {
            if (!mapped) {
                mapped = true;
                earlier.reserve(prev->chunks.size());
                for (const auto &c : prev->chunks)
                    earlier.emplace(key_of(c->front()), &c);
            }
            auto [lo, hi] = earlier.equal_range(key);
            for (auto it = lo; it != hi && !shared; ++it)
                if (same(*it->second, end))
                    shared = it->second;
        }
        if (shared) {
            out.chunks.push_back(*shared);
            next = static_cast<std::size_t>(shared - prev->chunks.data()) + 1;
        } else {
            out.chunks.push_back(std::make_shared<const std::vector<T>>(
                v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(end)));
        }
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

} // namespace

template <std::size_t From, std::size_t To>
void chunk_lists(ChunkedLists &out, const Layout &l, const ChunkedLists *prev) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<From + I>(out) = chunk_list(l.*std::get<From + I>(kChunkedLists),
                                               prev ? &std::get<From + I>(*prev) : nullptr)),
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
