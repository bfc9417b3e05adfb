#include "app/terrain/picture_change.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "app/terrain/plan_caches.hpp"

namespace cv::gui {

void PlanBox::add(Vec2 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
}

void PlanBox::add(const PlanBox &b) {
    if (b.empty())
        return;
    add(b.min);
    add(b.max);
}

void PictureChange::add(const PictureChange &c) {
    plan.add(c.plan);
    if (c.pixels[0] >= c.pixels[2] || c.pixels[1] >= c.pixels[3])
        return;
    if (pixels[0] >= pixels[2] || pixels[1] >= pixels[3]) {
        pixels = c.pixels;
        return;
    }
    pixels = {std::min(pixels[0], c.pixels[0]), std::min(pixels[1], c.pixels[1]), std::max(pixels[2], c.pixels[2]),
              std::max(pixels[3], c.pixels[3])};
}

namespace {

using Segment = std::array<Vec2, 2>;

void add_segment(PlanBox &box, const Segment &s) {
    box.add(s[0]);
    box.add(s[1]);
}

struct SegmentKey {
    std::uint64_t w[4];
    bool operator==(const SegmentKey &) const = default;
};
SegmentKey key_of(const Segment &s) {
    return {std::bit_cast<std::uint64_t>(s[0].x), std::bit_cast<std::uint64_t>(s[0].y),
            std::bit_cast<std::uint64_t>(s[1].x), std::bit_cast<std::uint64_t>(s[1].y)};
}
struct SegmentHash {
    std::size_t operator()(const SegmentKey &k) const {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (std::uint64_t w : k.w)
            h = (h ^ w) * 0xff51afd7ed558ccdull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The segments of one level that differ between `a` and `b` boxed. Those
// left out of the box are the same segments in the same order in both, so
// a painting of `b` lays the same strokes for them as one of `a`, in the
// same order among themselves; whatever else it lays lies in the box.
void changed_segments(const std::vector<Segment> &a, const std::vector<Segment> &b, PlanBox &box) {
    std::size_t head = 0;
    const std::size_t n = std::min(a.size(), b.size());
    while (head < n && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < n - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const std::size_t a_end = a.size() - tail, b_end = b.size() - tail;
    if (head == a_end && head == b_end)
        return;
    // Between the two: each of `b`'s matched to the first unused equal one
    // of `a`'s after the last matched, so the matched keep their order.
    std::unordered_map<SegmentKey, std::vector<std::size_t>, SegmentHash> at;
    for (std::size_t i = head; i < a_end; ++i)
        at[key_of(a[i])].push_back(i);
    std::unordered_map<SegmentKey, std::size_t, SegmentHash> next; // per key, the next of `at` to try
    std::vector<std::uint8_t> matched(a_end - head, 0);
    std::size_t last = head;
    bool any = false;
    for (std::size_t j = head; j < b_end; ++j) {
        const SegmentKey k = key_of(b[j]);
        const auto it = at.find(k);
        bool found = false;
        if (it != at.end()) {
            std::size_t &from = next[k];
            while (from < it->second.size() && (any && it->second[from] <= last))
                ++from;
            if (from < it->second.size()) {
                last = it->second[from++];
                any = true;
                matched[last - head] = 1;
                found = true;
            }
        }
        if (!found)
            add_segment(box, b[j]);
    }
    for (std::size_t i = head; i < a_end; ++i)
        if (!matched[i - head])
            add_segment(box, a[i]);
}

} // namespace

std::optional<PictureChange> picture_change(const GroundPicture &before, const GroundPicture &now) {
    if (before.dark != now.dark || before.width != now.width || before.height != now.height ||
        !(before.min == now.min) || !(before.max == now.max) || before.width <= 0 || before.height <= 0)
        return std::nullopt;
    const auto w = static_cast<std::size_t>(now.width), h = static_cast<std::size_t>(now.height);
    if (before.rgba.size() != w * h * 4 || now.rgba.size() != w * h * 4)
        return std::nullopt;
    PictureChange c;
    // The changed pixels, row by row: a row the same throughout is one compare.
    int x0 = now.width, y0 = now.height, x1 = 0, y1 = 0;
    const std::size_t row = w * 4;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t *p = before.rgba.data() + y * row, *q = now.rgba.data() + y * row;
        if (std::memcmp(p, q, row) == 0)
            continue;
        std::size_t first = 0, last = w;
        while (std::memcmp(p + first * 4, q + first * 4, 4) == 0)
            ++first;
        while (std::memcmp(p + (last - 1) * 4, q + (last - 1) * 4, 4) == 0)
            --last;
        x0 = std::min(x0, static_cast<int>(first));
        x1 = std::max(x1, static_cast<int>(last));
        y0 = std::min(y0, static_cast<int>(y));
        y1 = static_cast<int>(y) + 1;
    }
    const double area = static_cast<double>(w) * static_cast<double>(h);
    if (x0 < x1) {
        if (static_cast<double>(x1 - x0) * (y1 - y0) > area / 4)
            return std::nullopt;
        c.pixels = {x0, y0, x1, y1};
        // Each texel spans (max - min) / size of the plan; the filter blends
        // the one beside it in.
        const double tx = (now.max.x - now.min.x) / static_cast<double>(w);
        const double ty = (now.max.y - now.min.y) / static_cast<double>(h);
        c.plan.add(Vec2{now.min.x + (x0 - 1) * tx, now.min.y + (y0 - 1) * ty});
        c.plan.add(Vec2{now.min.x + (x1 + 1) * tx, now.min.y + (y1 + 1) * ty});
    }
    // The iso-lines, level by level; a level that only one of them has is
    // changed throughout.
    std::size_t i = 0, j = 0;
    while (i < before.iso.size() || j < now.iso.size()) {
        if (j == now.iso.size() || (i < before.iso.size() && before.iso[i].height < now.iso[j].height)) {
            for (const Segment &s : before.iso[i].segments)
                add_segment(c.plan, s);
            ++i;
        } else if (i == before.iso.size() || now.iso[j].height < before.iso[i].height) {
            for (const Segment &s : now.iso[j].segments)
                add_segment(c.plan, s);
            ++j;
        } else {
            if (before.iso[i].segments != now.iso[j].segments)
                changed_segments(before.iso[i].segments, now.iso[j].segments, c.plan);
            ++i;
            ++j;
        }
    }
    if (!c.plan.empty() && (c.plan.max.x - c.plan.min.x) * (c.plan.max.y - c.plan.min.y) >
                               (now.max.x - now.min.x) * (now.max.y - now.min.y) / 4)
        return std::nullopt;
    return c;
}

void PictureChanges::note(std::size_t build, const GroundPicture *before, const GroundPicture &now) {
    std::optional<PictureChange> c;
    if (before)
        c = picture_change(*before, now);
    if (changes_.size() >= kKept)
        changes_.erase(changes_.begin());
    changes_.emplace_back(build, std::move(c));
}

std::optional<PictureChange> PictureChanges::between(std::size_t from, std::size_t to) const {
    if (from > to)
        return std::nullopt;
    PictureChange joined;
    for (std::size_t b = from + 1; b <= to; ++b) {
        const auto it = std::find_if(changes_.begin(), changes_.end(), [b](const auto &e) { return e.first == b; });
        if (it == changes_.end() || !it->second)
            return std::nullopt;
        joined.add(*it->second);
    }
    return joined;
}

} // namespace cv::gui
