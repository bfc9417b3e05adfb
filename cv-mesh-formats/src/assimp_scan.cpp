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
    // Whether a node is a level of the tree and a node laid out: 1 for
    // either unless set; the stand-ins that fan one reference out to all
    // it may name are neither.
    std::vector<std::uint8_t> level, counted;

    struct Totals {
        std::uint64_t levels = 0, nodes = 0, weight = 0;
    };
    // Per node; `loop` is the node at which a loop closed, when one did.
    std::vector<Totals> totals;
    std::optional<std::size_t> loop;
    std::vector<std::size_t> cycle; // the loop's nodes from `loop` on

    static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
        return a > UINT64_MAX - b ? UINT64_MAX : a + b;
    }

    // Depth first from every node without an explicit stack of calls.
    void walk() {
        enum : std::uint8_t { New, Open, Done };
        const std::size_t n = below.size();
        weight.resize(n, 0);
        level.resize(n, 1);
        counted.resize(n, 1);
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
                    Totals t{level[i], counted[i], weight[i]};
                    for (std::size_t c : below[i]) {
                        t.levels = std::max(t.levels, totals[c].levels + level[i]);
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
                    for (auto p = path.begin(); p != path.end(); ++p)
                        if (p->first == c) {
                            for (; p != path.end(); ++p)
                                cycle.push_back(p->first);
                            break;
                        }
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

// Text the scan and Assimp can only read alike as UTF-8 bytes: a byte
// order mark of UTF-16 or UTF-32 may make one of them decode it and the
// other not, and a NUL byte ends the text for one and not the other.
Status only_utf8(std::string_view format, std::string_view bytes) {
    for (std::string_view mark : {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"),
                                  std::string_view("\0\0\xFE\xFF", 4)})
        if (bytes.starts_with(mark))
            return fail(fmt::format("{} text in UTF-16 or UTF-32, which is not read here: save "
                                    "it as UTF-8",
                                    format));
    if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        return fail(fmt::format("{} text with a NUL byte at byte {}", format, nul));
    return {};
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

    // The tree's nodes: every node element, and every visual scene, which
    // Assimp lays out as the node above the scene's own.
    struct NodeInfo {
        pugi::xml_node element;
        std::optional<std::size_t> parent; // the node or scene around it
        bool scene = false;                // a visual_scene
    };
    std::vector<NodeInfo> nodes;
    std::unordered_map<std::string_view, std::uint64_t> geometry_bytes;
    std::unordered_map<std::string_view, std::string_view> controller_geometry;
    {
        int depth = 0;
        std::vector<std::optional<std::size_t>> enclosing; // the node around each level
        for (pugi::xml_node n = doc.first_child(); n;) {
            if (n.type() == pugi::node_element) {
                enclosing.resize(static_cast<std::size_t>(depth) + 1);
                const std::optional<std::size_t> around =
                    depth > 0 ? enclosing[static_cast<std::size_t>(depth) - 1] : std::nullopt;
                const std::string_view name = local_name(n);
                enclosing[static_cast<std::size_t>(depth)] = around;
                if (name == "node" || name == "visual_scene") {
                    enclosing[static_cast<std::size_t>(depth)] = nodes.size();
                    nodes.push_back({n, around, name == "visual_scene"});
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

    // What an instance_node may name. Assimp looks a reference up among
    // the library's nodes and the scenes' nodes and the scenes themselves,
    // by id and by name, in an order of its own; so a reference is taken
    // to name every node or scene of that id or name. One that names
    // several reaches them through a stand-in of its own, so that many
    // references to a shared name cost one list.
    std::unordered_map<std::string_view, std::vector<std::size_t>> named;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const char *key : {"id", "name"})
            if (std::string_view v = nodes[i].element.attribute(key).value(); !v.empty()) {
                std::vector<std::size_t> &list = named[v];
                if (list.empty() || list.back() != i)
                    list.push_back(i);
            }
    Graph g;
    g.below.resize(nodes.size());
    g.weight.resize(nodes.size(), 0);
    g.level.resize(nodes.size(), 1);
    g.counted.resize(nodes.size(), 1);
    // A scene is no node of its own, and a level Assimp's recursion does
    // not pass through: the first of its nodes are the tree's top.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].scene)
            g.counted[i] = g.level[i] = 0;
    std::unordered_map<std::string_view, std::size_t> stand_in; // by reference
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent)
            g.below[*nodes[i].parent].push_back(i);
        for (pugi::xml_node c : nodes[i].element.children()) {
            const std::string_view name = local_name(c);
            const std::string_view url = c.attribute("url").value();
            const std::string_view ref = local_ref(url);
            if (name == "instance_node") {
                // A reference without its "#" is looked up as it stands.
                const std::string_view key = url.starts_with('#') ? ref : url;
                auto it = named.find(key);
                if (it == named.end())
                    continue;
                if (it->second.size() == 1) {
                    g.below[i].push_back(it->second[0]);
                    continue;
                }
                auto [at, added] = stand_in.try_emplace(key, g.below.size());
                if (added) {
                    g.below.push_back(it->second);
                    g.weight.push_back(0);
                    g.level.push_back(0);
                    g.counted.push_back(0);
                }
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
        const std::string_view what = nodes[i].scene ? "visual scene" : "node";
        for (const char *key : {"id", "name"})
            if (std::string_view v = e.attribute(key).value(); !v.empty())
                return fmt::format("{} \"{}\"", what, detail::quoted(v));
        return fmt::format("{} number {}", what, i + 1);
    };
    if (g.loop) {
        // Named by its first node or scene, past any stand-in.
        std::size_t at = *g.loop;
        for (std::size_t i : g.cycle)
            if (i < nodes.size()) {
                at = i;
                break;
            }
        return fail(fmt::format("COLLADA {} lies inside its own instance_node", shown(at)));
    }
    std::uint64_t placed = 0, bytes = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Graph::Totals &t = g.totals[i];
        if (!nodes[i].scene && t.levels > kMaxNesting)
            return fail(fmt::format("COLLADA {} has nodes nested deeper than {} below it, "
                                    "counting its instance_node",
                                    shown(i), kMaxNesting));
        if (nodes[i].scene) {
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
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links; // child, parent

    Status check() const {
        std::unordered_map<std::uint64_t, std::size_t> ids;
        auto id_of = [&](std::uint64_t id) {
            return ids.try_emplace(id, ids.size()).first->second;
        };
        Graph g;
        std::vector<std::uint64_t> by_index;
        std::vector<std::uint8_t> has_parent;
        for (const auto &[child, parent] : links) {
            const std::size_t p = id_of(parent), c = id_of(child);
            g.below.resize(ids.size());
            by_index.resize(ids.size());
            has_parent.resize(ids.size(), 0);
            by_index[p] = parent, by_index[c] = child;
            g.below[p].push_back(c);
            has_parent[c] = 1;
        }
        g.walk();
        if (g.loop)
            return fail(fmt::format("FBX object {} is connected below itself", by_index[*g.loop]));
        std::uint64_t placed = 0;
        for (std::size_t i = 0; i < g.totals.size(); ++i) {
            if (g.totals[i].levels > kMaxNesting)
                return fail(fmt::format("FBX objects connected deeper than {} below object {}",
                                        kMaxNesting, by_index[i]));
            // Every object connected twice is laid out twice, with all
            // that is connected below it.
            if (!has_parent[i])
                placed = Graph::add(placed, g.totals[i].nodes);
        }
        if (placed > kMaxPlacedNodes)
            return fail(fmt::format("the FBX scene places more than {} objects", kMaxPlacedNodes));
        return {};
    }
};

// The ids an ASCII connection's value may stand for, as Assimp's reading
// of ids takes them: the decimal digits it begins with as a 64-bit
// number ("1x" is 1, and 2^63 + 5 an id like any other), 0 when it begins
// with none. Where a reading is less sure, each is taken, which can only
// add links: a quoted value both as its text and as the text within the
// quotes, a sign both as no digit and as the signed number. An id past
// 64 bits is refused.
Result<std::vector<std::uint64_t>> id_readings(std::string_view token) {
    auto leading = [](std::string_view s) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                break;
            const auto d = static_cast<std::uint64_t>(c - '0');
            if (v > (UINT64_MAX - d) / 10)
                return std::nullopt;
            v = v * 10 + d;
        }
        return v;
    };
    std::vector<std::uint64_t> out;
    std::vector<std::string_view> texts{token};
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
        texts.push_back(token.substr(1, token.size() - 2));
    auto add = [&](std::uint64_t v) {
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    };
    for (std::string_view t : texts) {
        const bool sign = !t.empty() && (t[0] == '-' || t[0] == '+');
        auto v = leading(sign ? t.substr(1) : t);
        if (!v)
            return fail(fmt::format("FBX object id {} is larger than 64 bits", detail::quoted(t)));
        if (sign) {
            add(0);
            add(t[0] == '-' ? std::uint64_t{0} - *v : *v);
        } else {
            add(*v);
        }
    }
    return out;
}

// ASCII FBX as Assimp's tokenizer cuts it: ";" comments to the line's end
// (a CR, LF or form feed), double-quoted texts, tokens apart at spaces,
// tabs, line ends and commas, "{" and "}" on their own, a token ending in
// ":" a key.
Status scan_fbx_text(std::string_view s) {
    constexpr std::string_view kLineEnds = "\r\n\f";
    Connections connections;
    std::vector<std::string_view> scopes; // the key that opened each scope
    std::string_view key, last_key;
    std::vector<std::string_view> values; // of the latest key, up to three
    auto end_record = [&]() -> Status {
        if (key == "C" && scopes.size() == 1 && scopes[0] == "Connections" && values.size() >= 3) {
            CV_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> children, id_readings(values[1]));
            CV_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> parents, id_readings(values[2]));
            for (std::uint64_t child : children)
                for (std::uint64_t parent : parents)
                    connections.links.emplace_back(child, parent);
        }
        values.clear();
        return {};
    };
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ';') {
            std::size_t end = s.find_first_of(kLineEnds, i);
            i = end == std::string_view::npos ? s.size() : end;
            continue;
        }
        if (c == ' ' || c == '\t' || kLineEnds.find(c) != std::string_view::npos || c == ',') {
            ++i;
            continue;
        }
        if (c == '{') {
            if (scopes.size() >= static_cast<std::size_t>(kMaxNesting))
                return fail(fmt::format("FBX scopes nested deeper than {}", kMaxNesting));
            CV_TRY(end_record());
            scopes.push_back(last_key);
            key = {};
            ++i;
            continue;
        }
        if (c == '}') {
            CV_TRY(end_record());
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
            while (i < s.size() &&
                   std::string_view(" \t\r\n\f,;{}\"").find(s[i]) == std::string_view::npos &&
                   s[i] != ':')
                ++i;
            if (i < s.size() && s[i] == ':') {
                CV_TRY(end_record());
                key = last_key = s.substr(start, i - start);
                ++i;
                continue;
            }
        }
        if (values.size() < 3)
            values.push_back(s.substr(start, i - start));
    }
    CV_TRY(end_record());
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
                auto id = [&](std::uint64_t q) -> std::optional<std::uint64_t> {
                    if (q + 9 > end || b[q] != 'L')
                        return std::nullopt;
                    return detail::le_u32(b, q + 1) | std::uint64_t{detail::le_u32(b, q + 5)} << 32;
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
    CV_TRY(only_utf8("COLLADA", bytes));
    pugi::xml_document doc;
    // As UTF-8 whatever the document declares: the bytes Assimp reads.
    pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_utf8);
    if (!parsed)
        return fail(fmt::format("not an XML document: {} at byte {}", parsed.description(),
                                parsed.offset));
    const std::uint64_t limit = element_limit(bytes.size());
    // Geometry laid out again by instances, counted in bytes of its text:
    // the file's own and eight per triangle the mesh may hold. A triangle
    // takes at least six bytes of text, and Assimp holds some hundred
    // bytes for each.
    return scan_collada_document(doc, kMaxPlacedNodes, bytes.size() + 8 * limit);
}

Status scan_fbx(std::string_view bytes) {
    if (bytes.size() >= 27 && bytes.starts_with("Kaydara FBX Binary"))
        return scan_fbx_binary(bytes);
    CV_TRY(only_utf8("FBX", bytes));
    return scan_fbx_text(bytes);
}

} // namespace cv::mesh::formats
