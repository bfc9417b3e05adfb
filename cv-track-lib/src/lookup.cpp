// Lookups in a built library. None of them reports an error: unknown names,
// missing `based_on` targets and failed links give none or a default.

#include "cv/tracklib/library.hpp"

#include "cv/base/text.hpp"

#include <algorithm>


namespace cv::tracklib {

std::string trim_key(std::string_view s) { return std::string(trim_unicode(s)); }

// Ids are compared exactly, and the first system wins if an id occurs twice. The `based_on` walks
// below use this to take each step.
const SystemFile *Library::first_with_id(std::string_view id) const {
    for (const SystemFile &s : systems_)
        if (s.id == id)
            return &s;
    return nullptr;
}

const SystemFile *Library::first_named(std::string_view name) const {
    for (const SystemFile &s : systems_)
        if (s.system == name)
            return &s;
    return nullptr;
}

// `trimmed_names_` runs parallel to `systems_`, so a position in one is used in the other. The
// caller passes a name that is already trimmed.
const SystemFile *Library::first_named_trimmed(std::string_view trimmed) const {
    for (std::size_t i = 0; i < trimmed_names_.size() && i < systems_.size(); ++i)
        if (trimmed_names_[i] == trimmed)
            return &systems_[i];
    return nullptr;
}

// The index maps a part number to its position in the system's `parts`. Both positions are checked
// against the real sizes, so an index that does not match gives none instead of reading past the
// end.
const PartEntry *Library::find_system_part(std::size_t pos, std::string_view part_no) const {
    if (pos >= part_index_.size() || pos >= systems_.size())
        return nullptr;
    const auto &index = part_index_[pos];
    auto it = index.find(part_no);
    if (it == index.end() || it->second >= systems_[pos].parts.size())
        return nullptr;
    return &systems_[pos].parts[it->second];
}

// With a system name, the nearest holder along `based_on` wins: if X is based on Y and both have
// part 5, X's entry is returned. A missing or blank name searches all systems instead and gives a
// result only when exactly one holds the number.
std::optional<ResolvedPart> Library::find_part(std::optional<std::string_view> system,
                                               std::string_view part_no) const {
    const std::string_view key = trim_unicode(part_no);
    const SystemFile *holder = nullptr;
    const PartEntry *entry = nullptr;
    std::string_view name = system ? trim_unicode(*system) : std::string_view();
    if (!name.empty()) {
        const SystemFile *s = first_named_trimmed(name);
        // The step limit ends the walk even if `based_on` links form a circle.
        for (std::size_t n = 0; s && n < kMaxChain; ++n) {
            if ((entry = find_system_part(position_of(s), key))) {
                holder = s;
                break;
            }
            s = s->based_on ? first_with_id(*s->based_on) : nullptr;
        }
    } else {
        for (std::size_t i = 0; i < systems_.size(); ++i) {
            const PartEntry *e = find_system_part(i, key);
            if (!e)
                continue;
            if (holder) // a number without a system must be unique
                return std::nullopt;
            holder = &systems_[i];
            entry = e;
        }
    }
    if (!holder)
        return std::nullopt;
    // Resolved from the system that holds the entry, which may be a base of the one asked for.
    auto r = resolve_same_as(*holder, *entry);
    if (!r.ok())
        return std::nullopt;
    return *r;
}

const SystemFile *Library::system(std::string_view name) const { return first_named(name); }

// The importer's own code list goes first; only a code no system lists is tried as a system name.
// `code` is trimmed, but the stored codes and names are compared as they stand.
const SystemFile *Library::system_known_as(std::string_view importer, std::string_view code) const {
    const std::string_view c = trim_unicode(code);
    for (const SystemFile &s : systems_) {
        auto it = s.known_as.find(std::string(importer));
        if (it != s.known_as.end() && std::find(it->second.begin(), it->second.end(), c) != it->second.end())
            return &s;
    }
    return first_named(c);
}

// The nearest height along the `based_on` chain counts. An unknown name, or a chain without any
// height, gives 11.0.
double Library::height_mm(std::string_view name) const {
    // Trimmed like `find_part`, so that a name read with stray blanks
    // measures the same system it finds parts in.
    const std::string_view n = trim_unicode(name);
    const SystemFile *s = first_named_trimmed(n);
    for (std::size_t i = 0; s && i < kMaxChain; ++i) {
        if (s->height_mm)
            return *s->height_mm;
        s = s->based_on ? first_with_id(*s->based_on) : nullptr;
    }
    return 11.0;
}

// Walks like `height_mm`, but has no default, so the caller can tell that no spacing is known.
std::optional<double> Library::track_spacing_mm(std::string_view name) const {
    const SystemFile *s = first_named_trimmed(trim_unicode(name));
    for (std::size_t i = 0; s && i < kMaxChain; ++i) {
        if (s->track_spacing_mm)
            return s->track_spacing_mm;
        s = s->based_on ? first_with_id(*s->based_on) : nullptr;
    }
    return std::nullopt;
}

// The most specific value wins: the part's own play, then that of the nearest system on the chain
// from `name`, then a default `JointPlay`. The chain starts at the named system even if the part
// was found in one of its bases.
JointPlay Library::joint_play(std::string_view name, std::string_view part_no) const {
    if (auto r = find_part(name, part_no); r && r->entry->joint_play)
        return *r->entry->joint_play;
    const std::string_view n = trim_unicode(name);
    const SystemFile *s = first_named_trimmed(n);
    for (std::size_t i = 0; s && i < kMaxChain; ++i) {
        if (s->joint_play)
            return *s->joint_play;
        s = s->based_on ? first_with_id(*s->based_on) : nullptr;
    }
    return JointPlay{};
}

} // namespace cv::tracklib
