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
    return std::max(total - 50, total / 2);
}

const std::map<std::string, double> &LengthCache::lengths(const Layout &l, std::uint64_t revision) {
    if (revision_ != revision) {
        lengths_.clear();
        for (const auto &[id, m] : edit::blocks::measure(l))
            lengths_[id] = m.length_mm;
        revision_ = revision;
        ++measured_;
    }
    return lengths_;
}

std::optional<Rename> rename_of(std::string_view id, std::string_view typed) {
    const std::string_view trimmed = trim_unicode(typed);
    if (trimmed == id)
        return std::nullopt;
    return Rename{edit::RenameBlock{.id = std::string(id), .name = std::string(trimmed)},
                  std::string(trimmed)};
}

} // namespace cv::gui::blocks
