#pragma once
// Ids longer than a new one may be. Ids stand in every reply that names what
// an edit changed and in the checks' findings, so an edit that would make
// an id longer than `kMaxIdBytes` is refused. Earlier versions wrote plans
// and trains files with longer ones: those open with their ids as written,
// and each long id is named where the file holds it ("nodes[0].id"), so
// that the user finds it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

struct Layout;
struct TrainsFile;

// The most bytes a new id may hold: far above any id a program or a user
// gives.
inline constexpr std::size_t kMaxIdBytes = 1024;

// "an id has at most 1024 bytes, this one 1025"
std::string id_too_long_text(std::size_t bytes);

struct LongId {
    std::string where;   // "nodes[0].id", "plan_edits.flex[2].id": the file's key and position
    std::string_view id; // into the records it was found in
};

// Every id over `kMaxIdBytes`, list by list in the file's order of keys.
std::vector<LongId> long_ids(const Layout &l);
std::vector<LongId> long_ids(const TrainsFile &t);

// "nodes[0].id has 1025 bytes, more than the 1024 a new id may have": the
// finding of one, which keeps it as it was written.
std::string long_id_text(const LongId &id);

} // namespace cv
