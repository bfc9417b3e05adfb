#pragma once
// Which trains cover which edges and fouling areas, so that the trains a
// cover may clash with are found without testing every pair of trains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

// One list of trains per key (an edge index, or the number of edges plus a
// fouling area's index), threaded through `CoverScratch`. It is kept from
// tick to tick and holds exactly the keys of the covers it was given: a
// train that moves on within the same edges and areas changes nothing in
// it, so a steady tick barely touches it and allocates nothing once the
// scratch has grown.
class CoverIndex {
  public:
    CoverIndex(CoverScratch &scratch, std::size_t edges, std::size_t areas)
        : s_(scratch), edges_(edges), keys_(edges + areas) {}

    // Holds the keys of `trains` covers, train i's at entry i of `covers`.
    bool holds(std::size_t trains) const { return s_.built && s_.trains == trains; }

    // Forgets everything and takes the covers.
    void rebuild(std::span<const TrainCover> covers) {
        for (std::uint32_t k : s_.shared)
            s_.shared_at[k] = kEnd;
        s_.shared.clear();
        for (std::uint32_t k : s_.key)
            if (k < s_.head.size()) {
                s_.head[k] = kEnd;
                s_.solo[k] = kEnd;
            }
        if (s_.head.size() < keys_) {
            s_.head.resize(keys_, kEnd);
            s_.solo.resize(keys_, kEnd);
            s_.shared_at.resize(keys_, kEnd);
        }
        s_.next.clear();
        s_.train.clear();
        s_.key.clear();
        s_.sharing_of.assign(covers.size(), 0);
        s_.free = kEnd;
        for (std::size_t i = 0; i < covers.size(); ++i)
            add(i, covers[i]);
        s_.trains = covers.size();
        s_.built = true;
    }

    // Train i's cover becomes `after` from `before`.
    void replace(std::size_t train, const TrainCover &before, const TrainCover &after) {
        if (same_keys(before, after))
            return;
        replace_keys(train, before, after);
    }
    // The same, knowing the keys differ.
    void replace_keys(std::size_t train, const TrainCover &before, const TrainCover &after) {
        remove(train, before);
        add(train, after);
    }

    // Nothing it holds can be trusted any more (trains were joined).
    void drop() { s_.built = false; }

    // The same edges in the same order and the same areas. Compared in a
    // loop: the lists are a few entries long, shorter than a call of memcmp.
    static bool same_keys(const TrainCover &a, const TrainCover &b) {
        if (a.stretches.size() != b.stretches.size() || a.areas.size() != b.areas.size())
            return false;
        for (std::size_t k = 0; k < a.areas.size(); ++k)
            if (a.areas[k] != b.areas[k])
                return false;
        for (std::size_t k = 0; k < a.stretches.size(); ++k)
            if (a.stretches[k].edge != b.stretches[k].edge)
                return false;
        return true;
    }

    // `candidates` for a cover with the same keys as the one the index holds
    // for `self`. Only keys of two trains or more can give any, and most
    // ticks there are none or few of them: then those are walked rather
    // than every key of the cover.
    // A train that shares no key, as most do, is answered without a call.
    void candidates_held(const TrainCover &c, std::size_t self,
                         std::vector<std::size_t> &out) const {
        if (s_.sharing_of[self] == 0)
            out.clear();
        else
            candidates_sharing(c, self, out);
    }
    // The trains other than `self` that share an edge or an area with `c`,
    // ascending, once each, into `out` (its memory reused). Most trains
    // share nothing, so the list is mostly empty.
    void candidates(const TrainCover &c, std::size_t self, std::vector<std::size_t> &out) const {
        out.clear();
        // Most keys hold one train, most often `self`: read from `solo`.
        auto walk = [&](std::size_t key) {
            if (key >= s_.solo.size())
                return;
            const std::uint32_t one = s_.solo[key];
            if (one == kEnd || one == self)
                return;
            if (one != kMany) {
                out.push_back(one);
                return;
            }
            for (std::uint32_t e = s_.head[key]; e != kEnd; e = s_.next[e])
                if (s_.train[e] != self)
                    out.push_back(s_.train[e]);
        };
        for (const EdgeInterval &st : c.stretches)
            walk(st.edge);
        for (std::size_t a : c.areas)
            walk(edges_ + a);
        if (out.size() > 1) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
    }

    // Every pair of trains, the smaller first, that shares a key, as often
    // as keys they share, into `out`. Trains mostly keep apart: then it is
    // empty at the cost of nothing.
    void sharing(std::vector<std::pair<std::size_t, std::size_t>> &out) const {
        out.clear();
        for (std::uint32_t key : s_.shared)
            for (std::uint32_t e = s_.head[key]; e != kEnd; e = s_.next[e])
                for (std::uint32_t f = s_.next[e]; f != kEnd; f = s_.next[f])
                    if (s_.train[e] != s_.train[f])
                        out.emplace_back(std::min(s_.train[e], s_.train[f]),
                                         std::max(s_.train[e], s_.train[f]));
    }

  private:
    static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
    static constexpr std::uint32_t kMany = 0xFFFFFFFEu; // in `solo`: two trains or more

    // `candidates_held` of a train with an entry in a key of two or more.
    void candidates_sharing(const TrainCover &c, std::size_t self,
                            std::vector<std::size_t> &out) const {
        if (s_.shared.size() > c.stretches.size() + c.areas.size()) {
            candidates(c, self, out);
            return;
        }
        out.clear();
        for (std::uint32_t key : s_.shared) {
            bool mine = false;
            for (std::uint32_t e = s_.head[key]; e != kEnd && !mine; e = s_.next[e])
                mine = s_.train[e] == self;
            if (!mine)
                continue;
            for (std::uint32_t e = s_.head[key]; e != kEnd; e = s_.next[e])
                if (s_.train[e] != self)
                    out.push_back(s_.train[e]);
        }
        if (out.size() > 1) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
    }

    void add(std::size_t train, const TrainCover &c) {
        for (const EdgeInterval &st : c.stretches)
            push(st.edge, train);
        for (std::size_t a : c.areas)
            push(edges_ + a, train);
    }

    // One entry of the train per key of the cover, as `add` made them.
    void remove(std::size_t train, const TrainCover &c) {
        for (const EdgeInterval &st : c.stretches)
            unlink(st.edge, train);
        for (std::size_t a : c.areas)
            unlink(edges_ + a, train);
    }

    void push(std::size_t key, std::size_t train) {
        CV_CHECK(key < s_.head.size(), "cover key outside the index");
        std::uint32_t e = s_.free;
        if (e != kEnd) {
            s_.free = s_.next[e];
        } else {
            e = static_cast<std::uint32_t>(s_.train.size());
            s_.train.push_back(0);
            s_.next.push_back(kEnd);
            s_.key.push_back(0);
        }
        s_.train[e] = static_cast<std::uint32_t>(train);
        s_.key[e] = static_cast<std::uint32_t>(key);
        s_.next[e] = s_.head[key];
        s_.head[key] = e;
        const std::uint32_t before = s_.next[e];
        if (before != kEnd) {
            // The key holds two entries now, or more: the one alone before
            // it shares from now on, and so does this one.
            if (s_.next[before] == kEnd)
                ++s_.sharing_of[s_.train[before]];
            ++s_.sharing_of[train];
        }
        note_solo(key, before == kEnd ? static_cast<std::uint32_t>(train) : kMany);
    }

    void set_solo(std::size_t key) {
        const std::uint32_t first = s_.head[key];
        note_solo(key, first == kEnd              ? kEnd
                       : s_.next[first] == kEnd ? s_.train[first]
                                                : kMany);
    }

    // The key's only train becomes `solo`; `shared` follows.
    void note_solo(std::size_t key, std::uint32_t solo) {
        const bool was = s_.solo[key] == kMany, now = solo == kMany;
        s_.solo[key] = solo;
        if (was == now)
            return;
        if (now) {
            s_.shared_at[key] = static_cast<std::uint32_t>(s_.shared.size());
            s_.shared.push_back(static_cast<std::uint32_t>(key));
            return;
        }
        const std::uint32_t at = s_.shared_at[key], moved = s_.shared.back();
        s_.shared[at] = moved;
        s_.shared_at[moved] = at;
        s_.shared.pop_back();
        s_.shared_at[key] = kEnd;
    }

    void unlink(std::size_t key, std::size_t train) {
        CV_CHECK(key < s_.head.size(), "cover key outside the index");
        for (std::uint32_t *at = &s_.head[key]; *at != kEnd; at = &s_.next[*at]) {
            const std::uint32_t e = *at;
            if (s_.train[e] != train)
                continue;
            *at = s_.next[e];
            s_.next[e] = s_.free;
            s_.free = e;
            const std::uint32_t first = s_.head[key];
            if (first != kEnd) {
                // It shared the key; the one left alone there no longer does.
                --s_.sharing_of[train];
                if (s_.next[first] == kEnd)
                    --s_.sharing_of[s_.train[first]];
            }
            set_solo(key);
            return;
        }
        CV_CHECK(false, "cover index without an entry of its train");
    }

    CoverScratch &s_;
    std::size_t edges_;
    std::size_t keys_;
};

} // namespace cv::sim
