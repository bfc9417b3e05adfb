#pragma once
// The answer to a viewer's "geometry" query, within the reply limit. The
// layout view document of a club's plan is 90 MB and more, two thirds of it
// its ground's mesh, and no reply may hold more than kMaxQueuedOut bytes:
// such a document goes out without its largest lists, which it names under
// "parts" ({"count": items, "part": name} each, by name), and a viewer asks
// for each of them apart, a page at a time:
//
//   {"type":"Query","what":"geometry","args":{"part":"terrain.mesh.points"},"since":0}
//   -> {"from":0,"items":[...],"next":712000,"part":"terrain.mesh.points","total":2204571}
//
// `since` is the index of the page's first item (0 when absent) and
// `limit` the most items it holds; a page holds as many as fit, and "next"
// is the `since` of the page after it, left out on the last. A part is
// named by its place in the document: a list of it ("turnouts"), a list of
// one of its objects ("terrain.z"), or one of the mesh's two lists
// ("terrain.mesh.points", "terrain.mesh.triangles"), which are written
// straight from the mesh. A document that fits goes out whole, as before.
//
// The sizes are counted before a reply is made, and the mesh's lists are
// never made as JSON values: a document too large for a reply is not built
// only to be refused, nor held whole in memory.

#include <cstddef>
#include <optional>
#include <string>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"

namespace cv::server {

class Simulator;

// What a "geometry" query asks for: the document (no part), or a page of
// one of its lists.
struct GeometryAsk {
    std::optional<std::string> part;
    u64 since = 0;
    std::optional<u64> limit;
    bool operator==(const GeometryAsk &) const = default;
};

// The ask of a query's `args` ({"part": name}, or anything without "part")
// and its `since` and `limit`; an error text for a part that is not a
// string.
[[nodiscard]] Result<GeometryAsk> geometry_ask(const json::Value &args, std::optional<u64> since,
                                               std::optional<u64> limit);

// The QueryResult line (`ServerMsg::to_line`) answering `ask` of the
// geometry of `sim`, of at most `max_bytes` bytes. An error object
// ({"error": text}) answers a part the document does not have, and a
// document or page that cannot be made to fit.
std::string geometry_line(const Simulator &sim, const GeometryAsk &ask, std::size_t max_bytes);

} // namespace cv::server
