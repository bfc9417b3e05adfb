#pragma once
// The kit catalogue: the built-in kit files, the user's kit files in the
// "kits" folder of the configuration directory, and the own kit file
// "own-h0.json" there, which the program rewrites when the user adds or
// removes an own 3D model (stored as "own/<part_no>.glb" in that folder).
//
// A list of the user's kit files handed out stays allocated through the
// next re-read of the user's files (the catalogue keeps the current list
// and the one before), so references to kit files and kits may be kept
// across a re-read and used from any thread. Own-kit changes of several
// processes are serialised by an advisory lock beside the own kit file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/tracklib/kit_file.hpp"

namespace cv::tracklib {

// A model compiled into the program: name without ".glb" (for example
// "db/signal-hp-1"), the glTF binary and its PNG preview.
struct BuiltinModel {
    std::string_view name;
    std::string_view glb;
    std::string_view png;
};

// What the program carries: the kit file texts in catalogue order and the
// model table.
struct BuiltinKitData {
    std::span<const std::string_view> files;
    std::span<const BuiltinModel> models;
};

class KitCatalogue {
public:
    // `config_dir` is the configuration directory, none when there is no
    // settings folder; the kits directory is its "kits" folder.
    KitCatalogue(std::vector<KitFile> builtin, std::span<const BuiltinModel> models,
                 std::optional<std::filesystem::path> config_dir);
    KitCatalogue(const KitCatalogue &) = delete;
    KitCatalogue &operator=(const KitCatalogue &) = delete;

    // Reads the built-in texts in order; the first that does not read is
    // the error.
    [[nodiscard]] static Result<std::vector<KitFile>> read_builtin(std::span<const std::string_view> texts);

    // The process-wide catalogue of the program's built-in data and the
    // user's configuration directory, built on first use (other threads
    // wait). Stops the program with "kit file parses" when built-in data do
    // not read.
    static KitCatalogue &global();

    const std::vector<KitFile> &builtin_kit_files() const { return builtin_; }
    // The user's kit files in file-name byte order, read on first use and
    // after an own-kit change; files that do not read are left out.
    const std::vector<KitFile> &user_kit_files() const;
    // The built-in files, then the user's.
    std::vector<const KitFile *> all_kit_files() const;
    // The first kit whose file's maker equals `maker` ignoring ASCII case
    // and whose part number equals `part_no` exactly; built-in files first.
    const Kit *find_kit(std::string_view maker, std::string_view part_no) const;

    // Stores `model` as "own/<part_no>.glb" and adds the kit, with that
    // model, at the end of the own kit file, replacing a kit of the same
    // part number. The part number must be a plain file name. The model
    // is written only when the own kit file reads and the kit can be
    // written; a refused add changes no file.
    [[nodiscard]] Status add_own_kit(Kit kit, std::string_view model);
    // Removes the own kit's entry and its model file.
    [[nodiscard]] Status remove_own_kit(std::string_view part_no);
    // The next user_kit_files call reads the kits directory again.
    void forget_user_kit_files() const;

    // A built-in model by name (".glb" optional), else a regular ".glb"
    // file named by a relative path inside the kits directory, reached
    // without following any symbolic link; none otherwise. A model of more
    // than `max_bytes` is not read: none, and `over` (when given) set to
    // its size.
    std::optional<std::string> model_bytes(std::string_view name,
                                           std::uint64_t max_bytes = UINT64_MAX,
                                           std::uint64_t *over = nullptr) const;
    // The PNG preview of a built-in model; own models have none.
    std::optional<std::string_view> builtin_preview(std::string_view name) const;

    // The kits directory, none without a configuration directory.
    std::optional<std::filesystem::path> kits_dir() const;

private:
    const BuiltinModel *builtin_model(std::string_view name) const;
    std::vector<KitFile> read_user_files() const;

    std::vector<KitFile> builtin_;
    std::span<const BuiltinModel> models_;
    std::optional<std::filesystem::path> config_dir_;

    mutable std::shared_mutex cache_mutex_;
    mutable const std::vector<KitFile> *cache_ = nullptr;
    // The current user list and the one before, so references into them stay valid.
    static constexpr std::size_t kKeptUserLists = 2;
    mutable std::vector<std::unique_ptr<const std::vector<KitFile>>> kept_;
};

// Whether `part_no` may name an own kit's model file: not empty, no path
// separator, no "..", no drive colon and no control character.
bool is_plain_file_name(std::string_view part_no);

// The program's built-in kit data (compiled in).
BuiltinKitData builtin_kit_data();

// The process-wide catalogue's operations, as the editor and server call them.
namespace kits {
inline const std::vector<KitFile> &builtin_kit_files() { return KitCatalogue::global().builtin_kit_files(); }
inline const std::vector<KitFile> &user_kit_files() { return KitCatalogue::global().user_kit_files(); }
inline std::vector<const KitFile *> all_kit_files() { return KitCatalogue::global().all_kit_files(); }
inline const Kit *find_kit(std::string_view maker, std::string_view part_no) {
    return KitCatalogue::global().find_kit(maker, part_no);
}
[[nodiscard]] inline Status add_own_kit(Kit kit, std::string_view model) {
    return KitCatalogue::global().add_own_kit(std::move(kit), model);
}
[[nodiscard]] inline Status remove_own_kit(std::string_view part_no) {
    return KitCatalogue::global().remove_own_kit(part_no);
}
inline void forget_user_kit_files() { KitCatalogue::global().forget_user_kit_files(); }
inline std::optional<std::string> model_bytes(std::string_view name, std::uint64_t max_bytes = UINT64_MAX,
                                              std::uint64_t *over = nullptr) {
    return KitCatalogue::global().model_bytes(name, max_bytes, over);
}
inline std::optional<std::string_view> builtin_preview(std::string_view name) {
    return KitCatalogue::global().builtin_preview(name);
}
} // namespace kits

} // namespace cv::tracklib
