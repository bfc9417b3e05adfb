/*
 * Turns a layout's sections and blocks into what is shown of them: names with addresses, a
 * stopping distance, lengths and the places of marks. The two caches keep results derived from the
 * whole layout and derive them again when the caller's revision differs from the one kept, for
 * anchors also when the drawn plan's serial does. A changed layout must therefore come with a new
 * revision. Both hand out references to their own storage, which the next renewal overwrites.
 */
#include "app/inspector/blocks_logic.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/edit/blocks.hpp"

namespace cv::gui::blocks {

std::string section_text(const Layout &l, std::string_view section) {
    const Section *s = section_by_id(l, section);
    if (s && s->address)
        return fmt::format("{} ({})", section, *s->address);
    return fmt::format("{} (no address)", section);
}

std::string sections_text(const Layout &l, const std::vector<std::string> &sections) {
    std::string out;
    for (const std::string &id : sections)
        out += (out.empty() ? "" : ", ") + section_text(l, id);
    return out;
}

double stop_by_distance(const Layout &l, const Block &block, std::string_view side) {
    const auto figures = edit::blocks::measure(l);
    if (auto it = figures.find(block.id);
        it != figures.end() && it->second.enter_mm.contains(std::string(side)))
        return 0;
    const Approach &ap = side == "A" ? block.side_a : block.side_b;
    double total = 0;
    for (const auto *list : {&ap.enter, &ap.in})
        for (const std::string &id : *list)
            if (const Section *s = section_by_id(l, id))
                for (const Interval &iv : s->intervals)
                    total += std::abs(iv.to_mm - iv.from_mm);
    // The two terms meet at a total of 100 mm: 420 gives 370, while 80 gives 40 instead of 30, so
    // a short side does not end below zero.
    return std::max(total - 50, total / 2);
}

const std::map<std::string, double> &LengthCache::lengths(const Layout &l, std::uint64_t revision) {
    // The kept revision starts out empty, which differs from every number, so the first call
    // measures even at revision 0.
    if (revision_ != revision) {
        lengths_.clear();
        for (const auto &[id, m] : edit::blocks::measure(l))
            lengths_[id] = m.length_mm;
        revision_ = revision;
        ++measured_;
    }
    return lengths_;
}

std::optional<PlacedAnchor> placed_anchor(const Layout &l, const LayoutIds &ids,
                                          const DrawnPlan &drawn, std::string_view section) {
    const Section *s = ids.section(l, section);
    if (!s || s->intervals.empty())
        return std::nullopt;
    const Interval *longest = &s->intervals.front();
    for (const Interval &iv : s->intervals)
        if (std::abs(iv.to_mm - iv.from_mm) >= std::abs(longest->to_mm - longest->from_mm))
            longest = &iv;
    const std::optional<std::size_t> index = ids.edge_index(l, longest->edge);
    if (!index || *index >= drawn.paths.size())
        return std::nullopt;
    const PiecePath &path = drawn.paths[*index];
    const double m = (longest->from_mm + longest->to_mm) / 2;
    const double total = path.total;
    const double a = std::max(m - 1, 0.0);
    // A comparison with a NaN total is false and would pick that NaN as the end; the second test
    // keeps m + 1 then.
    const double b = (m + 1 < total || std::isnan(total)) ? m + 1 : total;
    const Vec2 pa = path.point_at(a), pb = path.point_at(b);
    const Vec2 d{pb.x - pa.x, pb.y - pa.y};
    // Where both probe points coincide the floor avoids a division by zero, and the direction
    // comes out as (0, 0).
    const double len = std::max(std::hypot(d.x, d.y), 1e-9);
    return PlacedAnchor{*index, path.point_at(m), Vec2{d.x / len, d.y / len}};
}

const std::vector<BlockAnchors> &AnchorCache::anchors(const Layout &l, const LayoutIds &ids,
                                                      const DrawnPlan &drawn,
                                                      std::uint64_t revision) {
    const std::pair key{revision, drawn.serial};
    // The count is compared too, so a list of another length is placed again even under the same
    // key.
    if (key_ == key && anchors_.size() == l.blocks.size())
        return anchors_;
    anchors_.clear();
    anchors_.reserve(l.blocks.size());
    for (const Block &b : l.blocks) {
        BlockAnchors &a = anchors_.emplace_back();
        // The empty entry stays in the list, so that entry i keeps belonging to block i.
        if (b.sections.empty())
            continue;
        a.middle = placed_anchor(l, ids, drawn, b.sections[b.sections.size() / 2]);
        a.first = placed_anchor(l, ids, drawn, b.sections.front());
        a.last = placed_anchor(l, ids, drawn, b.sections.back());
    }
    key_ = key;
    ++placed_;
    return anchors_;
}

std::optional<Rename> rename_of(std::string_view id, std::string_view typed) {
    const std::string_view trimmed = trim_unicode(typed);
    if (trimmed == id)
        return std::nullopt;
    return Rename{edit::RenameBlock{.id = std::string(id), .name = std::string(trimmed)},
                  std::string(trimmed)};
}

} // namespace cv::gui::blocks
