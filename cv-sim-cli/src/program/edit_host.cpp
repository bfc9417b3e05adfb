/*
 * Builds an edit session over the plan, gives it a writer that refuses to replace a file another
 * program changed, and wraps it in a host. The writer owns the last known identity of each file
 * and carries it from save to save.
 */
#include "program/edit_host.hpp"

#include <fmt/format.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::program {

namespace {

std::string changed_text(const std::filesystem::path &file) {
    return fmt::format("{} was changed by another program since this server read it: the save is refused and "
                       "the file keeps that version (start cv-sim serve --edit on it again to edit it)",
                       file.string());
}

} // namespace

std::unique_ptr<server::EditHost> headless_session(const tracklib::Library &lib, Layout layout,
                                                   std::optional<std::filesystem::path> layout_path,
                                                   TrainsFile trains,
                                                   std::optional<std::filesystem::path> trains_path,
                                                   ReadFiles read) {
    // `layout_path` is copied, not moved, because the writer below captures it too.
    edit::EditSession s(lib, std::move(layout), layout_path);
    // Trains without a file: the session saves the layout and then tells
    // that the vehicle changes are not saved; a layout that cannot be
    // written is told as such.
    s.set_trains(std::move(trains), trains_path.value_or(std::filesystem::path()));
    s.set_writer([layout_path, known = std::move(read)](const std::filesystem::path &file,
                                                        std::string_view text) mutable -> Status {
        // A file other than the layout counts as the trains file, and so does every file when
        // there is no layout path. The choice picks both the identity and the size limit.
        const bool is_layout = layout_path && file == *layout_path;
        std::optional<FileIdentity> &was = is_layout ? known.layout : known.trains;
        auto written = write_unless_changed(file, text, was, is_layout ? kLayoutFileLimit : kTrainsFileLimit);
        // Two outcomes are told apart: a failed result is an i/o error, while a good but empty one
        // means the file no longer matches `was`.
        if (!written.ok())
            return fail_kind(ErrorKind::io, written.take_error());
        if (!*written)
            return fail(changed_text(file));
        // Without this the next save would compare against the version before this one and take
        // our own write for another program's.
        was = std::move(*written);
        return {};
    });
    return std::make_unique<server::SessionHost>(std::move(s));
}

} // namespace cv::program
