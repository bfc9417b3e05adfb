/*
 * Converts the trains file between text, memory and disk, giving errors an io or json kind so
 * callers can tell an unreadable file from bad content. Loading reads with a size limit, parses,
 * checks the version and only then maps the records; saving serialises completely before it
 * touches the path.
 */
#include "cv/layout/file/trains_file.hpp"

#include "cv/base/atomic_file.hpp"
#include "cv/base/check.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "file/records/trains.hpp"
#include "file_text.hpp"

namespace cv {

namespace {
std::size_t text_size_guess(const TrainsFile &t) {
    return 600 * t.vehicles.size() + 300 * t.consists.size() + 2500 * t.road_vehicles.size() + 1024;
}
} // namespace

// For data known to serialise: a failure here trips CV_CHECK, whereas trains_to_json_checked
// returns it as an error.
std::string trains_to_json(const TrainsFile &t) {
    auto text = file_text::root_text(t, false, text_size_guess(t));
    CV_CHECK(text.ok(), "trains serialise");
    return std::move(text).value();
}

Result<std::string> trains_to_json_checked(const TrainsFile &t) {
    return file_text::root_text(t, true, text_size_guess(t));
}

Result<TrainsFile> trains_from_json(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc.ok())
        return fail_kind(ErrorKind::json, doc.take_error());
    // The version is checked on the raw document, before its keys are interpreted.
    CV_TRY(check_format_version(claimed_format_version(*doc)));
    auto file = json::read<TrainsFile>(std::move(*doc));
    if (!file.ok())
        return fail_kind(ErrorKind::json, file.take_error());
    return file;
}

Result<TrainsFile> load_trains_file(const std::filesystem::path &path) {
    auto text = read_file(path, kTrainsFileLimit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    return trains_from_json(*text);
}

Status save_trains_file(const std::filesystem::path &path, const TrainsFile &t) {
    CV_ASSIGN_OR_RETURN(std::string text, trains_to_json_checked(t));
    text.push_back('\n');
    auto st = write_atomic(path, text);
    if (!st.ok())
        return fail_kind(ErrorKind::io, st.take_error());
    return {};
}

// Fewer than two bodies leaves the list empty, meaning one undivided vehicle.
void split_bodies_evenly(Vehicle &v, unsigned count) {
    v.bodies_mm.clear();
    if (count >= 2)
        v.bodies_mm.assign(count, v.length_over_buffers_mm / count);
}

} // namespace cv
