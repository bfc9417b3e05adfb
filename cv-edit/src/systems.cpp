/*
 * Works out which track systems explain a set of part numbers, and from that the system of a
 * single piece. Part numbers are first gathered trimmed and without repeats, then
 * `systems_of_parts` picks systems until no number is left that a system defines. The resulting
 * list serves as the preferred order when a piece records only its number; an added piece names
 * its system itself and is looked up by id. `PieceSystems` gives the same answers as
 * `system_of_piece` from tables filled once, for callers that ask about many edges.
 */
#include "systems.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

#include "cv/base/text.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/systems_used.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

namespace {

// Whether `part_no` is defined in the system's own file, not inherited.
bool defines(const tracklib::Library &lib, const tracklib::SystemFile &sys, std::string_view part_no) {
    auto p = lib.find_part(sys.system, part_no);
    // The lookup by system name also finds inherited parts, so the id of the file the part comes
    // from decides.
    return p && p->system && p->system->id == sys.id;
}

} // namespace

// Gives the first entry in the order of the system's own file whose definition is flex track. No
// value when the library lacks the system or none of its entries is flex.
std::optional<SystemFlex> system_flex(const tracklib::Library &lib, std::string_view system) {
    if (const tracklib::SystemFile *file = lib.system(system))
        for (const tracklib::PartEntry &p : file->parts)
            if (auto r = lib.find_part(system, p.part_no); r && r->def && r->def->kind == tracklib::PartKind::Flex)
                return SystemFlex{p.part_no, r->def->max_len_mm};
    return std::nullopt;
}

// Systems named in the settings are taken as they stand, and the part numbers are then not looked
// at.
std::vector<std::string> systems_used(const Layout &l, const tracklib::Library &lib) {
    if (!l.settings.systems.empty())
        return l.settings.systems;
    // Taken after every edit of a plan with terrain, and once more for the
    // editor's palette: the edges of one piece, and pieces laid in a row,
    // mostly repeat the number before them. A plan of tens of thousands of
    // edges uses a few dozen numbers: the others are hashed into the numbers
    // seen, and only one not seen before is trimmed and put in the set.
    std::set<std::string, std::less<>> part_numbers;
    // Views into the layout's own strings, which stay put while this runs; nothing is copied for a
    // repeated number.
    std::unordered_set<std::string_view> seen;
    std::string_view last;
    bool any = false;
    auto note = [&](std::string_view part_no) {
        if (any && part_no == last)
            return;
        last = part_no;
        any = true;
        if (seen.insert(part_no).second)
            note_part_number(part_numbers, part_no);
    };
    for (const Edge &e : l.edges)
        note(e.source.part_no);
    AddedSystemsOrder added;
    for (const AddedPiece &a : l.plan_edits.added) {
        note(a.part_no);
        added.note(a.system);
    }
    return systems_of_parts(lib, std::move(part_numbers), std::move(added).take());
}

// The same reckoning for part numbers the caller has gathered; no settings are consulted here, so
// a caller who wants them to win must check them first.
std::vector<std::string> systems_of_part_numbers(const tracklib::Library &lib,
                                                 std::span<const std::string_view> part_numbers,
                                                 const std::vector<std::string> &added_systems) {
    std::set<std::string, std::less<>> noted;
    for (std::string_view p : part_numbers)
        note_part_number(noted, p);
    return systems_of_parts(lib, std::move(noted), added_systems);
}

void note_part_number(std::set<std::string, std::less<>> &part_numbers, std::string_view part_no) {
    std::string_view t = trim_ascii(part_no);
    // Looked up as a view first, so that a string is made only for a number not yet in the set.
    if (!t.empty() && t != kFlexPartNo && !part_numbers.contains(t))
        part_numbers.emplace(t);
}

// Each round takes the system that itself defines the most numbers still unexplained, and strikes
// those out. With numbers 1, 2, 3, 4, a system A defining 1 and 2 and a system B defining 2, 3 and
// 4, the first round takes B (3 against 2), the second takes A for the 1 left over, and the result
// is B, A.
std::vector<std::string> systems_of_parts(const tracklib::Library &lib,
                                          std::set<std::string, std::less<>> unexplained,
                                          const std::vector<std::string> &added_systems) {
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
            // With `>=` the later system in the library's order wins a tie.
            if (n > 0 && n >= best_count) {
                best = i;
                best_count = n;
            }
        }
        // The numbers left are defined by no system. Without this stop the loop would go on for
        // ever, as nothing more would be struck out.
        if (best_count == 0)
            break;
        chosen[best] = true;
        const tracklib::SystemFile &sys = lib.systems()[best];
        out.push_back(sys.system);
        std::erase_if(unexplained, [&](std::string_view p) { return defines(lib, sys, p); });
    }
    // A system named by an added piece counts as used even when no part number led to it; these
    // come last, in the order given.
    for (const std::string &system : added_systems)
        if (std::find(out.begin(), out.end(), system) == out.end())
            out.push_back(system);
    return out;
}

namespace {

// Inherited parts count here, unlike in `defines`: the first preferred system that has the part
// wins, then the first in the library's order. "?" stands for a part in no system.
std::string system_of_part(const tracklib::Library &lib, const std::string &part_no,
                           const std::vector<std::string> &preferred) {
    for (const std::string &name : preferred)
        if (lib.find_part(name, part_no))
            return name;
    for (const tracklib::SystemFile &s : lib.systems())
        if (lib.find_part(s.system, part_no))
            return s.system;
    return "?";
}

} // namespace

std::string system_of_piece(const tracklib::Library &lib, const Layout &l, const Edge &e,
                            const std::vector<std::string> &preferred) {
    // The index of an added piece carries its number above the base: base + 7 belongs to the entry
    // "p7". The first entry with that id counts, and without one the part number decides.
    if (e.source.index >= kAddedPieceIndexBase) {
        std::string id = "p" + std::to_string(e.source.index - kAddedPieceIndexBase);
        for (const AddedPiece &a : l.plan_edits.added)
            if (a.id == id)
                return a.system;
    }
    return system_of_part(lib, e.source.part_no, preferred);
}

PieceSystems::PieceSystems(const tracklib::Library &lib, const Layout &l)
    : PieceSystems(lib, l, systems_used(l, lib)) {}

PieceSystems::PieceSystems(const tracklib::Library &lib, const Layout &l, std::vector<std::string> preferred)
    : lib_(lib), preferred_(std::move(preferred)) {
    // The first entry of an id stays, as in `system_of_piece`. `try_emplace` stands left of `&&`
    // so that it still runs for the entries after a repeated id.
    for (const AddedPiece &a : l.plan_edits.added)
        added_once_ = added_.try_emplace(a.id, a.system).second && added_once_;
}

// Checks everything before it changes anything, so that a false return leaves the table as it was.
bool PieceSystems::renew_added(std::span<const std::string_view> went,
                               std::span<const std::pair<std::string_view, std::string_view>> came) {
    if (!added_once_)
        return false;
    std::unordered_set<std::string_view> gone(went.begin(), went.end()), coming;
    if (gone.size() != went.size())
        return false;
    for (std::string_view id : went)
        if (!added_.contains(std::string(id)))
            return false;
    // An id that comes may be in the table only if it also goes: replacing "p3" passes, while
    // bringing "p4" when "p4" stays is refused.
    for (const auto &[id, system] : came)
        if (!coming.insert(id).second || (!gone.contains(id) && added_.contains(std::string(id))))
            return false;
    // The old entries must go first, as `emplace` would leave the old system of a replaced piece
    // in place. `of_part_` can stay, for it depends only on the library and the preferred systems.
    for (std::string_view id : went)
        added_.erase(std::string(id));
    for (const auto &[id, system] : came)
        added_.emplace(id, system);
    return true;
}

std::string PieceSystems::of(const Edge &e) const {
    if (e.source.index >= kAddedPieceIndexBase) {
        auto it = added_.find("p" + std::to_string(e.source.index - kAddedPieceIndexBase));
        if (it != added_.end())
            return it->second;
    }
    // An empty entry is made on the first question about a number and filled at once; "?" is
    // remembered as well, so an unknown number is searched for once.
    auto [it, first] = of_part_.try_emplace(e.source.part_no);
    if (first)
        it->second = system_of_part(lib_, e.source.part_no, preferred_);
    return it->second;
}

} // namespace cv::edit
