/*
 * Converts a snapshot of Orvinta's registries to text and back and keeps it in a file beside the
 * layout. Reading checks the encoding, then the shape, then the version, and ends with the
 * registries in canonical form. The last two functions work on loose JSON that has not been
 * through that reading.
 */
#include "cv/orvinta/snapshot.hpp"

#include <tuple>

#include <fmt/format.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/json/errors.hpp"
#include "cv/json/record.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/protocol/any_value.hpp"

namespace cv::json {

namespace {
// Turns away registries of another JSON type while the record is being read, so a SnapshotFile
// made from text holds an object there.
Status registries_object(const Value &v) {
    if (!v.is_object())
        return fail(invalid_type(describe(v), "a map"));
    return {};
}
} // namespace

template <> struct Record<ov::SnapshotFile> {
    using S = ov::SnapshotFile;
    static constexpr std::string_view name = "SnapshotFile";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        req("registries", &S::registries).checked(registries_object),
    };
};

} // namespace cv::json

namespace cv::ov {

namespace {
// A snapshot holds what Orvinta sent; the editor keeps it in memory
// anyway, so a file of this size is far beyond any real one.
constexpr FileLimit kSnapshotLimit{std::size_t{256} << 20, "an Orvinta snapshot"};

Status unknown_version(std::string_view version) {
    return fail(fmt::format("an Orvinta snapshot of format_version {}: this program reads version {}", version,
                            kSnapshotFormatVersion));
}
} // namespace

std::filesystem::path snapshot_path(const std::filesystem::path &layout_path) {
    return layout_path.parent_path() / (layout_name_from_path(layout_path) + ".cv-ov.json");
}

// Sorted keys and the fixed order of the two members give equal registries equal text.
std::string snapshot_text(const SnapshotFile &s) {
    json::Writer w(true);
    w.begin_object();
    w.key("format_version");
    w.uint(s.format_version);
    w.key("registries");
    protocol::write_sorted(w, s.registries);
    w.end_object();
    std::string text = w.take();
    text.push_back('\n');
    return text;
}

Result<SnapshotFile> snapshot_from_text(std::string_view text) {
    if (!json::is_utf8(text))
        return fail("stream did not contain valid UTF-8");
    CV_ASSIGN_OR_RETURN(SnapshotFile file, json::from_library_text<SnapshotFile>(text));
    if (file.format_version != kSnapshotFormatVersion)
        return unknown_version(std::to_string(file.format_version)).take_error();
    // Read with every member kept in file order: the registries are held as
    // the server holds a peer's values, in key order with the later of
    // repeated keys.
    file.registries = protocol::canonical(std::move(file.registries));
    return file;
}

Result<SnapshotFile> read_snapshot(const std::filesystem::path &path) {
    auto text = read_regular_file(path, kSnapshotLimit);
    if (!text.ok())
        return fail(text.error().reason);
    return snapshot_from_text(*text);
}

Status save_snapshot(const std::filesystem::path &path, const SnapshotFile &s) {
    return write_atomic(path, snapshot_text(s));
}

// A file that is no object or has no format_version passes, as registries_of takes such input too.
// Where the member exists it has to be an unsigned integer; the same number written as a string is
// refused.
Status check_snapshot_version(const json::Value &file) {
    const json::Value *v = file.is_object() ? file.find("format_version") : nullptr;
    if (!v || (v->kind() == json::Kind::UInt && v->as_uint() == kSnapshotFormatVersion))
        return {};
    return unknown_version(json::to_string(*v, false));
}

// Takes a snapshot or bare registries: a registries member is returned as it stands, whatever its
// type, and an object without one is returned whole. Other input gives an empty object.
json::Value registries_of(const json::Value &file) {
    if (!file.is_object())
        return json::Value(json::Object{});
    if (const json::Value *r = file.find("registries"))
        return *r;
    return file;
}

} // namespace cv::ov
