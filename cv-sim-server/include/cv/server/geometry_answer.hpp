#pragma once
// The answer to a viewer's "geometry" query, within the reply limit. The
// layout view document of a club's plan is 90 MB and more, two thirds of it
// its ground's mesh, and no reply may hold more than kMaxQueuedOut bytes:
// such a document goes out without its largest lists, which it names under
// "parts" ({"count": items, "part": name} each, by name), with the number
// of the set of parts kept for it ("parts_of"), and a viewer asks for each
// of them apart, a page at a time:
//
//   {"type":"Query","what":"geometry","args":{"part":"terrain.mesh.points","parts_of":3},"since":0}
//   -> {"from":0,"items":[...],"next":712000,"part":"terrain.mesh.points","parts_of":3,
//       "total":2204571}
//
// `since` is the index of the page's first item (0 when absent) and
// `limit` the most items it holds; a page holds as many as fit, and "next"
// is the `since` of the page after it, left out on the last. A part is
// named by its place in the document: a list of it ("turnouts"), a list of
// one of its objects ("terrain.z"), or one of the mesh's two lists
// ("terrain.mesh.points", "terrain.mesh.triangles").
//
// The parts are kept as the document had them when it was asked for, so
// that a viewer puts together one document while the plan is edited
// meanwhile (it asks again once told the layout changed); without
// "parts_of" a page comes from the parts kept last. A few sets are kept,
// each for a while after its last page (the least used go first past the
// bounds). A document that fits goes out whole, as before.
//
// The sizes are counted before a reply is made, and the mesh's lists are
// never made as JSON values: a document too large for a reply is not built
// only to be refused, nor held whole in memory.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"

namespace cv {
struct GroundMesh;
}

namespace cv::server {

class Simulator;

// What a "geometry" query asks for: the document (no part), or a page of
// one of its lists, of the parts kept under `parts_of` (none: the last).
struct GeometryAsk {
    std::optional<std::string> part;
    u64 since = 0;
    std::optional<u64> limit;
    std::optional<u64> parts_of;
    bool operator==(const GeometryAsk &) const = default;
};

// The ask of a query's `args` ({"part": name, "parts_of": number}, or
// anything without "part") and its `since` and `limit`; an error text for
// a part that is not a string or a "parts_of" that is not a number.
[[nodiscard]] Result<GeometryAsk> geometry_ask(const json::Value &args, std::optional<u64> since,
                                               std::optional<u64> limit);

// The document's parts as answers keep them, and the answers.
class GeometryParts {
  public:
    // Sets of parts kept at most, the bytes their lists' texts take
    // together (the mesh is held by its ground), and how long a set is
    // kept after its last page: a few viewers of a club's plan paging at
    // once keep theirs.
    static constexpr std::size_t kMaxKept = 8;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{192} << 20;
    static constexpr std::chrono::seconds kKeptFor{30};

    GeometryParts();
    ~GeometryParts();
    GeometryParts(const GeometryParts &) = delete;
    GeometryParts &operator=(const GeometryParts &) = delete;

    struct Answer {
        std::string line; // the QueryResult line, at most the limit
        // The number of the set of parts kept for a document that came in
        // parts (its "parts_of"); none for a whole document, a page or an
        // error.
        std::optional<u64> parts_of;
    };
    // The answer to `ask` at `now`, of at most `max_bytes` bytes: the
    // document of `sim` for an ask without a part (its parts kept when it
    // has any), a page of the parts kept for an ask with one (`sim` is not
    // read). An error object ({"error": text}) answers a page of parts not
    // kept (any more), a part the document does not have, and a document
    // or page that cannot be made to fit.
    Answer answer(const Simulator *sim, const GeometryAsk &ask, std::chrono::steady_clock::time_point now,
                  std::size_t max_bytes);
    // Lets go of the sets no page was asked of for kKeptFor (and of the
    // least used past the bounds); whether any went. An answer does it
    // first.
    bool let_go(std::chrono::steady_clock::time_point now);
    // Counts set `parts_of` as used at `now`: a page of it waits its turn
    // behind other answers.
    void keep(u64 parts_of, std::chrono::steady_clock::time_point now);
    // The sets kept, and the bytes of their lists' texts.
    std::size_t kept() const;
    std::size_t kept_bytes() const;

  private:
    struct Kept;

    std::deque<std::unique_ptr<Kept>> kept_; // oldest made first
    u64 next_id_ = 1;
};

} // namespace cv::server
