#include "cv/server/geometry_answer.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv/json/write.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/protocol/any_value.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/queries.hpp"
#include "cv/server/simulator.hpp"
#include "cv/sim/layout_view.hpp"

namespace cv::server {

namespace {

constexpr std::string_view kPoints = "terrain.mesh.points";
constexpr std::string_view kTriangles = "terrain.mesh.triangles";

// What a QueryResult line of "geometry" holds around its data, 49 bytes:
// {"type":"QueryResult","what":"geometry","data":...} and its line feed.
constexpr std::size_t kEnvelope = 64;
// Room for a page's members besides its items, and for the part's name
// (which names a list of the document, so it is short).
constexpr std::size_t kPageRoom = 1024;
// Room for one entry of "parts": {"count":N,"part":"..."}.
constexpr std::size_t kPartEntry = 96;
// The most bytes an answer's line takes, whatever the limit: half of what
// may wait for one client (kMaxQueuedOut). A page goes into a queue that
// may still hold frames, the layout's news or another answer, and a client
// with more than the limit waiting is cut off: pages up to the whole limit
// had three viewers of four paging club57 in the editor cut off.
constexpr std::size_t kMaxAnswerBytes = std::size_t{8} << 20;

std::string line_of(json::Value data) {
    return protocol::ServerMsg(protocol::msg::QueryResult{"geometry", std::move(data)}).to_line();
}

std::string error_line(std::string text) {
    return line_of(error_object(std::move(text)));
}

// The compact text of `v` as a reply writes it (keys sorted).
std::string text_of(const json::Value &v) {
    json::Writer w(false);
    protocol::write_sorted(w, v);
    return w.take();
}

std::size_t number_bytes(double d, std::string &scratch) {
    if (!std::isfinite(d))
        return 4; // null
    scratch.clear();
    json::append_number(scratch, d);
    return scratch.size();
}

std::size_t digits(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

// The mesh's flat lists: x, y, z of each point, three indices a triangle.
std::size_t mesh_count(const GroundMesh &m, std::string_view part) {
    return 3 * (part == kPoints ? m.points.size() : m.triangles.size());
}
double mesh_number(const GroundMesh &m, std::size_t i) {
    const Vec3 &p = m.points[i / 3];
    return i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z;
}
std::uint32_t mesh_index(const GroundMesh &m, std::size_t i) {
    return m.triangles[i / 3][i % 3];
}

// The text of `{"points":[...],"triangles":[...]}`, counted without writing it.
std::size_t mesh_bytes(const GroundMesh &m) {
    std::string scratch;
    std::size_t n = std::string_view(R"({"points":[],"triangles":[]})").size();
    const std::size_t points = mesh_count(m, kPoints), triangles = mesh_count(m, kTriangles);
    for (std::size_t i = 0; i < points; ++i)
        n += number_bytes(mesh_number(m, i), scratch);
    for (std::size_t i = 0; i < triangles; ++i)
        n += digits(mesh_index(m, i));
    // The commas between items.
    return n + (points > 0 ? points - 1 : 0) + (triangles > 0 ? triangles - 1 : 0);
}

// The text of `"key":` in an object.
std::size_t key_bytes(std::string_view key) {
    std::string s;
    json::append_string(s, key);
    return s.size() + 1;
}

// The list of the document at `part` ("a" or "a.b"), or none.
const json::Value *list_at(const json::Value &doc, std::string_view part) {
    const std::size_t dot = part.find('.');
    const json::Value *v = doc.is_object() ? doc.find(part.substr(0, dot)) : nullptr;
    if (v && dot != std::string_view::npos)
        v = v->is_object() ? v->find(part.substr(dot + 1)) : nullptr;
    return v && v->is_array() ? v : nullptr;
}

// Takes the list at `part` out of the document.
void take_out(json::Value &doc, std::string_view part) {
    const std::size_t dot = part.find('.');
    json::Object &top = doc.as_object();
    auto erase = [](json::Object &o, std::string_view key) {
        std::erase_if(o, [&](const json::Member &m) { return m.key == key; });
    };
    if (dot == std::string_view::npos)
        return erase(top, part);
    for (json::Member &m : top)
        if (m.key == part.substr(0, dot) && m.value.is_object())
            erase(m.value.as_object(), part.substr(dot + 1));
}

struct Candidate {
    std::string part;
    std::size_t bytes = 0; // the member's text, its key and comma with it
    std::size_t count = 0;
};

// The document's lists, and its own size as a reply writes it.
struct Sized {
    std::vector<Candidate> lists;
    std::size_t bytes = 0;
};
Sized sized(const json::Value &doc) {
    Sized out;
    out.bytes = 2; // {}
    bool first = true;
    for (const json::Member &m : doc.as_object()) {
        const std::string text = text_of(m.value);
        out.bytes += (first ? 0 : 1) + key_bytes(m.key) + text.size();
        first = false;
        if (m.value.is_array()) {
            out.lists.push_back({std::string(m.key), 1 + key_bytes(m.key) + text.size(),
                                 m.value.as_array().size()});
        } else if (m.value.is_object()) {
            for (const json::Member &inner : m.value.as_object())
                if (inner.value.is_array())
                    out.lists.push_back(
                        {fmt::format("{}.{}", std::string_view(m.key), std::string_view(inner.key)),
                         1 + key_bytes(inner.key) + text_of(inner.value).size(),
                         inner.value.as_array().size()});
        }
    }
    return out;
}

// A list of the document kept apart: its items' texts one after another,
// each ending where `ends` says.
struct KeptList {
    std::string part;
    std::string text;
    std::vector<std::size_t> ends;
};

KeptList kept_list(std::string part, const json::Value &list) {
    KeptList k{std::move(part), {}, {}};
    k.ends.reserve(list.as_array().size());
    for (const json::Value &item : list.as_array()) {
        json::Writer w(false);
        protocol::write_sorted(w, item);
        k.text += w.buffer();
        k.ends.push_back(k.text.size());
    }
    return k;
}

// The document of `sim`, whole when it fits; else without its parts, which
// go into `lists` (and the mesh into `mesh`).
std::string whole_or_parts(const Simulator &sim, std::size_t max_bytes, u64 id,
                           std::shared_ptr<const GroundMesh> &mesh_apart,
                           std::vector<KeptList> &lists, bool &in_parts) {
    Simulator::GeometryApart g = sim.geometry_apart();
    if (!g.doc.is_object())
        return line_of(std::move(g.doc));
    json::Value *terrain = g.doc.find("terrain");
    if (!(terrain && terrain->is_object()))
        g.mesh.reset();
    Sized doc = sized(g.doc);
    const std::size_t mesh = g.mesh ? key_bytes("mesh") + 1 + mesh_bytes(*g.mesh) : 0;
    if (kEnvelope + doc.bytes + mesh <= max_bytes) {
        if (g.mesh)
            json::set_member(g.doc.find("terrain")->as_object(), "mesh",
                             sim::view::mesh_json(*g.mesh));
        return line_of(std::move(g.doc));
    }

    // Too large: the mesh's lists go apart first, then the largest of the
    // others until the rest fits.
    std::vector<Candidate> parts;
    if (g.mesh) {
        parts.push_back({std::string(kPoints), 0, mesh_count(*g.mesh, kPoints)});
        parts.push_back({std::string(kTriangles), 0, mesh_count(*g.mesh, kTriangles)});
    }
    std::sort(doc.lists.begin(), doc.lists.end(),
              [](const Candidate &a, const Candidate &b) { return a.bytes > b.bytes; });
    std::size_t rest = doc.bytes;
    auto fits = [&] {
        return kEnvelope + rest + key_bytes("parts") + key_bytes("parts_of") + 24 +
                   kPartEntry * (parts.size() + 1) <=
               max_bytes;
    };
    for (const Candidate &c : doc.lists) {
        if (fits())
            break;
        lists.push_back(kept_list(c.part, *list_at(g.doc, c.part)));
        take_out(g.doc, c.part);
        rest -= c.bytes;
        parts.push_back(c);
    }
    if (!fits()) {
        lists.clear();
        return error_line(fmt::format(
            "the geometry is {} bytes without its lists, more than the {} a reply may hold", rest,
            max_bytes));
    }
    std::sort(parts.begin(), parts.end(),
              [](const Candidate &a, const Candidate &b) { return a.part < b.part; });
    json::Array named;
    for (const Candidate &p : parts)
        named.emplace_back(
            json::make_object({{"count", json::Value(static_cast<std::uint64_t>(p.count))},
                               {"part", json::Value(p.part)}}));
    json::set_member(g.doc.as_object(), "parts", json::Value(std::move(named)));
    json::set_member(g.doc.as_object(), "parts_of", json::Value(static_cast<std::uint64_t>(id)));
    std::string line = line_of(std::move(g.doc));
    if (line.size() > max_bytes) {
        lists.clear();
        return error_line(
            fmt::format("the geometry's answer is {} bytes without its lists, more than the {} a "
                        "reply may hold",
                        line.size(), max_bytes));
    }
    mesh_apart = std::move(g.mesh);
    in_parts = true;
    return line;
}

// One page of a list of `total` items whose i-th item's text `item(i)`
// appends, from `since`, at most `limit` items and as many as fit.
template <class Item>
std::string page(std::string_view part, u64 parts_of, std::size_t total, const GeometryAsk &ask,
                 std::size_t max_bytes, const Item &item) {
    const std::size_t from = static_cast<std::size_t>(std::min<u64>(ask.since, total));
    const std::size_t budget =
        max_bytes > kEnvelope + kPageRoom ? max_bytes - kEnvelope - kPageRoom : 0;
    // As `ServerMsg::to_line` writes the page's object, its keys in order;
    // the items go straight into the line, which is up to the whole limit.
    std::string line = fmt::format(
        R"({{"type":"QueryResult","what":"geometry","data":{{"from":{},"items":[)", from);
    const std::size_t items_at = line.size();
    std::string one;
    std::size_t next = from;
    while (next < total && (!ask.limit || next - from < *ask.limit)) {
        one.clear();
        item(next, one);
        if (line.size() - items_at + 1 + one.size() > budget) {
            if (next == from)
                return error_line(fmt::format(
                    "item {} of the geometry's {} is {} bytes, more than the {} a reply "
                    "may hold",
                    next, part, one.size(), max_bytes));
            break;
        }
        if (next > from)
            line.push_back(',');
        line += one;
        ++next;
    }
    line += ']';
    if (next < total)
        line += fmt::format(R"(,"next":{})", next);
    line += R"(,"part":)";
    json::append_string(line, part);
    line += fmt::format(R"(,"parts_of":{},"total":{}}}}})", parts_of, total);
    line.push_back('\n');
    return line;
}

// The error of a part that the parts `names` (of geometry `id`) have not.
std::string no_part(std::string_view part, u64 id, const std::vector<std::string> &names) {
    // Quoted in part only: the name came from a client.
    constexpr std::size_t kQuoted = 200;
    std::string listed;
    for (const std::string &n : names)
        listed += (listed.empty() ? "" : ", ") + n;
    return error_line(fmt::format("the parts of geometry {} have no list {}{}: they are {}", id,
                                  part.substr(0, kQuoted), part.size() > kQuoted ? "..." : "",
                                  listed));
}

} // namespace

struct GeometryParts::Kept {
    u64 id = 0;
    std::chrono::steady_clock::time_point used;
    std::shared_ptr<const GroundMesh> mesh;
    std::vector<KeptList> lists;
    std::size_t bytes = 0;
};

GeometryParts::GeometryParts() = default;
GeometryParts::~GeometryParts() = default;

std::size_t GeometryParts::kept() const { return kept_.size(); }

std::size_t GeometryParts::kept_bytes() const {
    std::size_t n = 0;
    for (const auto &k : kept_)
        n += k->bytes;
    return n;
}

bool GeometryParts::let_go(std::chrono::steady_clock::time_point now) {
    const std::size_t was = kept_.size();
    std::erase_if(kept_, [&](const std::unique_ptr<Kept> &k) { return now - k->used > kKeptFor; });
    while (kept_.size() > kMaxKept || (kept_.size() > 1 && kept_bytes() > kMaxKeptBytes))
        kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                     [](const std::unique_ptr<Kept> &a, const std::unique_ptr<Kept> &b) {
                                         return a->used < b->used;
                                     }));
    return kept_.size() < was;
}

void GeometryParts::keep(u64 parts_of, std::chrono::steady_clock::time_point now) {
    for (const auto &k : kept_)
        if (k->id == parts_of)
            k->used = std::max(k->used, now);
}

Result<GeometryAsk> geometry_ask(const json::Value &args, std::optional<u64> since,
                                 std::optional<u64> limit) {
    GeometryAsk ask;
    ask.since = since.value_or(0);
    ask.limit = limit;
    const json::Value *part = args.is_object() ? args.find("part") : nullptr;
    if (part && !part->is_null()) {
        if (!part->is_string())
            return fail("part must be the name of one of the geometry's lists, as \"turnouts\" or "
                        "\"terrain.mesh.points\"");
        ask.part = std::string(part->as_string());
    }
    const json::Value *of = args.is_object() ? args.find("parts_of") : nullptr;
    if (of && !of->is_null()) {
        if (of->kind() != json::Kind::UInt)
            return fail("parts_of must be the number the geometry's answer gave its parts");
        ask.parts_of = of->as_uint();
    }
    return ask;
}

GeometryParts::Answer GeometryParts::answer(const Simulator *sim, const GeometryAsk &ask,
                                            std::chrono::steady_clock::time_point now,
                                            std::size_t max_bytes) {
    max_bytes = std::min(max_bytes, kMaxAnswerBytes);
    (void)let_go(now);
    if (!ask.part) {
        if (!sim)
            return {error_line("no simulator to answer the geometry of"), std::nullopt};
        auto k = std::make_unique<Kept>();
        k->id = next_id_;
        Answer a;
        // A club plan's document takes seconds to make (tens under load): the
        // set is dated from when it was made, so that its first page is not
        // already past the time a set is kept.
        const auto making = std::chrono::steady_clock::now();
        bool in_parts = false;
        a.line = whole_or_parts(*sim, max_bytes, k->id, k->mesh, k->lists, in_parts);
        if (in_parts) {
            a.parts_of = k->id;
            ++next_id_;
            k->used = now + (std::chrono::steady_clock::now() - making);
            for (const KeptList &l : k->lists)
                k->bytes += l.text.size() + l.ends.size() * sizeof(std::size_t);
            kept_.push_back(std::move(k));
            (void)let_go(now);
        }
        return a;
    }
    Kept *k = nullptr;
    if (ask.parts_of) {
        for (const auto &kept : kept_)
            if (kept->id == *ask.parts_of)
                k = kept.get();
    } else if (!kept_.empty()) {
        k = kept_.back().get();
    }
    if (!k)
        return {error_line(ask.parts_of ? fmt::format("the parts of geometry {} are no longer kept: "
                                                      "ask for the geometry again",
                                                      *ask.parts_of)
                                        : std::string("no geometry's parts are kept: ask for the "
                                                      "geometry first")),
                std::nullopt};
    k->used = now;
    const std::string_view part = *ask.part;
    if (k->mesh && (part == kPoints || part == kTriangles)) {
        const GroundMesh &m = *k->mesh;
        if (part == kPoints)
            return {page(part, k->id, mesh_count(m, kPoints), ask, max_bytes,
                         [&](std::size_t i, std::string &out) {
                             const double d = mesh_number(m, i);
                             if (std::isfinite(d))
                                 json::append_number(out, d);
                             else
                                 out += "null";
                         }),
                    std::nullopt};
        return {page(part, k->id, mesh_count(m, kTriangles), ask, max_bytes,
                     [&](std::size_t i, std::string &out) { out += std::to_string(mesh_index(m, i)); }),
                std::nullopt};
    }
    for (const KeptList &l : k->lists)
        if (l.part == part)
            return {page(part, k->id, l.ends.size(), ask, max_bytes,
                         [&](std::size_t i, std::string &out) {
                             const std::size_t from = i == 0 ? 0 : l.ends[i - 1];
                             out.append(l.text, from, l.ends[i] - from);
                         }),
                    std::nullopt};
    std::vector<std::string> names;
    if (k->mesh)
        names = {std::string(kPoints), std::string(kTriangles)};
    for (const KeptList &l : k->lists)
        names.push_back(l.part);
    std::sort(names.begin(), names.end());
    return {no_part(part, k->id, names), std::nullopt};
}

} // namespace cv::server
