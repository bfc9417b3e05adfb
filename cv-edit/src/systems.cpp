#include "cv/edit/systems.hpp"

#include <algorithm>
#include <set>

#include "cv/base/text.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv {

namespace {

// Whether `part_no` is defined in the system's own file, not inherited.
bool defines(const tracklib::Library &lib, const tracklib::SystemFile &sys, std::string_view part_no) {
    auto p = lib.find_part(sys.system, part_no);
    return p && p->system && p->system->id == sys.id;
}

} // namespace

std::vector<std::string> systems_used(const Layout &l, const tracklib::Library &lib) {
    if (!l.settings.systems.empty())
        return l.settings.systems;
    // Views into the layout's records: the walk runs on every piece placed
    // and allocates nothing for the part numbers it meets again.
    std::set<std::string_view> unexplained;
    std::string_view last; // runs of one part number are common
    auto note = [&](std::string_view part_no) {
        std::string_view t = trim_ascii(part_no);
        if (!t.empty() && t != kFlexPartNo && t != last)
            unexplained.emplace(t);
        last = t;
    };
    for (const Edge &e : l.edges)
        note(e.source.part_no);
    for (const AddedPiece &a : l.plan_edits.added)
        note(a.part_no);

    std::vector<std::string> out;
    std::vector<bool> chosen(lib.systems().size(), false);
    while (!unexplained.empty()) {
        std::size_t best = 0, best_count = 0;
        for (std::size_t i = 0; i < lib.systems().size(); ++i) {
            if (chosen[i])
                continue;
            std::size_t n = 0;
            for (std::string_view p : unexplained)
                n += defines(lib, lib.systems()[i], p) ? 1 : 0;
            if (n > 0 && n >= best_count) {
                best = i;
                best_count = n;
            }
        }
        if (best_count == 0)
            break;
        chosen[best] = true;
        const tracklib::SystemFile &sys = lib.systems()[best];
        out.push_back(sys.system);
        std::erase_if(unexplained, [&](std::string_view p) { return defines(lib, sys, p); });
    }
    for (const AddedPiece &a : l.plan_edits.added)
        if (std::find(out.begin(), out.end(), a.system) == out.end())
            out.push_back(a.system);
    return out;
}

std::string system_of_piece(const tracklib::Library &lib, const Layout &l, const Edge &e,
                            const std::vector<std::string> &preferred) {
    if (e.source.index >= kAddedPieceIndexBase) {
        std::string id = "p" + std::to_string(e.source.index - kAddedPieceIndexBase);
        for (const AddedPiece &a : l.plan_edits.added)
            if (a.id == id)
                return a.system;
    }
    for (const std::string &name : preferred)
        if (lib.find_part(name, e.source.part_no))
            return name;
    for (const tracklib::SystemFile &s : lib.systems())
        if (lib.find_part(s.system, e.source.part_no))
            return s.system;
    return "?";
}

} // namespace cv
