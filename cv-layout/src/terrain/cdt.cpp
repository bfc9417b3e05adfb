/*
 * Keeps a CGAL constrained triangulation and gives its vertices dense numbers that callers use in
 * place of handles. A vertex stores its number plus one, and by_number leads from the number back
 * to the handle, so the two have to change together. Points are inserted first, constraints then
 * name them by number, and reading the faces numbers what is left and refills positions_.
 */
#include "cdt.hpp"

#include <cmath>
#include <limits>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

namespace cv::terrain {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
// A vertex's number + 1; 0 until numbered (a vertex made where constraints
// cross). CGAL leaves a plain integer info uninitialised.
struct Number {
    std::uint64_t value = 0;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<Number, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Exact_predicates_tag: the default tag throws on crossing constraints.
using Triangulation =
    CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using Vertex = Triangulation::Vertex_handle;

constexpr double kMaxCoordinate = 1e12;
constexpr std::uint64_t kMaxVertices = std::numeric_limits<std::uint32_t>::max();

} // namespace

struct Cdt::Impl {
    Triangulation t;
    std::vector<Vertex> by_number;
    Vertex last;
    bool overflow = false;
};

Cdt::Cdt() : impl_(std::make_unique<Impl>()) {}
Cdt::~Cdt() = default;

std::optional<std::uint32_t> Cdt::insert(Vec2 p, bool *fresh) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxCoordinate ||
        std::abs(p.y) > kMaxCoordinate)
        return std::nullopt;
    Impl &m = *impl_;
    // The flag is never reset, so once a point has been refused here, faces() gives none instead
    // of a mesh that lacks it. A point refused for its coordinates leaves the flag alone.
    if (m.by_number.size() >= kMaxVertices) {
        m.overflow = true;
        return std::nullopt;
    }
    // One point at a time, hinted by the last vertex: range insertion would
    // re-sort the points.
    Vertex v = m.last != Vertex() ? m.t.insert(K::Point_2(p.x, p.y), m.last->face())
                                  : m.t.insert(K::Point_2(p.x, p.y));
    m.last = v;
    // CGAL hands back the existing vertex when the point is already there, so a non-zero value
    // means an old one. A vertex left by crossing constraints still holds 0, so inserting at its
    // position numbers it and reports it as fresh.
    bool made = v->info().value == 0;
    if (made) {
        m.by_number.push_back(v);
        // Taken after the push: the first vertex stores 1 and is returned as 0.
        v->info().value = m.by_number.size();
    }
    if (fresh)
        *fresh = made;
    return static_cast<std::uint32_t>(v->info().value - 1);
}

void Cdt::constrain(std::uint32_t a, std::uint32_t b) {
    Impl &m = *impl_;
    if (a >= m.by_number.size() || b >= m.by_number.size() || a == b)
        return;
    m.t.insert_constraint(m.by_number[a], m.by_number[b]);
}

std::optional<std::vector<std::array<std::uint32_t, 3>>> Cdt::faces() {
    Impl &m = *impl_;
    for (auto v = m.t.finite_vertices_begin(); v != m.t.finite_vertices_end(); ++v)
        if (v->info().value == 0) {
            m.by_number.push_back(v);
            v->info().value = m.by_number.size();
        }
    // The loop above can pass the limit without insert() noticing, and a larger number would not
    // fit the 32-bit indices.
    if (m.overflow || m.by_number.size() > kMaxVertices)
        return std::nullopt;
    positions_.clear();
    positions_.reserve(m.by_number.size());
    for (Vertex v : m.by_number)
        positions_.push_back({v->point().x(), v->point().y()});
    std::vector<std::array<std::uint32_t, 3>> out;
    // Fewer than three points, or points all on one line, have no finite face and give an empty
    // list, which differs from none.
    out.reserve(m.t.number_of_faces());
    for (auto f = m.t.finite_faces_begin(); f != m.t.finite_faces_end(); ++f)
        out.push_back({static_cast<std::uint32_t>(f->vertex(0)->info().value - 1),
                       static_cast<std::uint32_t>(f->vertex(1)->info().value - 1),
                       static_cast<std::uint32_t>(f->vertex(2)->info().value - 1)});
    return out;
}

} // namespace cv::terrain
