// What a COLLADA or FBX file would make Assimp recurse on, looked at
// before Assimp sees it. Assimp's COLLADA parser and its FBX tokenizer and
// parser recurse once per nested element, scope or node record, and both
// build their node trees by recursion through COLLADA's instance_node and
// FBX's connections, with no bound and no guard against a loop: a file of
// a few hundred bytes overflows the stack. So nesting and those graphs are
// bounded here, and a loop is refused.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace {

// ---- a graph of parents over children ---------------------------------------

// Nodes by index, each with the nodes below it. The walk finds a loop, the
// longest chain of levels and what the whole tree below each node makes
// once every repeated child is laid out again (nodes, and a weight the
// caller gives each node).
struct Graph {
    std::vector<std::vector<std::size_t>> below;
    std::vector<std::uint64_t> weight;

    struct Totals {
        std::uint64_t levels = 0, nodes = 0, weight = 0;
    };
    // Per node; `loop` is the node at which a loop closed, when one did.
    std::vector<Totals> totals;
    std::optional<std::size_t> loop;

    static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
        return a > UINT64_MAX - b ? UINT64_MAX : a + b;
    }

    // Depth first from every node without an explicit stack of calls.
    void walk() {
        enum : std::uint8_t { New, Open, Done };
        const std::size_t n = below.size();
        weight.resize(n, 0);
        totals.assign(n, {});
        std::vector<std::uint8_t> state(n, New);
        std::vector<std::pair<std::size_t, std::size_t>> path; // node, next child
        for (std::size_t start = 0; start < n && !loop; ++start) {
            if (state[start] != New)
                continue;
            state[start] = Open;
            path.emplace_back(start, 0);
            while (!path.empty()) {
                auto &[i, next] = path.back();
                if (next == below[i].size()) {
                    Totals t{1, 1, weight[i]};
                    for (std::size_t c : below[i]) {
                        t.levels = std::max(t.levels, totals[c].levels + 1);
                        t.nodes = add(t.nodes, totals[c].nodes);
                        t.weight = add(t.weight, totals[c].weight);
                    }
                    totals[i] = t;
                    state[i] = Done;
                    path.pop_back();
                    continue;
                }
                const std::size_t c = below[i][next++];
                if (state[c] == Open) {
                    loop = c;
                    return;
                }
                if (state[c] == New) {
                    state[c] = Open;
                    path.emplace_back(c, 0);
                }
            }
        }
    }
};

std::string_view local_name(const pugi::xml_node &n) {
    std::string_view s = n.name();
    std::size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// The next element after `n` in document order below `root`, and the
// change of depth on the way there.
pugi::xml_node next_in_order(pugi::xml_node n, const pugi::xml_node &root, int &depth) {
    if (pugi::xml_node c = n.first_child()) {
        ++depth;
        return c;
    }
    while (n != root && !n.next_sibling()) {
        n = n.parent();
        --depth;
    }
    return n == root ? pugi::xml_node() : n.next_sibling();
}

// A reference "#id" as the id; external references are not followed.
std::string_view local_ref(std::string_view url) {
    return url.starts_with('#') ? url.substr(1) : std::string_view();
}

// The bytes of text below an element: what Assimp makes its arrays of.
std::uint64_t text_bytes(const pugi::xml_node &root) {
    std::uint64_t sum = 0;
    int depth = 0;
    for (pugi::xml_node n = root.first_child(); n;) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            sum += std::string_view(n.value()).size();
        n = next_in_order(n, root, depth);
    }
    return sum;
}

Status scan_collada_document(const pugi::xml_document &doc, std::uint64_t limit_nodes,
                             std::uint64_t limit_bytes) {
    // Nesting first: every later walk may rely on it.
    {
        int depth = 1;
        for (pugi::xml_node n = doc.first_child(); n;) {
            if (depth > kMaxNesting && n.type() == pugi::node_element)
                return fail(fmt::format("COLLADA elements nested deeper than {}", kMaxNesting));
            n = next_in_order(n, doc, depth);
        }
    }
    if (pugi::xml_node unit = doc.document_element().child("asset").child("unit")) {
        if (pugi::xml_attribute meter = unit.attribute("meter")) {
            const std::string_view text = meter.value();
            const auto v = detail::number(text);
            if (!v || !std::isfinite(*v) || !(*v > 0))
                return fail(fmt::format("the COLLADA unit of \"{}\" metres is not a positive "
                                        "finite number",
                                        detail::quoted(text)));
        }
    }

    struct NodeInfo {
        pugi::xml_node element;
        std::optional<std::size_t> parent;
        bool in_library = false, in_scene = false;
    };
    std::vector<NodeInfo> nodes;
    std::unordered_map<std::string_view, std::uint64_t> geometry_bytes;
    std::unordered_map<std::string_view, std::string_view> controller_geometry;
    {
        int depth = 0;
        std::vector<std::optional<std::size_t>> enclosing; // the node around each level
        std::vector<std::string_view> names;               // the element of each level
        for (pugi::xml_node n = doc.first_child(); n;) {
            if (n.type() == pugi::node_element) {
                enclosing.resize(static_cast<std::size_t>(depth) + 1);
                names.resize(static_cast<std::size_t>(depth) + 1);
                const std::optional<std::size_t> around =
                    depth > 0 ? enclosing[static_cast<std::size_t>(depth) - 1] : std::nullopt;
                const std::string_view name = local_name(n);
                names[static_cast<std::size_t>(depth)] = name;
                enclosing[static_cast<std::size_t>(depth)] = around;
                if (name == "node") {
                    NodeInfo info{n, around};
                    info.in_library = !around && depth > 0 &&
                                      names[static_cast<std::size_t>(depth) - 1] == "library_nodes";
                    info.in_scene =
                        std::find(names.begin(), names.begin() + depth, "visual_scene") !=
                        names.begin() + depth;
                    enclosing[static_cast<std::size_t>(depth)] = nodes.size();
                    nodes.push_back(info);
                } else if (name == "geometry") {
                    geometry_bytes.emplace(n.attribute("id").value(), text_bytes(n));
                } else if (name == "skin" || name == "morph") {
                    if (pugi::xml_node c = n.parent(); local_name(c) == "controller")
                        controller_geometry.emplace(c.attribute("id").value(),
                                                    local_ref(n.attribute("source").value()));
                }
            }
            n = next_in_order(n, doc, depth);
        }
    }

    // instance_node as Assimp resolves it: a top-level node of
    // library_nodes by id (the last of that id), else the first node of
    // the scenes, in document order, with that id or name.
    std::unordered_map<std::string_view, std::size_t> library, scene;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const pugi::xml_node &e = nodes[i].element;
        if (nodes[i].in_library)
            library[e.attribute("id").value()] = i;
        if (nodes[i].in_scene)
            for (const char *key : {"id", "name"})
                if (pugi::xml_attribute a = e.attribute(key))
                    scene.try_emplace(a.value(), i);
    }
    Graph g;
    g.below.resize(nodes.size());
    g.weight.resize(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent)
            g.below[*nodes[i].parent].push_back(i);
        for (pugi::xml_node c : nodes[i].element.children()) {
            const std::string_view name = local_name(c);
            const std::string_view ref = local_ref(c.attribute("url").value());
            if (name == "instance_node") {
                if (auto it = library.find(ref); it != library.end())
                    g.below[i].push_back(it->second);
                else if (auto at = scene.find(ref); at != scene.end())
                    g.below[i].push_back(at->second);
            } else if (name == "instance_geometry" || name == "instance_controller") {
                std::string_view geometry = ref;
                if (name == "instance_controller") {
                    auto it = controller_geometry.find(ref);
                    geometry = it == controller_geometry.end() ? std::string_view() : it->second;
                }
                if (auto it = geometry_bytes.find(geometry); it != geometry_bytes.end())
                    g.weight[i] = Graph::add(g.weight[i], it->second);
            }
        }
    }
    g.walk();
    auto shown = [&](std::size_t i) {
        const pugi::xml_node &e = nodes[i].element;
        for (const char *key : {"id", "name"})
            if (std::string_view v = e.attribute(key).value(); !v.empty())
                return fmt::format("\"{}\"", detail::quoted(v));
        return fmt::format("number {}", i + 1);
    };
    if (g.loop)
        return fail(fmt::format("COLLADA node {} lies inside its own instance_node", shown(*g.loop)));
    std::uint64_t placed = 0, bytes = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Graph::Totals &t = g.totals[i];
        if (t.levels > kMaxNesting)
            return fail(fmt::format("COLLADA node {} has nodes nested deeper than {} below it, "
                                    "counting its instance_node",
                                    shown(i), kMaxNesting));
        if (nodes[i].in_scene && !nodes[i].parent) {
            placed = Graph::add(placed, t.nodes);
            bytes = Graph::add(bytes, t.weight);
        }
    }
    if (placed > limit_nodes)
        return fail(fmt::format("the COLLADA scene places more than {} nodes", limit_nodes));
    if (bytes > limit_bytes)
        return fail(fmt::format("the COLLADA scene places more than {} bytes of geometry",
                                limit_bytes));
    return {};
}

// ---- FBX ----------------------------------------------------------------------

// FBX's connections, child below parent: Assimp lays out its node tree by
// recursion from the root (object 0) along them.
struct Connections {
    std::vector<std::pair<std::int64_t, std::int64_t>> links; // child, parent

    Status check() const {
        std::unordered_map<std::int64_t, std::size_t> ids;
        auto id_of = [&](std::int64_t id) {
            return ids.try_emplace(id, ids.size()).first->second;
        };
        Graph g;
        std::vector<std::int64_t> by_index;
        for (const auto &[child, parent] : links) {
            const std::size_t p = id_of(parent), c = id_of(child);
            g.below.resize(ids.size());
            by_index.resize(ids.size());
            by_index[p] = parent, by_index[c] = child;
            g.below[p].push_back(c);
        }
        g.walk();
        if (g.loop)
            return fail(fmt::format("FBX object {} is connected below itself", by_index[*g.loop]));
        for (std::size_t i = 0; i < g.totals.size(); ++i)
            if (g.totals[i].levels > kMaxNesting)
                return fail(fmt::format("FBX objects connected deeper than {} below object {}",
                                        kMaxNesting, by_index[i]));
        return {};
    }
};

std::optional<std::int64_t> integer(std::string_view s) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// ASCII FBX as Assimp's tokenizer cuts it: ";" comments to the line's end,
// double-quoted texts, tokens apart at white space and commas, "{" and "}"
// on their own, a token ending in ":" a key.
Status scan_fbx_text(std::string_view s) {
    Connections connections;
    std::vector<std::string_view> scopes; // the key that opened each scope
    std::string_view key, last_key;
    std::vector<std::string_view> values; // of the latest key, up to three
    auto end_record = [&] {
        if (key == "C" && scopes.size() == 1 && scopes[0] == "Connections" && values.size() >= 3) {
            auto child = integer(values[1]), parent = integer(values[2]);
            if (child && parent)
                connections.links.emplace_back(*child, *parent);
        }
        values.clear();
    };
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ';') {
            std::size_t end = s.find('\n', i);
            i = end == std::string_view::npos ? s.size() : end;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++i;
            continue;
        }
        if (c == '{') {
            if (scopes.size() >= static_cast<std::size_t>(kMaxNesting))
                return fail(fmt::format("FBX scopes nested deeper than {}", kMaxNesting));
            end_record();
            scopes.push_back(last_key);
            key = {};
            ++i;
            continue;
        }
        if (c == '}') {
            end_record();
            if (!scopes.empty())
                scopes.pop_back();
            key = {};
            ++i;
            continue;
        }
        std::size_t start = i;
        if (c == '"') {
            std::size_t end = s.find('"', i + 1);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else {
            while (i < s.size() && std::string_view(" \t\r\n,;{}\"").find(s[i]) == std::string_view::npos &&
                   s[i] != ':')
                ++i;
            if (i < s.size() && s[i] == ':') {
                end_record();
                key = last_key = s.substr(start, i - start);
                ++i;
                continue;
            }
        }
        if (values.size() < 3) {
            std::string_view v = s.substr(start, i - start);
            if (v.size() >= 2 && v.front() == '"')
                v = v.substr(1, v.size() - 2);
            values.push_back(v);
        }
    }
    end_record();
    return connections.check();
}

// Binary FBX: node records, each its end offset, property count, property
// bytes and name, then its properties and the records nested in it, closed
// by a record of zeros. Offsets are 32-bit before version 7500, 64-bit
// from it.
Status scan_fbx_binary(std::string_view b) {
    const bool wide = detail::le_u32(b, 23) >= 7500;
    const std::size_t word = wide ? 8 : 4, header = 3 * word + 1, sentinel = 3 * word + 1;
    auto offset = [&](std::size_t at) -> std::uint64_t {
        return wide ? detail::le_u32(b, at) | std::uint64_t{detail::le_u32(b, at + 4)} << 32
                    : detail::le_u32(b, at);
    };
    Connections connections;
    // The records open around the cursor: where each ends, and its name.
    struct Open {
        std::uint64_t end;
        std::string_view name;
    };
    std::vector<Open> open;
    std::uint64_t at = 27;
    for (;;) {
        // The end of the level the cursor is in: the file, or the open
        // record less its closing zeros.
        const std::uint64_t level_end = open.empty() ? b.size() : open.back().end - sentinel;
        if (at >= level_end || level_end - at < header) {
            if (open.empty())
                break;
            at = open.back().end;
            open.pop_back();
            continue;
        }
        const std::uint64_t end = offset(at);
        if (end == 0) {
            if (open.empty())
                break;
            at += word;
            continue;
        }
        // Assimp stops at a broken record before it reads further in.
        if (end > b.size() || end < at)
            break;
        if (open.size() >= static_cast<std::size_t>(kMaxNesting))
            return fail(fmt::format("FBX node records nested deeper than {}", kMaxNesting));
        const std::uint64_t count = offset(at + word), length = offset(at + 2 * word);
        const std::size_t name_length = static_cast<unsigned char>(b[at + 3 * word]);
        const std::uint64_t props = at + header + name_length;
        if (props > end || length > end - props)
            break;
        const std::string_view name = b.substr(at + header, name_length);
        if (name == "C" && open.size() == 1 && open[0].name == "Connections" && count >= 3) {
            // A type text, then child and parent as 64-bit integers.
            std::uint64_t p = props;
            if (p < end && b[p] == 'S' && end - p >= 5) {
                p += 5 + detail::le_u32(b, p + 1);
                auto id = [&](std::uint64_t q) -> std::optional<std::int64_t> {
                    if (q + 9 > end || b[q] != 'L')
                        return std::nullopt;
                    return static_cast<std::int64_t>(detail::le_u32(b, q + 1) |
                                                     std::uint64_t{detail::le_u32(b, q + 5)} << 32);
                };
                auto child = id(p), parent = id(p + 9);
                if (child && parent)
                    connections.links.emplace_back(*child, *parent);
            }
        }
        const std::uint64_t inside = props + length;
        if (inside < end) {
            if (end - inside < sentinel)
                break;
            open.push_back({end, name});
            at = inside;
        } else {
            at = end;
        }
    }
    return connections.check();
}

} // namespace

Status scan_collada(std::string_view bytes) {
    // A ZIP archive's directory ends with these four bytes, which XML text
    // never holds; Assimp would open such a file as a zipped COLLADA
    // archive and read the document inside it, unseen here.
    if (bytes.find("PK\x05\x06") != std::string_view::npos)
        return fail("a ZIP archive, not a COLLADA document");
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full);
    if (!parsed)
        return fail(fmt::format("not an XML document: {} at byte {}", parsed.description(),
                                parsed.offset));
    const std::uint64_t limit = element_limit(bytes.size());
    // Geometry laid out again by instances, counted in bytes of its text:
    // the file's own and eight per triangle the mesh may hold. A triangle
    // takes at least six bytes of text, and Assimp holds some hundred
    // bytes for each.
    return scan_collada_document(doc, limit, bytes.size() + 8 * limit);
}

Status scan_fbx(std::string_view bytes) {
    if (bytes.size() >= 27 && bytes.starts_with("Kaydara FBX Binary"))
        return scan_fbx_binary(bytes);
    return scan_fbx_text(bytes);
}

} // namespace cv::mesh::formats
