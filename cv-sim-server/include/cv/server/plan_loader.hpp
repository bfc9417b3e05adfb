#pragma once
// Other programs' plans: the importer picked by the file's extension, the
// companion text of a WinTrack plan, and several plans merged into one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/merge.hpp"
#include "cv/layout/plan_import.hpp"

namespace cv::server {

// One plan to import: "<path>[:z=<mm>][:name=<prefix>]" (the one parser is
// the layout library's).
using PlanSpec = ImportSpec;

// Passed unchanged to every importer and to the merge (the editor: 5, 2, 10).
struct ImportOptions {
    double distance_mm = 5.0; // track ends matched closer than this
    double angle_deg = 2.0;   // and facing within this
    double height_mm = 10.0;  // and this close in height
};

// An object of the source plan that brought no track over.
struct UnknownObject {
    std::string name;
    std::uint64_t index = 0; // its position in the source file
    std::string reason;      // English, as the importer words it
    bool operator==(const UnknownObject &) const = default;
};

// A piece laid from the source's own geometry: its part is not in the
// track library.
struct ApproximatePiece {
    std::uint64_t index = 0; // of the source object
    std::string part;        // the part name the source gives; the console names the object by it
    bool operator==(const ApproximatePiece &) const = default;
};

// The other end nearest to an open end of the source plan.
struct NearestEnd {
    std::string name;        // of its object
    std::uint64_t index = 0; // of its object in the source file
    double distance_mm = 0;
    double angle_error_deg = 0; // how far the two are from facing each other
    bool operator==(const NearestEnd &) const = default;
};

// A track end of the source plan that nothing connects to.
struct ReportedEnd {
    std::string name;        // of its object
    std::uint64_t index = 0; // of its object in the source file
    std::uint64_t end = 0;   // the object's own number for the end
    double x = 0;            // mm, in the imported layout's frame
    double y = 0;
    double heading = 0; // degrees, as the importer has it (not brought into a range)
    std::optional<NearestEnd> nearest;
    bool operator==(const ReportedEnd &) const = default;
};

// What an importer reports beside the layout.
struct ImportReport {
    std::uint32_t format_version = 0; // of the file read
    std::vector<std::string> notes;
    // Set by the loader: the name the plan carries in the result (empty
    // for a plan imported alone).
    std::string plan;
    // The format's display name ("WinTrack"); the loader fills it in when
    // the importer leaves it empty.
    std::string format;
    std::uint64_t objects = 0;          // read from the source
    std::uint64_t pieces = 0;           // of track made from them
    std::uint64_t drawings = 0;         // made from them
    std::uint64_t library_turnouts = 0; // turnouts laid from the track library's parts
    std::uint64_t ends_total = 0;       // track ends seen
    std::uint64_t ends_connected = 0;   // of those, found connected
    // The source's part name → pieces of it.
    std::map<std::string, std::uint64_t> parts;
    std::vector<UnknownObject> unknown;
    std::vector<ApproximatePiece> approximate;
    std::vector<ReportedEnd> open_ends; // in the importer's order
    std::vector<std::string> conflicts;
    bool operator==(const ImportReport &) const = default;
};

struct Imported {
    Layout layout;
    ImportReport report;
};

// The importers of the four formats: "wintrack", "xtrackcad", "anyrail",
// "railmodeller". This build has none: each fails with "no importer for
// <format> plans in this build".
class Importers {
public:
    virtual ~Importers() = default;
    // The plan `name` from the file's bytes (and WinTrack's companion text).
    [[nodiscard]] virtual Result<Imported> import(std::string_view format, std::string_view bytes,
                                                  const std::optional<std::string> &companion,
                                                  const std::string &name, const ImportOptions &options) const;
    // Whether any format is read at all: the editor says that none is
    // before it asks for a file.
    virtual bool reads_plans() const { return false; }
};

struct MergeSummary {
    std::vector<JoinedEnds> joined;
    std::vector<Seam> seams;
};

struct PlanImport {
    Layout layout;
    // One per plan in order; the single plan imported alone has an empty name.
    std::vector<std::pair<std::string, ImportReport>> reports;
    std::string output_path; // where the caller saves by default
    std::optional<MergeSummary> merge;
};

// The importer's name for a path by its extension (ASCII case ignored):
// "scarm" for the refused SCARM files, else one of the four formats.
std::string_view format_for(std::string_view path);
// "WinTrack", "XTrackCAD", "AnyRail", "RailModeller"; an unknown name as
// it stands.
std::string_view format_display_name(std::string_view format);

// A WinTrack companion file's text: a UTF-8 or UTF-16 byte-order mark
// chooses the encoding, anything else is windows-1252; malformed sequences
// become U+FFFD.
std::string decode_companion(std::string_view bytes);

// The programs' help on importing, said the same way by each: the formats
// the loader knows and that this build reads none of them (the base
// `Importers`, which every program links, imports nothing).
inline constexpr std::string_view kImportFormatsHelp =
    "The plans are a RailModeller .layout, a WinTrack .tra, an AnyRail .any or an XTrackCAD .xtc; this "
    "build has no importers of other programs' plans yet, and each is refused with a message saying so";

// One file. A reader's failure carries the context "importing <path>".
[[nodiscard]] Result<Imported> import_plan(const std::string &path, const ImportOptions &options,
                                           const Importers &importers);

// One plan alone, or several merged; the first failure ends it.
[[nodiscard]] Result<PlanImport> import_plans(const std::vector<PlanSpec> &specs, const ImportOptions &options,
                                              const Importers &importers);

} // namespace cv::server
