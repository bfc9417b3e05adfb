// Opening a session from a layout file, for editing the file without the
// editor.

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/edit/session.hpp"
#include "cv/edit/refresh.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::edit {

namespace {

// The file's text as `load_layout_file` and `load_trains_file` read it,
// with the identity of the bytes read (the stamp taken first: see
// `identity_of`).
Result<std::string> read_known(const std::filesystem::path &path, const FileLimit &limit,
                               std::optional<FileIdentity> *identity) {
    const std::optional<FileStamp> stamp = identity ? stamp_of(path) : std::nullopt;
    auto text = read_file(path, limit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    if (stamp)
        *identity = identity_of(*stamp, *text);
    return text;
}

} // namespace

Result<EditSession> EditSession::open(const tracklib::Library &library,
                                      const std::filesystem::path &path, OpenedFiles *read) {
    std::optional<FileIdentity> layout_identity, trains_identity;
    auto text = read_known(path, kLayoutFileLimit, read ? &layout_identity : nullptr);
    auto layout = text.ok() ? layout_from_json(*text) : Result<Layout>(text.take_error());
    if (!layout.ok())
        return fail(fmt::format("cannot open {}: {}", path_text(path), layout.error()));
    // What the editor derives on loading; the next save writes it back.
    // The grade refit alone does not count as a change.
    const DerivedCounts derived = refresh_derived(*layout);
    EditSession s(library, std::move(*layout), path);
    s.dirty_ = derived.sections_split != 0 || derived.bridges_refitted != 0;
    const std::filesystem::path trains_path =
        path.parent_path() / fmt::format("{}.cv-trains.json", layout_name_from_path(path));
    if (auto trains_text = read_known(trains_path, kTrainsFileLimit, read ? &trains_identity : nullptr);
        trains_text.ok())
        if (auto trains = trains_from_json(*trains_text); trains.ok()) {
            s.set_trains(std::move(*trains), trains_path);
            if (read)
                read->trains = trains_identity;
        }
    if (read)
        read->layout = layout_identity;
    return s;
}

} // namespace cv::edit
