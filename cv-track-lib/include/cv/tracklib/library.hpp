#pragma once
// The track library: one process-wide, read-only store of track systems,
// built once from the built-in catalogue, the files in `CV_LIBRARY_DIR` and
// the packs under the configuration directory, then shared by every thread.
// Problems in the user's files become load messages; when the whole set does
// not hold together the built-in catalogue is used alone.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/tracklib/expression.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib {

// A resolution that failed: the file (id or path) and the problem.
struct LibraryError {
    std::string file;
    std::string msg;
    bool operator==(const LibraryError &) const = default;
    // "<file>: <msg>"
    std::string text() const;
    // Invalid { file: "...", msg: "..." }
    std::string diagnostic() const;
};

// A part found by number: references into the library, valid for the life
// of the library (the process, for `Library::global`).
struct ResolvedPart {
    const SystemFile *system = nullptr;     // where the number was found
    const PartEntry *entry = nullptr;       // the entry the number or alias names
    const SystemFile *def_system = nullptr; // whose definition is used (`same_as`)
    const PartDef *def = nullptr;
};

// One pack folder as read from disk.
struct Pack {
    std::filesystem::path directory;
    Manifest manifest; // empty when there is no valid manifest.json
    std::vector<std::pair<std::filesystem::path, SystemFile>> files;
};

// The name a pack goes by in messages: its manifest's name, else its folder's.
std::string pack_label(const Pack &pack);

struct LoadedFiles {
    std::vector<std::pair<std::filesystem::path, SystemFile>> files;
    std::vector<std::string> messages;
};

struct LoadedPacks {
    std::vector<Pack> packs;
    std::vector<std::string> messages;
};

class Library {
public:
    // Most systems a `based_on` walk visits; a cycle cannot make it loop.
    static constexpr std::size_t kMaxChain = 8;

    // The process's library, built on the first call (thread-safe); the
    // user's files are read only after `enable_user_library`.
    static const Library &global();
    // The load messages of the global library's build, in order.
    static std::vector<std::string> messages();

    // The built-in catalogue's system files, in table order. Stops the
    // program when one does not parse: that is a broken build.
    static std::vector<SystemFile> parse_builtin();
    // The system files (`*.json`, by name) in one folder; unreadable or
    // invalid files become messages.
    static LoadedFiles read_dir(const std::filesystem::path &dir);
    static LoadedPacks read_packs(const std::filesystem::path &packs_dir);
    // Merges one pack file into `candidate`: a new id adds the system, a
    // known id adds or replaces parts by number. Gives "changes" messages.
    static std::vector<std::string> add_pack_file(std::vector<SystemFile> &candidate,
                                                  const SystemFile &file, std::string_view label);
    // The whole build from the built-in catalogue, `CV_LIBRARY_DIR` and
    // `config_dir()/packs`. Never fails: it falls back to the built-in list.
    static std::pair<Library, std::vector<std::string>> build();
    // As `build`, from a given catalogue and places (for tests and tools).
    static std::pair<Library, std::vector<std::string>>
    build_from(std::vector<SystemFile> builtin, const std::optional<std::filesystem::path> &extra_dir,
               const std::optional<std::filesystem::path> &config);

    // Checks a list of system files and makes it a library: templates
    // expanded, ids, codes, part numbers and definitions checked, composed
    // parts built, `same_as` links resolved.
    // The error names the file and what is wrong in it.
    [[nodiscard]] static Result<Library, LibraryError> resolve(std::vector<SystemFile> files);

    // ---- lookups (never report errors) ----

    // Both names trimmed; with a system, its `based_on` chain is searched;
    // without one, the number must be unique in the library.
    std::optional<ResolvedPart> find_part(std::optional<std::string_view> system,
                                          std::string_view part_no) const;
    // The entry with that number or alias in system `pos`, exactly as written.
    const PartEntry *find_system_part(std::size_t pos, std::string_view part_no) const;
    // Exact, untrimmed name.
    const SystemFile *system(std::string_view name) const;
    // By an importer's code for the system ("anyrail", "wintrack",
    // "railmodeller"), else by exact name.
    const SystemFile *system_known_as(std::string_view importer, std::string_view code) const;
    // Rail top above the surface, in mm, along the `based_on` chain; 11.0
    // when nothing sets it. The name is trimmed as `find_part` trims it.
    double height_mm(std::string_view system) const;
    // The distance of parallel track the maker's curves are made for, along
    // the `based_on` chain; none when no file of it gives one. The name is
    // trimmed as `find_part` trims it.
    std::optional<double> track_spacing_mm(std::string_view system) const;
    // The part's own play, else the system chain's, else zero. The name is
    // trimmed as `find_part` trims it.
    JointPlay joint_play(std::string_view system, std::string_view part_no) const;

    // `same_as` followed to a definition (at most 7 links).
    [[nodiscard]] Result<ResolvedPart> resolve_same_as(const SystemFile &system,
                                                       const PartEntry &entry) const;

    // A parametric part's checked definition for the given values (the
    // defaults fill the rest).
    [[nodiscard]] Result<PartDef> part_for_values(std::string_view system, std::string_view part_no,
                                                  const ParamValues &given) const;

    const std::vector<SystemFile> &systems() const { return systems_; }
    std::size_t part_count() const;

private:
    const SystemFile *first_with_id(std::string_view id) const;
    const SystemFile *first_named(std::string_view name) const;
    // The first system whose name, trimmed, is `trimmed`.
    const SystemFile *first_named_trimmed(std::string_view trimmed) const;
    std::size_t position_of(const SystemFile *s) const {
        return static_cast<std::size_t>(s - systems_.data());
    }

    std::vector<SystemFile> systems_;
    // Per system position: part number or alias -> entry position.
    std::vector<std::map<std::string, std::size_t, std::less<>>> part_index_;
    // Each system's name trimmed, by position: lookups compare with these.
    std::vector<std::string> trimmed_names_;

    friend class LibraryBuilder;
};

// Lets the library read the user's files on its first build. Call at start,
// before anything uses the library; later calls have no effect.
void enable_user_library();

// Unicode White_Space removed from both ends.
std::string trim_key(std::string_view s);

} // namespace cv::tracklib
