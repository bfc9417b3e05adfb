/*
 * Gathers the end-plate profiles and uses them to find open module plates that have none. The
 * built-in JSON text comes first, then the profile files of the configuration directory, each
 * parsed through the record descriptions below and completed with its file's defaults. The merged
 * list is built once per process and shared by each name lookup. The plate check walks the
 * modules, resolves each unjoined plate's profile by name, and for those without a match works out
 * the facing and the board height from the layout's board outlines.
 */
#include "cv/edit/plate_profiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "cv/base/check.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/json/record.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "polygon.hpp"

namespace cv::json {

// An entry may leave out the `opt` fields. The built-in entries give neither `standard` nor
// `bed_top_mm`, which `into_profiles` then fills in from the file.
template <> struct Record<edit::modules::PlateProfile> {
    using S = edit::modules::PlateProfile;
    static constexpr std::string_view name = "PlateProfile";
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("standard", &S::standard),
        opt("bed_top_mm", &S::bed_top_mm),
        req("width_mm", &S::width_mm),
        req("tracks", &S::tracks),
        req("rail_height_mm", &S::rail_height_mm),
        opt("symmetric", &S::symmetric),
        opt("note", &S::note),
        opt("top", &S::top),
    };
};

// `standard` and `bed_top_mm` are required here because they are the fallback for entries that
// leave them out.
template <> struct Record<edit::modules::ProfileFile> {
    using S = edit::modules::ProfileFile;
    static constexpr std::string_view name = "ProfileFile";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        req("standard", &S::standard),
        req("source", &S::source),
        req("bed_top_mm", &S::bed_top_mm),
        req("profiles", &S::profiles),
    };
};

} // namespace cv::json

namespace cv::edit::modules {

namespace {

// FREMO H0-Modulnorm Vorbildspurweite 1435 mm, version 2, Anlage 2.
constexpr std::string_view kBuiltinProfiles = R"json({
  "format_version": 1,
  "standard": "FREMO H0",
  "source": "FREMO H0-Modulnorm Vorbildspurweite 1.435 mm, version 2: §3.1.1 (rail top 1300 mm), §3.3 (end plates), Anlage 2 (the end plates drawn). H0-B09 is not drawn there: it is H0-B96 with its embankment at 1:1.5 (§3.3.1), its foot where that slope meets B96's ground line.",
  "bed_top_mm": 104.0,
  "profiles": [
    {"name": "H0-B96", "width_mm": 500.0, "tracks": [0.0], "rail_height_mm": 1300.0, "symmetric": false, "note": "embankment, 45° stone slope",
     "top": [[0.0, 46.0], [189.0, 74.0], [215.0, 100.0], [226.0, 100.0], [230.0, 104.0], [270.0, 104.0], [274.0, 100.0], [285.0, 100.0], [295.0, 90.0], [305.0, 90.0], [310.0, 95.0], [323.0, 95.0], [344.5, 104.1], [365.8, 113.6], [387.4, 122.1], [409.4, 129.7], [431.7, 136.4], [454.3, 142.1], [477.1, 146.8], [500.0, 151.0]]},
    {"name": "H0-B09", "width_mm": 500.0, "tracks": [0.0], "rail_height_mm": 1300.0, "symmetric": false, "note": "embankment, 1:1.5 slope",
     "top": [[0.0, 46.0], [172.3, 71.5], [215.0, 100.0], [226.0, 100.0], [230.0, 104.0], [270.0, 104.0], [274.0, 100.0], [285.0, 100.0], [295.0, 90.0], [305.0, 90.0], [310.0, 95.0], [323.0, 95.0], [344.5, 104.1], [365.8, 113.6], [387.4, 122.1], [409.4, 129.7], [431.7, 136.4], [454.3, 142.1], [477.1, 146.8], [500.0, 151.0]]},
    {"name": "H0-E96", "width_mm": 500.0, "tracks": [0.0], "rail_height_mm": 1300.0, "symmetric": true, "note": "level, with ditches",
     "top": [[0.0, 84.0], [174.0, 84.0], [179.0, 79.0], [184.0, 79.0], [215.0, 100.0], [226.0, 100.0], [230.0, 104.0], [270.0, 104.0], [274.0, 100.0], [285.0, 100.0], [316.0, 79.0], [321.0, 79.0], [326.0, 84.0], [500.0, 84.0]]},
    {"name": "H0-F96", "width_mm": 500.0, "tracks": [0.0], "rail_height_mm": 1300.0, "symmetric": true, "note": "flat",
     "top": [[0.0, 95.0], [190.0, 95.0], [195.0, 90.0], [205.0, 90.0], [215.0, 100.0], [226.0, 100.0], [230.0, 104.0], [270.0, 104.0], [274.0, 100.0], [285.0, 100.0], [295.0, 90.0], [305.0, 90.0], [310.0, 95.0], [500.0, 95.0]]},
    {"name": "H0-2B00", "width_mm": 546.0, "tracks": [-23.0, 23.0], "rail_height_mm": 1300.0, "symmetric": false, "note": "double track, embankment",
     "top": [[0.0, 46.0], [181.0, 77.0], [213.0, 100.0], [226.0, 100.0], [230.0, 104.0], [316.0, 104.0], [320.0, 100.0], [331.0, 100.0], [346.0, 90.0], [351.0, 90.0], [356.0, 95.0], [369.0, 95.0], [399.0, 112.0], [546.0, 139.0]]},
    {"name": "H0-2E99", "width_mm": 546.0, "tracks": [-23.0, 23.0], "rail_height_mm": 1300.0, "symmetric": true, "note": "double track, level, with ditches",
     "top": [[0.0, 84.0], [174.0, 84.0], [179.0, 79.0], [184.0, 79.0], [215.0, 100.0], [226.0, 100.0], [230.0, 104.0], [316.0, 104.0], [320.0, 100.0], [331.0, 100.0], [362.0, 79.0], [367.0, 79.0], [372.0, 84.0], [546.0, 84.0]]}
  ]
})json";

constexpr std::string_view kProfileSuffix = ".cv-profiles.json";

// Keeps ASCII letters, raised to capitals, and digits, and drops all other bytes, so that spelling
// and punctuation do not matter in a comparison: "h0 b96" and "H0-B96" both become "H0B96".
std::string reduced(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}


} // namespace

Result<ProfileFile> ProfileFile::from_json(std::string_view text) { return json::from_text<ProfileFile>(text); }

// Empties the file object: the profiles are moved out, so it is called on one that is no longer
// needed.
std::vector<PlateProfile> ProfileFile::into_profiles() && {
    for (PlateProfile &p : profiles) {
        if (p.standard.empty())
            p.standard = standard;
        // Written as a negation so that NaN takes the file's value too, as do zero and negative
        // heights.
        if (!(p.bed_top_mm > 0))
            p.bed_top_mm = bed_top_mm;
    }
    return std::move(profiles);
}

std::vector<PlateProfile> builtin_plate_profiles() {
    auto file = ProfileFile::from_json(kBuiltinProfiles);
    // The text is part of the program, so a failure to parse it is a programming error and not
    // something to report to the user.
    CV_CHECK(file.ok(), "built-in profile file");
    return std::move(*file).into_profiles();
}

// Without a directory, or with one that cannot be opened, the built-in profiles are the whole
// result.
std::vector<PlateProfile> load_profiles(const std::optional<std::filesystem::path> &dir) {
    std::vector<PlateProfile> list = builtin_plate_profiles();
    if (!dir)
        return list;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(*dir, ec);
    if (ec)
        return list;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (utf8::replace_invalid(it->path().string()).ends_with(kProfileSuffix))
            files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting makes it predictable which file wins when two define
    // the same profile name.
    std::sort(files.begin(), files.end());
    for (const auto &p : files) {
        auto text = read_file(p);
        // A read error is carried over into the parse result, so that the one branch below reports
        // both kinds. A bad file is skipped and the others still load.
        Result<ProfileFile> file = text.ok() ? ProfileFile::from_json(*text) : Result<ProfileFile>(text.take_error());
        if (!file.ok()) {
            std::fprintf(stderr, "%s: %s\n", p.string().c_str(), file.error().c_str());
            continue;
        }
        for (PlateProfile &pr : std::move(*file).into_profiles()) {
            // A later profile replaces an earlier one of exactly the same name, built-in or
            // loaded, and moves to the end of the list. Names are compared as written here, not in
            // their reduced form.
            std::erase_if(list, [&](const PlateProfile &q) { return q.name == pr.name; });
            list.push_back(std::move(pr));
        }
    }
    return list;
}

// The list is made on the first call and kept until the program ends, so files changed after that
// have no effect on a running process. Pointers into it, as `profile_by_name` returns them, stay
// valid because nothing alters the list.
const std::vector<PlateProfile> &profiles() {
    static const std::vector<PlateProfile> list = [] {
        auto cfg = tracklib::config_dir();
        return load_profiles(cfg ? std::optional<std::filesystem::path>(*cfg / "profiles") : std::nullopt);
    }();
    return list;
}

const PlateProfile *profile_by_name(std::string_view text) {
    std::string want = reduced(text);
    if (want.starts_with("FREMO"))
        want = want.substr(5);
    for (const PlateProfile &p : profiles()) {
        std::string name = reduced(p.name);
        // The second comparison lets the "H0" be left out: "B96" finds "H0-B96", since "H0" +
        // "B96" equals its reduced name. The first match in list order is returned.
        if (name == want || name == "H0" + want)
            return &p;
    }
    return nullptr;
}

// The direction in degrees, from -180 to 180, in which the plate looks away from its module's
// boards.
double plate_facing_deg(const Layout &l, std::string_view module_id, const EndPlate &plate) {
    Vec2 d{plate.b.x - plate.a.x, plate.b.y - plate.a.y};
    // The lower bound keeps a plate whose two ends coincide from dividing by zero.
    double len = std::max(d.length(), 1e-9);
    Vec2 n{-d.y / len, d.x / len};
    // A point one unit off the plate's middle along the normal. For a plate from (0,0) to (0,500)
    // the normal is (-1,0) and the probe (-1,250). If one of the module's boards contains it, the
    // normal points inwards and is turned round, giving 0°; otherwise the result is 180°.
    Vec2 probe{(plate.a.x + plate.b.x) / 2 + n.x, (plate.a.y + plate.b.y) / 2 + n.y};
    for (const Board &b : l.boards)
        if (b.module == module_id && b.outline.size() >= 3 &&
            edit::geom2::inside(b.outline, probe)) {
            n = Vec2{-n.x, -n.y};
            break;
        }
    return rad_to_deg(std::atan2(n.y, n.x));
}

// The first board in the order of `boards` with an outline corner less than 2 mm from the plate's
// line. Indices beyond the layout's boards are skipped.
std::optional<std::size_t> board_at_plate(const std::vector<std::size_t> &boards, const Layout &l,
                                          const EndPlate &plate) {
    Vec2 ab{plate.b.x - plate.a.x, plate.b.y - plate.a.y};
    double len2 = ab.dot(ab);
    for (std::size_t i : boards) {
        if (i >= l.boards.size())
            continue;
        for (Vec2 c : l.boards[i].outline) {
            Vec2 near = plate.a;
            // A plate of no length is treated as its first point, which avoids dividing by a zero
            // `len2`.
            if (std::sqrt(len2) >= 1e-9) {
                // Clamping keeps the nearest point on the plate itself. For a plate from (0,0) to
                // (0,500), the corner (1,501) gives t = 1 and a distance of about 1.41 mm, a
                // match; (1,520) also gives t = 1 but lies some 20 mm off.
                double t = std::clamp(Vec2{c.x - plate.a.x, c.y - plate.a.y}.dot(ab) / len2, 0.0, 1.0);
                near = Vec2{plate.a.x + t * ab.x, plate.a.y + t * ab.y};
            }
            if (Vec2::distance(c, near) < 2)
                return i;
        }
    }
    return std::nullopt;
}

std::vector<UnprofiledPlate> unprofiled_open_plates(const Layout &l) {
    std::vector<UnprofiledPlate> out;
    for (const Module &m : l.modules) {
        std::vector<std::size_t> boards;
        for (std::size_t i = 0; i < l.boards.size(); ++i)
            if (l.boards[i].module == m.id)
                boards.push_back(i);
        for (const EndPlate &p : m.plates) {
            if (p.joint)
                continue;
            // The module's standard stands in for an empty profile name only. A plate that names
            // an unknown profile is listed even if the standard would have matched.
            if (profile_by_name(p.profile.empty() ? m.standard : p.profile))
                continue;
            // When no board has a corner at the plate, its height is reported as 0.
            auto board = board_at_plate(boards, l, p);
            out.push_back(UnprofiledPlate{m.id, p.name, p.a, p.b, plate_facing_deg(l, m.id, p),
                                          board ? l.boards[*board].z_mm : 0.0});
        }
    }
    return out;
}

} // namespace cv::edit::modules
