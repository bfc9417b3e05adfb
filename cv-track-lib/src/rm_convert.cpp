// RailModeller libraries converted into system files: the part loop with
// its repairs and notes, then the steps that look across parts and systems.

#include "cv/tracklib/rm_convert.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/part_check.hpp"
#include "cv/tracklib/rm_drawing.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::tracklib::rmlib {

namespace {

struct KnownSystem {
    std::string_view name; // as the library names itself, blanks included
    std::string_view id;
    std::string_view profile;
    std::uint8_t rails;
};
constexpr KnownSystem kKnownSystems[] = {
    {"Maerklin H0 C", "maerklin-h0-c", "maerklin-c", 3},
    {"Maerklin H0 K", "maerklin-h0-k", "maerklin-k", 3},
    {"Maerklin H0 M", "maerklin-h0-m", "maerklin-m", 3},
    {"Trix H0 C", "trix-h0-c", "trix-c", 2},
    {"Tillig H0 Standard Code 100", "tillig-h0-standard", "tillig-code100", 2},
    {"Bemo H0m Standard", "bemo-h0m-standard", "bemo-h0m-standard", 2},
    {"Lionel FasTrack", "lionel-fastrack", "lionel-fastrack", 3},
    {"Peco 00-9 Setrack ", "peco-009-setrack", "peco-009-setrack", 2},
};

// Adapter pieces between two track profiles.
struct TransitionPart {
    std::string_view part_no, from, to;
};
// Looked up by part number alone, whichever library the record came from; convert_part copies the
// two profiles into the definition.
constexpr TransitionPart kTransitionParts[] = {
    {"24922", "maerklin-c", "maerklin-k"}, {"24951", "maerklin-c", "maerklin-m"},
    {"2291", "maerklin-k", "maerklin-m"},  {"62922", "trix-c", "fleischmann-profi"},
    {"62951", "trix-c", "code-83"},
};

// The system file a part shared by several libraries lives in.
struct HomeSystem {
    std::string_view part_no, id;
};
constexpr HomeSystem kHomeSystems[] = {
    {"24922", "maerklin-h0-c"},
    {"24951", "maerklin-h0-c"},
    {"2291", "maerklin-h0-k"},
};

constexpr std::string_view kTrixId = "trix-h0-c";
constexpr std::string_view kMaerklinId = "maerklin-h0-c";
// Swapping 62 for 24 would pair these with 24922 and 24951, which join other profiles according to
// the transition table. base_trix_on_maerklin therefore passes them over without comparing or
// noting anything.
constexpr std::string_view kOwnTrixParts[] = {"62922", "62951"};

struct MirrorWords {
    std::string_view a, b;
};
// Matching is case-sensitive, hence the separate rows for capitalised words. Each row is tried in
// both directions.
constexpr MirrorWords kMirrorWords[] = {
    {"left", "right"}, {"Left", "Right"}, {"links", "rechts"}, {"Links", "Rechts"}, {"l.", "r."},
};

// Lower case, and every character but an ASCII letter or digit one "-".
std::string derived_id(std::string_view name) {
    // Lowering comes first so that capitals survive as letters: "Grün 1" becomes "gr-n-1". Runs
    // are not merged, and two blanks give two dashes.
    const std::string lower = lower_unicode(name);
    std::string out;
    for (std::size_t i = 0; i < lower.size();) {
        const char c = lower[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            ++i;
            continue;
        }
        out += '-';
        // Steps over the whole UTF-8 character, so a two-byte "ü" leaves one dash and not two. The
        // minimum of 1 keeps the loop moving whatever length is decoded.
        i += std::max<std::size_t>(1, utf8::decode(lower, i).length);
    }
    return out;
}

// Counts decoded characters rather than bytes, which matters for the five-character test on part
// numbers.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n)
        i += std::max<std::size_t>(1, utf8::decode(s, i).length);
    return n;
}

// The first property whose key ends in "#en" wins; failing that the first property of any key is
// used, and a record without properties gives an empty text.
std::string description_of(const RmPart &part) {
    for (const auto &[key, value] : part.properties)
        if (key.ends_with("#en"))
            return std::string(trim_unicode(value));
    return part.properties.empty() ? std::string()
                                   : std::string(trim_unicode(part.properties.front().second));
}

// Stands in for a drawing that is given up. The kind Other is what sends the part into the "not
// classified" notes and lets mirror_fallback replace it later.
PartDef empty_definition() {
    PartDef d;
    d.kind = PartKind::Other;
    return d;
}

bool drawing_unusable(const PartDef &def) {
    for (const PointDef &p : def.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.heading))
            return true;
    // Written as !(radius > 0) so that a NaN radius is caught along with zero and negative ones;
    // radius <= 0 would let NaN through.
    for (const Road &r : def.roads)
        for (const Seg &s : r.segs)
            if (const auto *arc = std::get_if<SegArc>(&s); arc && !(arc->radius > 0))
                return true;
    return false;
}

// Road ends up to 1.5 mm from their point, where only that road ends, are
// put where the road ends. The largest distance moved, 0 when none.
double snap_road_ends(PartDef &def) {
    double moved = 0;
    for (const Road &r : def.roads) {
        if (r.b >= def.points.size())
            continue;
        // Counts every road and bridge touching the point, this road included, so 1 means that
        // nothing else ends there. Moving such a point cannot pull another road out of place, nor
        // can it affect a later round of this loop.
        std::size_t users = 0;
        auto uses = [&](const Road &o) { return o.a == r.b || o.b == r.b; };
        users += static_cast<std::size_t>(std::count_if(def.roads.begin(), def.roads.end(), uses));
        users +=
            static_cast<std::size_t>(std::count_if(def.bridges.begin(), def.bridges.end(), uses));
        const auto end = road_end_pose(def, r);
        if (!end)
            continue;
        PointDef &b = def.points[r.b];
        const double d = Vec2::distance(end->pos, Vec2{b.x, b.y});
        // An end 1.2 mm off is moved, one 1.6 mm off stays. An exact fit, with d at 0, is left
        // alone and does not count as moved.
        if (d <= 1.5 && users == 1 && d > 0) {
            b.x = round4(end->pos.x);
            b.y = round4(end->pos.y);
            b.heading = round4(normalize_deg(end->heading));
            moved = std::max(moved, d);
        }
    }
    return moved;
}

// Reflects the part in the x axis: a point at (10, 5) goes to (10, -5), and an arc sweeping 30
// degrees sweeps -30. Headings, bridges and the extent have to follow, or roads would no longer
// meet their points.
PartDef mirrored(const PartDef &def) {
    PartDef m = def;
    // Adding 0 turns a negated zero into +0.
    for (PointDef &p : m.points) {
        p.y = -p.y + 0.0;
        p.heading = round4(normalize_deg(-p.heading));
    }
    for (std::vector<Road> *roads : {&m.roads, &m.bridges})
        for (Road &r : *roads)
            for (Seg &s : r.segs)
                if (auto *arc = std::get_if<SegArc>(&s))
                    arc->sweep_deg = -arc->sweep_deg + 0.0;
    for (auto &p : m.extent)
        p[1] = -p[1] + 0.0;
    return m;
}

// The description with "left" and "right" (and their kin) swapped, or none
// when it has no such word.
std::optional<std::string> swapped_sides(std::string_view description) {
    // Split at single blanks with empty pieces kept, so that joining them again restores double
    // blanks exactly.
    std::vector<std::string> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t blank = description.find(' ', at);
        pieces.emplace_back(
            description.substr(at, blank == std::string_view::npos ? blank : blank - at));
        if (blank == std::string_view::npos)
            break;
        at = blank + 1;
    }
    bool changed = false;
    for (std::string &piece : pieces) {
        bool done = false;
        for (const MirrorWords &pair : kMirrorWords) {
            // "Turnout left, R2" has the piece "left,", which becomes "right,". Leaving both loops
            // after one swap matters, because the reverse pair would otherwise turn the word
            // straight back.
            for (auto [from, to] : {std::pair{pair.a, pair.b}, std::pair{pair.b, pair.a}}) {
                if (!piece.starts_with(from))
                    continue;
                const std::string_view rest = std::string_view(piece).substr(from.size());
                // The word must be the whole piece or be followed by one of these marks, so
                // "leftover" is not taken for "left".
                if (rest.empty() || rest.starts_with(")") || rest.starts_with(",") ||
                    rest.starts_with("/")) {
                    piece = std::string(to) + std::string(rest);
                    done = true;
                    break;
                }
            }
            if (done)
                break;
        }
        changed = changed || done;
    }
    if (!changed)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        out += (i ? " " : "") + pieces[i];
    return out;
}

// Gives unclassified parts the mirrored drawing of their opposite-hand twin. It runs after all
// records of the library are converted, since the twin may stand later in the list than the part
// that needs it.
void mirror_fallback(SystemFile &sys, std::vector<std::string> &notes) {
    for (PartEntry &entry : sys.parts) {
        if (!entry.def || entry.def->kind != PartKind::Other)
            continue;
        const auto twin_text = swapped_sides(entry.description);
        if (!twin_text)
            continue;
        // The twin is found by its description, which must equal the swapped text exactly, and it
        // must have been classified itself.
        auto twin = std::find_if(sys.parts.begin(), sys.parts.end(), [&](const PartEntry &e) {
            return e.description == *twin_text && e.def && e.def->kind != PartKind::Other;
        });
        if (twin == sys.parts.end())
            continue;
        PartDef m = mirrored(*twin->def);
        // A mirror image that fails the check is not used, and the entry keeps its definition and
        // its note.
        if (check_part(m))
            continue;
        entry.def = std::move(m);
        entry.note =
            fmt::format("mirror image of {} (this one's drawing does not resolve)", twin->part_no);
        // Must match the opening of the note written by convert_part word for word; otherwise the
        // report would still list a part that has just been given a drawing.
        const std::string prefix = fmt::format("{}: {} not classified", sys.id, entry.part_no);
        std::erase_if(notes, [&](const std::string &n) { return n.starts_with(prefix); });
    }
}

// One part record into an entry; none when it is dropped.
std::optional<PartEntry> convert_part(SystemFile &sys, const RmPart &rec,
                                      std::vector<std::string> &notes) {
    PartEntry entry;
    entry.part_no = std::string(trim_unicode(rec.number));
    // Records without a number are dropped with no note.
    if (entry.part_no.empty())
        return std::nullopt;
    // Also dropped silently: in this one library "20188" goes, while the four-character "2018"
    // stays. The test relies on sys.id being set before the part loop starts.
    if (sys.id == kMaerklinId && characters(entry.part_no) == 5 && entry.part_no.starts_with("20"))
        return std::nullopt;
    // The track library refuses a file that lists a number twice, and with
    // it the whole user library: the first record of a number is kept.
    if (std::any_of(sys.parts.begin(), sys.parts.end(),
                    [&](const PartEntry &e) { return e.part_no == entry.part_no; })) {
        notes.push_back(fmt::format("{}: {} skipped: number listed twice ({})", sys.id,
                                    entry.part_no, description_of(rec)));
        return std::nullopt;
    }
    // The first element with a positive track width sets gauge and bed for the whole system, 0
    // meaning not yet known. This comes before the drawing is judged, so a record that is skipped
    // below can still supply them.
    if (sys.gauge_mm == 0) {
        for (const RmElement &e : rec.elements) {
            if (e.track_width > 0) {
                sys.gauge_mm = e.track_width;
                sys.bed_mm = e.bed_width;
                break;
            }
        }
    }
    entry.description = description_of(rec);
    // A record whose drawing fails outright is left out of the system, not entered as Other. Its
    // number is then still free for a later record.
    auto drawn = part_from_drawing(rec);
    if (!drawn.ok()) {
        notes.push_back(fmt::format("{}: {} skipped: {} ({})", sys.id, entry.part_no, drawn.error(),
                                    entry.description));
        return std::nullopt;
    }
    PartDef def = std::move(drawn).value();
    // Set on the definition itself, so it is lost along with the rest if the drawing is replaced
    // by an empty one below.
    for (const TransitionPart &t : kTransitionParts)
        if (entry.part_no == t.part_no)
            def.transition = {std::string(t.from), std::string(t.to)};
    // Done ahead of the checks, so they judge the rebuilt curves. The outcome is kept for the note
    // further down.
    const SlipOutcome slip = rebuild_slip_curves(def);

    bool usable = true;
    if (drawing_unusable(def)) {
        entry.note = "the drawing has arcs of radius 0; needs a manual definition";
        def = empty_definition();
        usable = false;
    } else if (check_part(def)) {
        // Reached only when the check found a problem, so a drawing that passes keeps its points
        // as drawn. The second check decides whether moving the ends was enough.
        const double moved = snap_road_ends(def);
        if (auto problem = check_part(def)) {
            entry.note = fmt::format(
                "the source geometry is inconsistent ({}); needs a manual definition", *problem);
            def = empty_definition();
            usable = false;
        } else if (moved > 0) {
            entry.note = fmt::format("end point moved {:.2f} mm onto where its road ends", moved);
        }
    }
    // An unusable drawing has been replaced by a definition of kind Other, so it always lands in
    // the else branch and is reported there.
    if (usable && def.kind != PartKind::Other) {
        if (slip.no_fit)
            entry.note = fmt::format(
                "curves turn {:.2f}° in a {:.2f}° slip as drawn; R{} does not fit the slip "
                "turning {:.2f}°: check against the maker",
                slip.no_fit->turn, slip.no_fit->crossing, number_text(slip.no_fit->radius),
                slip.no_fit->crossing);
        else if (slip.rebuilt_turn)
            entry.note = fmt::format(
                "curves rebuilt to turn through the crossing angle, tangent to both tracks (they "
                "turned {:.2f}°)",
                *slip.rebuilt_turn);
    } else if (def.kind == PartKind::Other) {
        // An empty note means the drawing passed the checks but was still of kind Other; a reason
        // found earlier is kept.
        if (entry.note.empty())
            entry.note = fmt::format(
                "the drawing does not resolve into a track piece ({} points, {} roads: segments "
                "that do not meet); needs a manual definition",
                def.points.size(), def.roads.size());
        notes.push_back(fmt::format("{}: {} not classified ({}) {}", sys.id, entry.part_no,
                                    entry.description, entry.note));
    }
    // Moved only now, because the note above still reads the point and road counts from def.
    entry.def = std::move(def);
    return entry;
}

SystemFile convert_library(const RmLibrary &lib, std::vector<std::string> &notes) {
    SystemFile sys;
    sys.format_version = 1;
    sys.system = std::string(trim_unicode(lib.name));
    // Compares the untrimmed name. With sys.system instead, "Peco 00-9 Setrack " would lose its
    // final blank, miss its row and get the id "peco-00-9-setrack" in place of "peco-009-setrack".
    auto known = std::find_if(std::begin(kKnownSystems), std::end(kKnownSystems),
                              [&](const KnownSystem &k) { return k.name == lib.name; });
    if (known != std::end(kKnownSystems)) {
        sys.id = std::string(known->id);
        sys.profile = std::string(known->profile);
        sys.rails = known->rails;
    } else {
        // An unknown system uses its derived id as its profile too, and is taken to have two
        // rails.
        sys.id = derived_id(lib.name);
        sys.profile = sys.id;
        sys.rails = 2;
    }
    if (!lib.parts.empty())
        sys.manufacturer = lib.parts.front().maker;
    // Each entry is appended before the next record is read, since convert_part searches sys.parts
    // for numbers already used.
    for (const RmPart &rec : lib.parts)
        if (auto entry = convert_part(sys, rec, notes))
            sys.parts.push_back(std::move(*entry));
    mirror_fallback(sys, notes);
    // Comes after the part loop, which is what fills in the gauge.
    sys.scale = scale_name(sys);
    return sys;
}

std::optional<std::string_view> home_of(std::string_view part_no) {
    for (const HomeSystem &h : kHomeSystems)
        if (h.part_no == part_no)
            return h.id;
    return std::nullopt;
}

// Leaves a part found in several systems defined in its home system only, the others linking to
// it. Without a listed home among those systems, each keeps its copy and a note names them.
void give_shared_parts_a_home(std::vector<SystemFile> &systems, std::vector<std::string> &notes) {
    // std::string orders by unsigned bytes.
    std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> mentions;
    // Gathers positions, not pointers: the system's index, then the entry's. The map also puts the
    // notes in order of part number, whatever the order of the libraries.
    for (std::size_t s = 0; s < systems.size(); ++s)
        for (std::size_t e = 0; e < systems[s].parts.size(); ++e)
            mentions[systems[s].parts[e].part_no].emplace_back(s, e);
    for (const auto &[part_no, where] : mentions) {
        if (where.size() < 2)
            continue;
        const auto home = home_of(part_no);
        // The home has to be one of the systems that list the part, or the links would lead
        // nowhere.
        const bool home_among = home && std::any_of(where.begin(), where.end(), [&](const auto &w) {
                                    return systems[w.first].id == *home;
                                });
        if (home_among) {
            for (const auto &[s, e] : where) {
                if (systems[s].id == *home)
                    continue;
                PartEntry &entry = systems[s].parts[e];
                // The definition has to go when the link is set, because Library::resolve refuses
                // an entry that has both. 24922 outside its home ends up with same_as
                // "maerklin-h0-c:24922".
                entry.def.reset();
                entry.note.clear();
                entry.same_as = fmt::format("{}:{}", *home, part_no);
            }
            continue;
        }
        std::string ids;
        for (const auto &[s, e] : where)
            ids += (ids.empty() ? "" : ", ") + systems[s].id;
        notes.push_back(fmt::format("{} is in {} with no home file; kept in each", part_no, ids));
    }
}

void base_trix_on_maerklin(std::vector<SystemFile> &systems, std::vector<std::string> &notes) {
    auto with_id = [&](std::string_view id) {
        return std::find_if(systems.begin(), systems.end(),
                            [&](const SystemFile &s) { return s.id == id; });
    };
    auto trix = with_id(kTrixId);
    auto maerklin = with_id(kMaerklinId);
    // Both systems are needed: Library::resolve refuses a based_on that names no file in its list.
    if (trix == systems.end() || maerklin == systems.end())
        return;
    trix->based_on = std::string(kMaerklinId);
    for (PartEntry &entry : trix->parts) {
        if (std::find(std::begin(kOwnTrixParts), std::end(kOwnTrixParts), entry.part_no) !=
            std::end(kOwnTrixParts))
            continue;
        const auto counterpart = trix_to_maerklin_number(entry.part_no);
        if (!counterpart)
            continue;
        auto m = std::find_if(maerklin->parts.begin(), maerklin->parts.end(),
                              [&](const PartEntry &e) { return e.part_no == *counterpart; });
        if (m == maerklin->parts.end())
            continue;
        std::string reference;
        if (m->same_as)
            reference = *m->same_as;
        else if (!m->def)
            continue;
        else
            reference = fmt::format("{}:{}", kMaerklinId, *counterpart);
        // Matching geometry turns the Trix entry into a link, so 62188 would point to
        // "maerklin-h0-c:24188". Its description stays, while a definition that differs is kept
        // and noted.
        if (entry.def && m->def && entry.def->same_geometry(*m->def)) {
            entry.def.reset();
            entry.note.clear();
            entry.same_as = reference;
        } else {
            notes.push_back(fmt::format("{}: {} differs from {}:{}; kept its own definition",
                                        kTrixId, entry.part_no, kMaerklinId, *counterpart));
        }
    }
}

} // namespace

// Takes the first non-empty library name among the records; if all are empty, the name stays
// empty. The records are moved only after this search has read them.
RmLibrary library_of(std::vector<RmPart> parts) {
    RmLibrary lib;
    for (const RmPart &p : parts) {
        if (!p.library_name.empty()) {
            lib.name = p.library_name;
            break;
        }
    }
    lib.parts = std::move(parts);
    return lib;
}

Conversion convert_libraries(const std::vector<RmLibrary> &libraries) {
    Conversion out;
    for (const RmLibrary &lib : libraries)
        out.systems.push_back(convert_library(lib, out.notes));
    // These two steps compare entries across systems, so they wait until every library is
    // converted. Both append to the same notes as the conversion.
    give_shared_parts_a_home(out.systems, out.notes);
    base_trix_on_maerklin(out.systems, out.notes);
    return out;
}

// Only the prefix is tested and replaced: "62188" gives "24188", and a number with any other
// beginning has no counterpart.
std::optional<std::string> trix_to_maerklin_number(std::string_view part_no) {
    if (!part_no.starts_with("62"))
        return std::nullopt;
    return "24" + std::string(part_no.substr(2));
}

} // namespace cv::tracklib::rmlib
