// 3MF: a ZIP archive (libzip, from memory) holding an XML model document
// (pugixml). The build's items, each an object placed by its transform;
// an object is its meshes plus its components, which name further objects.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

#include "cv/base/utf8.hpp"
#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace {

// m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32, the attribute's order:
// a point p becomes p·M with the last row the translation.
using Transform = std::array<double, 12>;
constexpr Transform kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

Point apply(const Transform &m, const Point &p) {
    return {p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9],
            p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10],
            p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11]};
}

// `first` applied, then `then`: the rows of `first` times the linear part
// of `then`, its translation added to the last row.
Transform compose(const Transform &a, const Transform &b) {
    Transform out;
    for (int i = 0; i < 4; ++i) {
        const double x = a[3 * i], y = a[3 * i + 1], z = a[3 * i + 2], last = i == 3 ? 1 : 0;
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = x * b[j] + y * b[3 + j] + z * b[6 + j] + last * b[9 + j];
    }
    return out;
}

Transform transform_of(const pugi::xml_node &n) {
    pugi::xml_attribute a = n.attribute("transform");
    if (!a)
        return kIdentity;
    std::vector<double> v;
    detail::Words words(a.value());
    while (auto w = words.next())
        if (auto x = detail::number(*w))
            v.push_back(*x);
    if (v.size() != 12)
        return kIdentity;
    Transform t;
    std::copy(v.begin(), v.end(), t.begin());
    return t;
}

double coordinate(const pugi::xml_node &n, const char *name) {
    return detail::number(n.attribute(name).value()).value_or(0.0);
}

// "+" and digits within 32 bits; anything else is 0.
std::uint32_t corner(const pugi::xml_node &n, const char *name) {
    std::string_view s = n.attribute(name).value();
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    std::uint32_t v = 0;
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

std::string_view local_name(const pugi::xml_node &n) {
    std::string_view s = n.name();
    std::size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// The elements of that name below `root`, in document order.
std::vector<pugi::xml_node> below(const pugi::xml_node &root, std::string_view name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = root.first_child(); n;) {
        if (n.type() == pugi::node_element && local_name(n) == name)
            out.push_back(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
    return out;
}

// The millimetres in the document's unit: millimetres when it names none,
// and an error for a name the format does not have.
Result<double> unit_mm(const pugi::xml_attribute &unit) {
    struct Unit {
        std::string_view name;
        double mm;
    };
    constexpr Unit units[] = {{"micron", 0.001}, {"millimeter", 1}, {"centimeter", 10},
                              {"inch", 25.4},    {"foot", 304.8},   {"meter", 1000}};
    if (!unit)
        return 1.0;
    std::string names;
    for (const Unit &u : units) {
        if (u.name == unit.value())
            return u.mm;
        names += (names.empty() ? "" : ", ") + std::string(u.name);
    }
    return fail(fmt::format("3MF: the unit \"{}\" is not one of {}", detail::quoted(unit.value()),
                            names));
}

struct MeshPart {
    std::vector<Point> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};
struct Component {
    std::size_t object; // kNoObject when no object has its id
    Transform transform;
};
constexpr std::size_t kNoObject = SIZE_MAX;
// An object element's meshes and components, read once however often it
// is placed.
struct Object {
    pugi::xml_node node;
    bool read = false;
    std::vector<MeshPart> meshes;
    std::vector<Component> components;
    // What placing the object at each level of components adds, once
    // counted: points, triangles.
    std::vector<std::optional<std::array<std::uint64_t, 2>>> adds;
};

class Builder {
  public:
    Builder(std::vector<pugi::xml_node> objects, const detail::Limit &limit) : limit_(limit) {
        objects_.reserve(objects.size());
        for (const pugi::xml_node &n : objects) {
            objects_.push_back({n, false, {}, {}, {}});
            if (pugi::xml_attribute id = n.attribute("id"))
                by_id_.try_emplace(id.value(), objects_.size() - 1);
        }
    }
    const std::vector<Object> &objects() const { return objects_; }

    // The first object with that id.
    std::size_t find(std::string_view id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? kNoObject : it->second;
    }

    // Adds the object with its components; deeper than 16 levels of
    // components nothing more is added.
    Status add_3mf_object(std::size_t object, const Transform &t, int depth) {
        // Components that name objects many times over make a number of
        // calls that grows with each level even when they hold no mesh.
        if (++placed_ > limit_.n)
            return fail(fmt::format("3MF: more than {} objects placed", limit_.n));
        if (depth > 16 || object == kNoObject)
            return {};
        Object &o = objects_[object];
        if (!o.read)
            read(o);
        for (const MeshPart &part : o.meshes) {
            const std::uint64_t base = mesh.points.size();
            if (base + part.points.size() > limit_.n)
                return limit_.points();
            if (mesh.triangles.size() + part.triangles.size() > limit_.n)
                return limit_.triangles();
            // Written in place: a tree of components makes many small
            // copies.
            mesh.points.resize(base + part.points.size());
            Point *to = mesh.points.data() + base;
            for (std::size_t i = 0; i < part.points.size(); ++i)
                to[i] = apply(t, part.points[i]);
            const std::size_t first = mesh.triangles.size();
            mesh.triangles.resize(first + part.triangles.size());
            Triangle *tri = mesh.triangles.data() + first;
            for (std::size_t i = 0; i < part.triangles.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    const std::uint64_t corner = base + part.triangles[i][k];
                    if (corner > UINT32_MAX)
                        return fail(kMissingPoint);
                    tri[i][k] = static_cast<std::uint32_t>(corner);
                }
        }
        if (depth == 16) {
            // The components' calls, which would add nothing, are counted
            // all the same.
            placed_ += o.components.size();
            if (placed_ > limit_.n)
                return fail(fmt::format("3MF: more than {} objects placed", limit_.n));
            return {};
        }
        // By index: a deeper add may read another object, but the list's
        // storage never moves.
        // A component without a transform of its own takes the parent's as
        // it is: composing with the identity changes no finite number.
        const bool finite =
            std::all_of(t.begin(), t.end(), [](double v) { return std::isfinite(v); });
        for (std::size_t k = 0; k < o.components.size(); ++k) {
            const Component c = o.components[k];
            const bool same = finite && c.transform == kIdentity;
            CV_TRY(add_3mf_object(c.object, same ? t : compose(c.transform, t), depth + 1));
        }
        return {};
    }

    // Room for what placing these objects adds, up to the bound. A deep
    // tree of components is counted per object and level, not walked, so
    // that the mesh is allocated once.
    void reserve(const std::vector<std::size_t> &tops) {
        std::array<std::uint64_t, 2> sum{};
        for (std::size_t o : tops) {
            const auto a = adds(o, 0);
            sum = {capped(sum[0] + a[0]), capped(sum[1] + a[1])};
        }
        mesh.points.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(sum[0], limit_.n)));
        mesh.triangles.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(sum[1], limit_.n)));
    }

    Mesh mesh;

  private:
    std::uint64_t capped(std::uint64_t v) const { return std::min<std::uint64_t>(v, limit_.n + 1); }

    std::array<std::uint64_t, 2> adds(std::size_t object, int depth) {
        if (depth > 16 || object == kNoObject)
            return {};
        Object &o = objects_[object];
        if (!o.read)
            read(o);
        if (o.adds.empty())
            o.adds.resize(17);
        if (o.adds[depth])
            return *o.adds[depth];
        std::array<std::uint64_t, 2> sum{};
        for (const MeshPart &part : o.meshes)
            sum = {capped(sum[0] + part.points.size()), capped(sum[1] + part.triangles.size())};
        for (std::size_t k = 0; k < o.components.size(); ++k) {
            const auto a = adds(o.components[k].object, depth + 1);
            sum = {capped(sum[0] + a[0]), capped(sum[1] + a[1])};
        }
        objects_[object].adds[depth] = sum;
        return sum;
    }

    void read(Object &o) const {
        o.read = true;
        for (pugi::xml_node child : o.node.children()) {
            if (child.type() != pugi::node_element || local_name(child) != "mesh")
                continue;
            MeshPart part;
            for (const pugi::xml_node &v : below(child, "vertex"))
                part.points.push_back({coordinate(v, "x"), coordinate(v, "y"), coordinate(v, "z")});
            for (const pugi::xml_node &t : below(child, "triangle"))
                part.triangles.push_back({corner(t, "v1"), corner(t, "v2"), corner(t, "v3")});
            o.meshes.push_back(std::move(part));
        }
        for (const pugi::xml_node &c : below(o.node, "component"))
            o.components.push_back({find(c.attribute("objectid").value()), transform_of(c)});
    }

    detail::Limit limit_;
    std::vector<Object> objects_;
    std::unordered_map<std::string_view, std::size_t> by_id_;
    std::size_t placed_ = 0;
};

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The model document: the first entry whose name ends in ".model" in any
// letter case, read in pieces up to a size that a real model needs.
Result<std::string> model_document(std::string_view bytes) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (!src) {
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail("3MF: not a zip file: " + text);
    }
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(src, ZIP_RDONLY, &ze));
    if (!zip) {
        zip_source_free(src);
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail("3MF: not a zip file: " + text);
    }
    zip_error_fini(&ze);
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name)
            continue;
        std::string lower(name);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (!lower.ends_with(".model"))
            continue;
        std::unique_ptr<zip_file_t, ZipFileCloser> f(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!f)
            return fail(std::string("3MF: ") + zip_strerror(zip.get()));
        // Compressed XML shrinks well, but not past a thousandth: a
        // document far larger than its archive is a bomb, not a model.
        const std::uint64_t most =
            std::min<std::uint64_t>(std::uint64_t{256} << 20, 100 * std::uint64_t{bytes.size()});
        std::string text;
        char buf[1 << 16];
        for (;;) {
            zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
            if (n < 0)
                return fail(std::string("3MF: ") + zip_file_strerror(f.get()));
            if (n == 0)
                break;
            if (text.size() + static_cast<std::uint64_t>(n) > most)
                return fail("3MF: the model document is too large");
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }
    return fail("3MF: no model in it");
}

} // namespace

Result<MeshInUnits> read_3mf(std::string_view bytes) {
    CV_ASSIGN_OR_RETURN(std::string text, model_document(bytes));
    if (!utf8::valid(text))
        return fail("3MF: the model document is not UTF-8 text");
    // No document type, no entity or character references: the document is
    // taken as it stands, so that nothing in it expands.
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_default & ~pugi::parse_escapes, pugi::encoding_utf8);
    if (!parsed)
        return fail(fmt::format("3MF: {} at byte {}", parsed.description(), parsed.offset));
    CV_ASSIGN_OR_RETURN(const double to_mm, unit_mm(doc.document_element().attribute("unit")));

    Builder b(below(doc, "object"), detail::Limit(bytes.size(), "3MF"));
    std::vector<pugi::xml_node> items = below(doc, "item");
    std::vector<std::pair<std::size_t, Transform>> tops;
    if (items.empty()) {
        for (const Object &o : b.objects())
            if (pugi::xml_attribute id = o.node.attribute("id"))
                tops.emplace_back(b.find(id.value()), kIdentity);
    } else {
        for (const pugi::xml_node &item : items)
            if (pugi::xml_attribute id = item.attribute("objectid"))
                tops.emplace_back(b.find(id.value()), transform_of(item));
    }
    std::vector<std::size_t> top_objects;
    for (const auto &[object, t] : tops)
        top_objects.push_back(object);
    b.reserve(top_objects);
    for (const auto &[object, t] : tops)
        CV_TRY(b.add_3mf_object(object, t, 0));
    CV_TRY(check_indices(b.mesh));
    return MeshInUnits{std::move(b.mesh), to_mm};
}

} // namespace cv::mesh::formats
