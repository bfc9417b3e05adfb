#pragma once
// The layout file `<name>.cv-layout.json`: its text, its load with the
// version check and the repairs and checks every loaded layout goes
// through, and saving it so that a saved file always loads again.
//
// Load errors are one text each, by kind: "i/o: ..." (file access),
// "json: ..." (syntax or a record that does not read),
// "unsupported format_version N (this build reads 1)" and
// "damaged layout: ..." (the reference check).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "cv/base/read_file.hpp"
#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

// The pretty-printed text of the layout, without a final line feed. A number
// that is not finite is written as null (and then does not read back where
// the key takes no null): use `layout_to_json_checked` to save.
std::string layout_to_json(const Layout &l);

// The same text, or an error naming the record and key of the first number
// that is not finite where the file would not read it back.
[[nodiscard]] Result<std::string> layout_to_json_checked(const Layout &l);

// Parse, version check, records, then the repairs and the reference check
// below. On failure nothing of the layout read so far is returned.
[[nodiscard]] Result<Layout> layout_from_json(std::string_view text);

// The records of an already parsed document (no version check, no repairs);
// the error is the reader's message without "json: ".
[[nodiscard]] Result<Layout> layout_from_value(json::Value doc);

// The `format_version` a document claims: a non-negative integer member of
// the root object, else 0 (missing, negative, fractional, not a number, or a
// root that is not an object).
std::uint64_t claimed_format_version(const json::Value &doc);

// "unsupported format_version N (this build reads 1)" unless `found` is 1.
[[nodiscard]] Status check_format_version(std::uint64_t found);

// What a layout file may hold: the largest limit of all files read whole.
inline constexpr FileLimit kLayoutFileLimit{kMaxFileBytes, "a layout file"};

// Reads and loads a layout file; a file that cannot be read gives "i/o: ...":
// only a regular file up to `limit` is read (`read_file`).
[[nodiscard]] Result<Layout> load_layout_file(const std::filesystem::path &path,
                                              const FileLimit &limit = kLayoutFileLimit);

// The file's text, a line feed at its end, of at most `max_bytes`, so that
// the file reads back under the same limit: the checked pretty text, else
// (a plan too large for it) the same document without white space, else an
// error naming both sizes and the limit.
[[nodiscard]] Result<std::string> layout_file_text(const Layout &l,
                                                   std::size_t max_bytes = kLayoutFileLimit.bytes);

// Writes `layout_file_text` in place of `path` through a temporary file, so
// that on any failure, a plan too large for the file included, the previous
// file stays.
[[nodiscard]] Status save_layout_file(const std::filesystem::path &path, const Layout &l,
                                      std::size_t max_bytes = kLayoutFileLimit.bytes);

// "Station" for ".../Station.cv-layout.json", "yard" for "yard.json", else
// the whole file name; suffixes are compared exactly.
std::string layout_name_from_path(const std::filesystem::path &path);

// ---- repairs and checks run by every load ------------------------------------

// Nodes that share an id: each edge end goes to the nearest of them (plan
// distance to the geometry's end, lower index on ties); the first used one
// keeps the id, the other used ones become "<id>#<k>", unused ones are
// removed. Returns the number of nodes renamed or removed. `node_ids`, if
// given, ends as the map of the repaired nodes' ids to their positions.
std::size_t fix_duplicate_node_ids(Layout &l, IdMap *node_ids = nullptr);

// Clears every toe that is a leg end of another turnout; returns how many.
std::size_t drop_conflicting_toes(Layout &l);

// Removes the modules that no board names in its `module`; returns how many.
std::size_t drop_unboarded_modules(Layout &l);

// Edges end at existing nodes and have a finite, non-negative length;
// turnouts stand at existing nodes and name existing edges. `node_ids`, if
// given, maps the nodes' ids to their positions, as the repair above leaves
// it.
[[nodiscard]] Status check_references(const Layout &l, const IdMap *node_ids = nullptr);

} // namespace cv
