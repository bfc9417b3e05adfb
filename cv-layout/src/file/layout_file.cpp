#include "cv/layout/file/layout_file.hpp"

#include <fmt/format.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/check.hpp"
#include "cv/base/utf8.hpp"
#include "cv/json/parse.hpp"
#include "file/records/layout.hpp"
#include "file_text.hpp"

namespace cv {

namespace {
// A guess of the text's size that spares most of the buffer's regrowth.
std::size_t text_size_guess(const Layout &l) {
    return 200 * l.nodes.size() + 700 * l.edges.size() + 1500 * l.turnouts.size() +
           300 * l.buildings.size() + 4096;
}
} // namespace

std::string layout_to_json(const Layout &l) {
    auto text = file_text::root_text(l, false, text_size_guess(l));
    CV_CHECK(text.ok(), "layout serialises");
    return std::move(text).value();
}

Result<std::string> layout_to_json_checked(const Layout &l) {
    // A code the reader refuses would make the whole file unreadable.
    for (std::size_t i = 0; i < l.magnets.size(); ++i) {
        auto code = json::check_magnet_code(l.magnets[i].code);
        if (!code.ok())
            return fail(fmt::format("cannot save: magnets element {} (id {}): {}", i,
                                    l.magnets[i].id, std::move(code).error()));
    }
    return file_text::root_text(l, true, text_size_guess(l));
}

std::uint64_t claimed_format_version(const json::Value &doc) {
    if (!doc.is_object())
        return 0;
    const json::Value *v = doc.find("format_version");
    if (!v || v->kind() != json::Kind::UInt)
        return 0;
    return v->as_uint();
}

Status check_format_version(std::uint64_t found) {
    // Compared whole: 4294967297 is not version 1 with its high bits dropped.
    if (found != kLayoutFormatVersion)
        return fail(fmt::format("unsupported format_version {} (this build reads {})", found,
                                kLayoutFormatVersion));
    return {};
}

Result<Layout> layout_from_value(json::Value doc) {
    return json::read<Layout>(std::move(doc));
}

namespace {
// The text as one tree, then the records: the route that names what is wrong.
Result<Layout> read_layout_tree(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc.ok())
        return fail_kind(ErrorKind::json, doc.take_error());
    CV_TRY(check_format_version(claimed_format_version(*doc)));
    auto layout = layout_from_value(std::move(*doc));
    if (!layout.ok())
        return fail_kind(ErrorKind::json, layout.take_error());
    return layout;
}
} // namespace

Result<Layout> layout_from_json(std::string_view text) {
    // A sound file reads its long lists as it is parsed; any other is read
    // again as one tree for its error.
    std::optional<Layout> streamed = json::read_streamed<Layout>(text, [](const json::Value &root) {
        return check_format_version(claimed_format_version(root)).ok();
    });
    Result<Layout> layout = streamed ? Result<Layout>(std::move(*streamed)) : read_layout_tree(text);
    if (!layout.ok())
        return layout;
    Layout &l = *layout;
    IdMap node_ids;
    fix_duplicate_node_ids(l, &node_ids);
    drop_conflicting_toes(l);
    drop_unboarded_modules(l);
    auto refs = check_references(l, &node_ids);
    if (!refs.ok())
        return fail("damaged layout: " + std::move(refs).error());
    return layout;
}

Result<Layout> load_layout_file(const std::filesystem::path &path, const FileLimit &limit) {
    auto text = read_file(path, limit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    return layout_from_json(*text);
}

namespace {
std::string size_text(std::size_t bytes) {
    if (bytes < (std::size_t{1} << 20))
        return fmt::format("{} bytes", bytes);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(1 << 20));
}
} // namespace

Result<std::string> layout_file_text(const Layout &l, std::size_t max_bytes) {
    CV_ASSIGN_OR_RETURN(std::string text, layout_to_json_checked(l));
    text.push_back('\n');
    if (text.size() <= max_bytes)
        return text;
    // The same document without white space, which every reader takes as
    // well; the pretty text goes first, a large plan's text being most of
    // the memory this needs.
    const std::size_t pretty = text.size();
    text = std::string();
    text = file_text::root_text(l, false, pretty / 2, false).value();
    text.push_back('\n');
    if (text.size() <= max_bytes)
        return text;
    return fail(fmt::format("cannot save: the plan's text takes {} ({} with its line breaks), more "
                            "than the {} a layout file may hold; the file was not written",
                            size_text(text.size()), size_text(pretty), size_text(max_bytes)));
}

Status save_layout_file(const std::filesystem::path &path, const Layout &l, std::size_t max_bytes) {
    CV_ASSIGN_OR_RETURN(std::string text, layout_file_text(l, max_bytes));
    auto st = write_atomic(path, text);
    if (!st.ok())
        return fail_kind(ErrorKind::io, st.take_error());
    return {};
}


std::string layout_name_from_path(const std::filesystem::path &path) {
    // Both separators: paths from Windows arrive in files and messages.
    std::string p = path.string();
    std::size_t slash = p.find_last_of("/\\");
    // Bytes that are not UTF-8 become U+FFFD.
    std::string name = utf8::replace_invalid(
        slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1));
    constexpr std::string_view long_suffix = ".cv-layout.json";
    constexpr std::string_view short_suffix = ".json";
    if (name.ends_with(long_suffix))
        return name.substr(0, name.size() - long_suffix.size());
    if (name.ends_with(short_suffix))
        return name.substr(0, name.size() - short_suffix.size());
    return name;
}

} // namespace cv
