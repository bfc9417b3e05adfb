// Making a list of system files into a library: the checks, composed parts
// and `same_as` links.

#include "cv/tracklib/library.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv/tracklib/params.hpp"
#include "cv/tracklib/part_check.hpp"

namespace cv::tracklib {

namespace {

std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast keeps bytes of 0x80 and up out of this branch; where char is signed they
            // would compare below 0x20, and UTF-8 text would be torn apart.
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

// Resolves the parameters against an empty set of given values, then fills in the template. The
// template must be present, since it is dereferenced unchecked; resolve() tests for it first.
Result<PartDef> expand_defaults(const PartEntry &e) {
    CV_ASSIGN_OR_RETURN(ParamValues values, params::resolve_values(e.params, ParamValues{}));
    return params::expand_template(*e.template_value, values);
}

// A file that lacks the key counts as not having the code.
bool has_code(const SystemFile &f, const std::string &key, const std::string &code) {
    auto it = f.known_as.find(key);
    if (it == f.known_as.end())
        return false;
    return std::find(it->second.begin(), it->second.end(), code) != it->second.end();
}

} // namespace

std::string LibraryError::text() const { return fmt::format("{}: {}", file, msg); }

std::string LibraryError::diagnostic() const {
    // Doubled braces print as single ones, giving Invalid { file: "a", msg: "b" }.
    return fmt::format("Invalid {{ file: {}, msg: {} }}", escaped(file), escaped(msg));
}

std::size_t Library::part_count() const {
    std::size_t n = 0;
    for (const SystemFile &s : systems_)
        n += s.parts.size();
    return n;
}

// The first problem found ends the work and is reported with the id of the file it lies in; no
// partly built library is returned.
Result<Library, LibraryError> Library::resolve(std::vector<SystemFile> files) {
    auto refuse = [&](const std::string &file, std::string msg) {
        return LibraryError{file, std::move(msg)};
    };

    for (SystemFile &f : files)
        for (PartEntry &e : f.parts) {
            // The expanded template is stored as the entry's def, so from here on it is treated
            // like one written out: it counts in the same_as/def test and goes through check_part.
            if (!e.template_value)
                continue;
            auto def = expand_defaults(e);
            if (!def.ok())
                return refuse(f.id, fmt::format("{}: {}", e.part_no, def.error()));
            e.def = std::move(*def);
        }

    Library lib;
    lib.systems_ = std::move(files);
    // Refers to the library's own list, so definitions written through lib.systems_ further down
    // are seen through it as well.
    const auto &fs = lib.systems_;
    lib.part_index_.resize(fs.size());
    for (const SystemFile &f : fs)
        lib.trimmed_names_.push_back(trim_key(f.system));
    for (std::size_t i = 0; i < fs.size(); ++i) {
        const SystemFile &f = fs[i];
        if (f.format_version != 1)
            return refuse(f.id, fmt::format("format_version {} (expected 1)", f.format_version));
        for (std::size_t j = 0; j < fs.size(); ++j)
            if (j != i && fs[j].id == f.id)
                return refuse(f.id, "duplicate file id");
        // Comparing with earlier files only tests each pair once, and the clash is reported
        // against the later file. The same code under a different key is no clash.
        for (const auto &[key, codes] : f.known_as)
            for (const std::string &code : codes)
                for (std::size_t j = 0; j < i; ++j)
                    if (has_code(fs[j], key, code))
                        return refuse(f.id, fmt::format("{} name {} is also {}'s", key, code, fs[j].id));
        // The whole list is already in the library, so a file may be based on one that stands
        // after it.
        if (f.based_on && !lib.first_with_id(*f.based_on))
            return refuse(f.id, fmt::format("based_on {} is not a library file", *f.based_on));
        auto &index = lib.part_index_[i];
        for (std::size_t e = 0; e < f.parts.size(); ++e) {
            const PartEntry &entry = f.parts[e];
            // Numbers and aliases share one index per file. emplace yields false when the key is
            // taken, so an alias that repeats its own entry's number is refused too.
            if (!index.emplace(entry.part_no, e).second)
                return refuse(f.id, fmt::format("part number {} listed twice", entry.part_no));
            for (const std::string &alias : entry.aliases)
                if (!index.emplace(alias, e).second)
                    return refuse(f.id, fmt::format("part number {} listed twice", alias));
            // Equal answers mean that both are set or neither is.
            if (entry.same_as.has_value() == entry.def.has_value())
                return refuse(f.id,
                              fmt::format("{}: needs exactly one of same_as and def", entry.part_no));
            if (entry.def)
                if (auto p = check_part(*entry.def))
                    return refuse(f.id, fmt::format("{}: {}", entry.part_no, *p));
        }
    }

    // Composed parts: every lookup sees the definitions as loaded, so the
    // new definitions are put in only once all are built.
    struct Pending {
        // Positions in systems_ and in that file's parts, telling where the new definition goes.
        std::size_t file, entry;
        PartDef def;
    };
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < fs.size(); ++i) {
        const SystemFile &f = fs[i];
        for (std::size_t e = 0; e < f.parts.size(); ++e) {
            const PartEntry &entry = f.parts[e];
            if (!entry.def || entry.def->compose.empty())
                continue;
            auto part_fail = [&](std::string p) {
                return refuse(f.id, fmt::format("{}: {}", entry.part_no, p));
            };
            // Points into the definitions held by systems_. The pointers stay good because no
            // definition is replaced until this loop has ended.
            std::vector<std::pair<const SubPart *, const PartDef *>> pairs;
            for (const SubPart &sp : entry.def->compose) {
                if (sp.part.has_value() == sp.def.has_value())
                    return part_fail(
                        fmt::format("sub-part {}: needs exactly one of part and def", sp.name));
                if (sp.def) {
                    pairs.emplace_back(&sp, &*sp.def);
                    continue;
                }
                const std::string &ref = *sp.part;
                std::optional<ResolvedPart> found;
                // "maerklin-h0-c:24922" is split at its first colon into file id and part number;
                // a reference without a colon is looked up in the system of the composing file. An
                // unknown file id leaves found empty and ends in the same message as an unknown
                // part.
                if (auto colon = ref.find(':'); colon != std::string::npos) {
                    if (const SystemFile *target = lib.first_with_id(ref.substr(0, colon)))
                        found = lib.find_part(target->system, std::string_view(ref).substr(colon + 1));
                } else {
                    found = lib.find_part(f.system, ref);
                }
                if (!found)
                    return part_fail(fmt::format("sub-part {}: no part {}", sp.name, ref));
                pairs.emplace_back(&sp, found->def);
            }
            auto composed = compose_part(entry.def->kind, pairs);
            if (!composed.ok())
                return part_fail(std::move(composed).error());
            // compose_part is given only the kind and the sub-parts, so the extent has to be
            // carried over from the definition being replaced.
            composed->extent = entry.def->extent;
            pending.push_back(Pending{i, e, std::move(*composed)});
        }
    }
    for (Pending &p : pending)
        lib.systems_[p.file].parts[p.entry].def = std::move(p.def);

    // The results are thrown away: following every link once makes a broken or endless one refuse
    // the whole library here.
    for (const SystemFile &f : fs)
        for (const PartEntry &entry : f.parts) {
            auto r = lib.resolve_same_as(f, entry);
            if (!r.ok())
                return refuse(f.id, fmt::format("{}: {}", entry.part_no, r.error()));
        }
    return lib;
}

// In the result the first two pointers stay with the entry that was asked for, while the last two
// give the file and definition where the chain ended. All of them point into the library.
Result<ResolvedPart> Library::resolve_same_as(const SystemFile &system, const PartEntry &entry) const {
    if (entry.def)
        return ResolvedPart{&system, &entry, &system, &*entry.def};
    const PartEntry *cur = &entry;
    for (int hops = 1;; ++hops) {
        // file_id and part below are views into this string, so it has to live through the whole
        // round. An entry without a link yields "" and fails for want of a colon.
        const std::string t = cur->same_as.value_or("");
        auto colon = t.find(':');
        if (colon == std::string::npos)
            return fail(fmt::format("same_as {} is not <file>:<part>", t));
        std::string_view file_id = std::string_view(t).substr(0, colon);
        std::string_view part = std::string_view(t).substr(colon + 1);
        const SystemFile *target = first_with_id(file_id);
        if (!target)
            return fail(fmt::format("same_as {}: no file {}", t, file_id));
        const PartEntry *found = find_system_part(position_of(target), part);
        if (!found)
            return fail(fmt::format("same_as {}: no part {}", t, part));
        // Stands before the test for a definition, so at most seven links are followed: a
        // definition reached by the eighth is refused as well. A loop ends here too.
        if (hops == 8)
            return fail("same_as chain too long (loop?)");
        if (found->def)
            return ResolvedPart{&system, &entry, target, &*found->def};
        cur = found;
    }
}

} // namespace cv::tracklib
