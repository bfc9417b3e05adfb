/*
 * Turns a height field and its layout into a triangle mesh of the ground on the boards. Board
 * outlines, roadbed edges, wall faces and shores first become polylines, with their own heights
 * where the ground's would blur a step. The build feeds these to a constrained triangulation as
 * fixed edges, then adds the grid nodes needed to follow the relief, thinned where the ground is
 * nearly bilinear. Heights are kept apart from the triangulation, by vertex number, so a vertex
 * number must stay valid until the faces are read. Last, faces off the boards or without a height
 * are dropped and the rest sorted by position.
 */
#include "cv/layout/terrain/ground_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "cdt.hpp"
#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/sampling.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv {

namespace {

// The largest square of cells that may shrink to its four corners; a power of two, so halving runs
// 16, 8, 4, 2, 1 without uneven pieces except at the grid's far edges.
constexpr std::size_t kBlockCells = 16;
const double kNoHeight = std::numeric_limits<double>::quiet_NaN();

// A polyline whose segments become fixed edges. When `heights` is filled it runs parallel to
// `points`, one entry per point.
struct MeshLine {
    std::vector<Vec2> points;
    std::vector<double> heights; // empty: all from the ground; NaN entries too
    bool closed = false;
};

double or_nan(std::optional<double> h) {
    return h ? *h : kNoHeight;
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    // A zero-length segment takes t = 0, so the result is the distance to `a` rather than a
    // division by zero.
    double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
    return Vec2::distance(p, a + d * t);
}

// An empty line gives infinity, so it is never near anything; a single point has no segment and is
// measured on its own.
double distance_to_line(Vec2 p, const std::vector<Vec2> &r) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
        best = std::min(best, distance_to_segment(p, r[i], r[i + 1]));
    if (r.size() == 1)
        best = Vec2::distance(p, r[0]);
    return best;
}

// Lays lines along the track where the ground really carries it: each accepted sample gives a
// cross-section of five points, and `section_lines` joins the sections of a run lengthwise. The
// lines get no heights, so the build reads them from the field.
void roadbed_lines(const Layout &l, const HeightField &f, double k, std::vector<MeshLine> &out) {
    double c = f.cell_mm, m = roadbed_half_mm(l);
    auto samples = track_samples(l, c);
    std::vector<std::array<Vec3, 5>> run;
    std::vector<std::vector<Vec3>> lines;
    for (std::size_t e = 0; e < samples.size(); ++e) {
        const Edge &edge = l.edges[e];
        const auto &list = samples[e];
        // The samples are taken as evenly spread over the edge: 5 samples on 400 mm give n = 4 and
        // t = 0, 100, 200, 300, 400. The floor of 1 avoids dividing by zero when there is a single
        // sample.
        double n = static_cast<double>(list.size() > 1 ? list.size() - 1 : 1);
        for (std::size_t s = 0; s < list.size(); ++s) {
            const TrackSample &ts = list[s];
            Vec2 p{ts.x, ts.y};
            auto g = f.height_at(p);
            // Track that is not open, has no ground under it or lies more than 3k from the ground
            // ends the run, so no line spans the gap.
            bool counts = ts.kind == TrackSampleKind::open && g && std::abs(*g - ts.z) <= 3 * k;
            if (!counts) {
                sampling::section_lines(run, lines);
                continue;
            }
            double t = static_cast<double>(s) * edge.length_mm / n;
            Vec2 across = dir(edge.pose_at(t).heading + 90.0);
            std::array<Vec3, 5> cs;
            const double off[5] = {-(m + 3 * k), -m, 0, m, m + 3 * k};
            for (std::size_t i = 0; i < 5; ++i) {
                Vec2 q = p + across * off[i];
                cs[i] = {q.x, q.y, 0};
            }
            run.push_back(cs);
        }
        // A run ends with its edge; sections of two edges are never joined.
        sampling::section_lines(run, lines);
    }
    for (const auto &line : lines) {
        MeshLine ml;
        ml.points.reserve(line.size());
        for (const Vec3 &v : line)
            ml.points.push_back(v.xy());
        out.push_back(std::move(ml));
    }
}

// A wall's resampled centre line with half its thickness, kept so that `shore_lines` can stay
// clear of it.
struct WallLine {
    std::vector<Vec2> r;
    double half = 0;
};

// Adds two lines per wall, one for each face, so that the mesh can step from one ground height to
// the other across the wall's thickness. Returns the centre lines for the shores.
std::vector<WallLine> wall_lines(const Layout &l, const Terrain &t, const HeightField &f,
                                 std::vector<MeshLine> &out) {
    double c = f.cell_mm;
    std::vector<WallLine> walls;
    for (const Wall &w : walls_with_wing_walls(l, t)) {
        std::vector<Vec2> line = terrain::outline_polyline(w.points, w.handles, false);
        // At least two points are needed here, since the direction at the ends reads r[1] and r[n
        // - 2].
        if (line.size() < 2)
            continue;
        WallLine wl{ground_mesh::resample(line, false, 2 * c), wall_thickness_mm(l, w) / 2};
        const std::vector<Vec2> &r = wl.r;
        std::size_t n = r.size();
        for (double s : {-1.0, 1.0}) {
            MeshLine ml;
            for (std::size_t i = 0; i < n; ++i) {
                // Inner points take the direction between both neighbours, which turns the offset
                // evenly through a bend; the ends have just one side to go by.
                Vec2 d = i == 0       ? r[1] - r[0]
                         : i + 1 == n ? r[n - 1] - r[n - 2]
                                      : r[i + 1] - r[i - 1];
                // The floor on the length turns coinciding neighbours into a zero normal, so the
                // face point falls on the centre line instead of becoming NaN.
                Vec2 nrm = Vec2{-d.y, d.x} * (1.0 / std::max(d.length(), 1e-9));
                Vec2 face = r[i] + nrm * (s * wl.half);
                // Read 1.5 cells out from the face, so that each face takes the height of the
                // ground on its own side and not a blend across the wall. Only where nothing is
                // found there is the face itself asked.
                auto h = f.height_near(face + nrm * (s * 1.5 * c));
                if (!h)
                    h = f.height_near(face);
                ml.points.push_back(face);
                ml.heights.push_back(or_nan(h));
            }
            out.push_back(std::move(ml));
        }
        walls.push_back(std::move(wl));
    }
    return walls;
}

// Adds three parallel lines along each shore: the waterline at the water's level, one half a cell
// inside held below it and one half a cell outside held above it. The bank thus crosses the level
// at the outline, whatever the grid's resolution.
void shore_lines(const terrain::FlatTerrain &flat, const HeightField &f, double k,
                 const std::vector<WallLine> &walls, std::vector<MeshLine> &out) {
    double c = f.cell_mm;
    const auto &waters = flat.get().waters;
    for (std::size_t wi = 0; wi < waters.size(); ++wi) {
        const std::vector<Vec2> &o = waters[wi].outline;
        double level = waters[wi].level_mm;
        std::size_t n = o.size();
        if (n < 3)
            continue;
        // Twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives 2, so the sign is 1
        // and the bottom side, running along +x, gets an offset towards -y, which is outside.
        double area2 = 0;
        for (std::size_t i = 0; i < n; ++i)
            area2 += o[i].x * o[(i + 1) % n].y - o[(i + 1) % n].x * o[i].y;
        double out_sign = area2 >= 0 ? 1.0 : -1.0; // counter-clockwise: outside on the right
        // The three lines grow together: the same index in each belongs to the same shore point.
        struct Run {
            MeshLine shore, water, land;
        };
        std::vector<Run> runs(1);
        bool ended = false;
        // An empty run is kept as it is, so a stretch of dropped points opens one new run and not
        // one for each point.
        auto end_run = [&]() {
            if (!runs.back().shore.points.empty()) {
                ended = true;
                runs.emplace_back();
            }
        };
        for (std::size_t side = 0; side < n; ++side) {
            Vec2 a = o[side], b = o[(side + 1) % n];
            Vec2 d = b - a;
            double len = d.length();
            if (len < 1e-9)
                continue;
            Vec2 off = Vec2{d.y, -d.x} * (out_sign * 0.5 * c / len);
            // Steps of at most half a cell: a side of 65 mm with 20 mm cells gives m = 7 steps of
            // about 9.3 mm. The far end is left out because the next side starts with it.
            double m = std::max(1.0, std::ceil(len / (0.5 * c)));
            auto steps = saturate_cast<std::size_t>(m);
            for (std::size_t j = 0; j < steps; ++j) {
                Vec2 s = a + d * (static_cast<double>(j) / m);
                Vec2 land = s + off, wet = s - off;
                auto ht = f.height_near(land);
                // A shore point is dropped on a cut side, where the land stands more than a cell
                // above the water, or within a cell of a wall's face, where the wall's own lines
                // shape the ground. Land of unknown height does not drop it.
                bool keep = !flat.cut(wi, side) && (!ht || *ht <= level + c);
                for (std::size_t w = 0; keep && w < walls.size(); ++w)
                    keep = !(distance_to_line(s, walls[w].r) < walls[w].half + c);
                if (!keep) {
                    end_run();
                    continue;
                }
                auto hw = f.height_near(wet);
                Run &r = runs.back();
                r.shore.points.push_back(s);
                r.shore.heights.push_back(level);
                r.water.points.push_back(wet);
                // With level 100 and k = 1, ground at 98 stays 98 but ground at 99.9 is lowered to
                // 99.7; on the land side 100.1 is raised to 100.3.
                r.water.heights.push_back(hw ? std::min(*hw, level - 0.3 * k) : level - 0.3 * k);
                r.land.points.push_back(land);
                r.land.heights.push_back(ht ? std::max(*ht, level + 0.3 * k) : kNoHeight);
            }
        }
        for (Run &r : runs) {
            // A lone point makes no segment, so such a run is left out.
            if (r.shore.points.size() < 2)
                continue;
            for (MeshLine *ml : {&r.shore, &r.water, &r.land}) {
                ml->closed = !ended;
                out.push_back(std::move(*ml));
            }
        }
    }
}

// The sides of a closed outline by horizontal band, so that a point asks
// only the sides whose height range can reach it: the even-odd test and
// the side distance give what testing every side gives.
class OutlineBands {
  public:
    explicit OutlineBands(const std::vector<Vec2> &o) : o_(o) {
        std::size_t n = o.size();
        if (n < 3)
            return;
        y0_ = y1_ = o[0].y;
        for (Vec2 p : o) {
            y0_ = std::min(y0_, p.y);
            y1_ = std::max(y1_, p.y);
        }
        // About four sides to a band: 100 sides give 25 bands. The cap bounds the memory for very
        // long outlines.
        std::size_t bands = std::clamp<std::size_t>(n / 4, 1, 4096);
        h_ = (y1_ - y0_) / static_cast<double>(bands);
        // An outline without height, or with one that is not finite, falls back to a single band;
        // h_ = 0 makes `band` return 0 for every y.
        if (!std::isfinite(h_) || !(h_ > 0)) {
            bands = 1;
            h_ = 0;
        }
        sides_.resize(bands);
        for (std::size_t i = 0; i < n; ++i) {
            // A side is listed in every band its height range touches, so a query at one height
            // needs to read just one band.
            auto [lo, hi] = std::minmax(o[i].y, o[(i + 1) % n].y);
            for (std::size_t b = band(lo); b <= band(hi); ++b)
                sides_[b].push_back(i);
        }
    }
    // Written as a negated range test so that a NaN height is refused before `band` would convert
    // it to an index.
    bool contains(Vec2 p) const {
        if (sides_.empty() || !(p.y >= y0_ && p.y <= y1_))
            return false;
        bool in = false;
        std::size_t n = o_.size();
        for (std::size_t i : sides_[band(p.y)]) {
            // The side from o[i + 1] to o[i], as `outline_contains` walks it.
            if (crosses_ray(o_[(i + 1) % n], o_[i], p))
                in = !in;
        }
        return in;
    }
    // Reads all bands between p.y - tol and p.y + tol, since a side within reach may be listed
    // only in the band next to the point's own. A side listed in two bands may be measured twice,
    // which does not change the answer.
    bool near_side(Vec2 p, double tol) const {
        if (sides_.empty() || !(p.y >= y0_ - tol && p.y <= y1_ + tol))
            return false;
        std::size_t n = o_.size();
        for (std::size_t b = band(p.y - tol); b <= band(p.y + tol); ++b)
            for (std::size_t i : sides_[b])
                if (distance_to_segment(p, o_[i], o_[(i + 1) % n]) <= tol)
                    return true;
        return false;
    }

  private:
    // Clamped at both ends: for heights 0 to 100 in 4 bands, y = 60 gives band 2, and y = 100
    // gives 4, brought back to 3.
    std::size_t band(double y) const {
        if (!(h_ > 0))
            return 0;
        double k = std::floor((y - y0_) / h_);
        return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(sides_.size() - 1)));
    }
    // Held by reference: the outline must outlive this object and keep its points unchanged.
    const std::vector<Vec2> &o_;
    double y0_ = 0, y1_ = 0, h_ = 0;
    std::vector<std::vector<std::size_t>> sides_;
};

bool less_xy(Vec2 a, Vec2 b) {
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
}

} // namespace

namespace ground_mesh {

// Appends the nodes needed to show a block of w by h cells to within `e`. A block whose nodes all
// fit the surface through its corners gives just the corners; any other is split and each piece
// tried again, down to single cells. Needs w and h of at least 1 and the far corner inside the
// grid. Pieces share borders, so a node may be appended more than once; the caller's insertion
// merges them.
void grid_points(const HeightField &f, std::size_t i0, std::size_t j0, std::size_t w, std::size_t h,
                 double e, std::vector<Vec2> &out) {
    auto at = [&](std::size_t i, std::size_t j) { return f.heights[i + j * f.nx]; };
    const std::array<std::pair<std::size_t, std::size_t>, 4> corners{
        {{i0, j0}, {i0 + w, j0}, {i0, j0 + h}, {i0 + w, j0 + h}}};
    // The end of the recursion: nothing is left to split, so corners without a height are simply
    // left out.
    if (w == 1 && h == 1) {
        for (auto [i, j] : corners)
            if (std::isfinite(at(i, j)))
                out.push_back(f.node_pos(i, j));
        return;
    }
    double h00 = at(i0, j0), h10 = at(i0 + w, j0), h01 = at(i0, j0 + h), h11 = at(i0 + w, j0 + h);
    if (std::isfinite(h00) && std::isfinite(h10) && std::isfinite(h01) && std::isfinite(h11)) {
        bool flat = true;
        for (std::size_t b = 0; b <= h && flat; ++b)
            for (std::size_t a = 0; a <= w && flat; ++a) {
                double u = static_cast<double>(a) / static_cast<double>(w);
                double v = static_cast<double>(b) / static_cast<double>(h);
                // Bilinear between the corners. With 0 along the lower side and 10 along the upper
                // one, a node half-way up should be 5; at e = 0.4, 5.3 passes and 5.5 splits the
                // block.
                double want = (u * h11 + (1 - u) * h01) * v + (u * h10 + (1 - u) * h00) * (1 - v);
                double got = at(i0 + a, j0 + b);
                // A node without a height also fails the block, so holes in the ground are
                // followed down to single cells.
                flat = std::isfinite(got) && std::abs(got - want) <= e;
            }
        if (flat) {
            for (auto [i, j] : corners)
                out.push_back(f.node_pos(i, j));
            return;
        }
    }
    // The first piece takes the odd cell: w = 5 splits into 3 and 2, while w = 1 gives 1 and 0.
    // The empty halves are skipped below, so a block one cell wide is split in height only.
    std::size_t w2 = w / 2, w1 = w - w2, h2 = h / 2, h1 = h - h2;
    grid_points(f, i0, j0, w1, h1, e, out);
    if (w2 >= 1)
        grid_points(f, i0 + w1, j0, w2, h1, e, out);
    if (h2 >= 1)
        grid_points(f, i0, j0 + h1, w1, h2, e, out);
    if (w2 >= 1 && h2 >= 1)
        grid_points(f, i0 + w1, j0 + h1, w2, h2, e, out);
}

// Divides each segment into equal steps no longer than `step`, as far as the sample cap allows,
// and keeps the original corners: 50 mm at step 20 gives three steps of 16.7 mm. A closed outline
// does not repeat its first point; an open one ends with its last.
std::vector<Vec2> resample(const std::vector<Vec2> &p, bool closed, double step) {
    std::vector<Vec2> out;
    std::size_t n = p.size();
    if (n == 0)
        return out;
    std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        Vec2 a = p[i], b = p[(i + 1) % n];
        double m = std::max(1.0, std::ceil(Vec2::distance(a, b) / step));
        // A damaged length or step stays bounded.
        auto steps = std::min<std::size_t>(saturate_cast<std::size_t>(m), kMaxEdgeSamples);
        for (std::size_t j = 0; j < steps; ++j)
            out.push_back(a + (b - a) * (static_cast<double>(j) / static_cast<double>(steps)));
    }
    if (!closed)
        out.push_back(p.back());
    return out;
}

} // namespace ground_mesh

// Returns nothing when the field cannot be used or the triangulation yields no faces, but an empty
// mesh when the layout has no boards; callers can tell the two apart.
std::optional<GroundMesh> GroundMesh::build(const Layout &l, const HeightField &f) {
    if (!f.usable() || !std::isfinite(f.cell_mm) || !(f.cell_mm > 0))
        return std::nullopt;
    double c = f.cell_mm, k = terrain_scale_factor(l);

    std::vector<MeshLine> lines;
    for (const Board &b : l.boards)
        if (b.outline.size() >= 3)
            lines.push_back({ground_mesh::resample(b.outline, true, 2 * c), {}, true});
    roadbed_lines(l, f, k, lines);
    if (l.terrain) {
        terrain::FlatTerrain flat(*l.terrain);
        std::vector<WallLine> walls = wall_lines(l, flat.get(), f, lines);
        shore_lines(flat, f, k, walls, lines);
    }

    terrain::Cdt cdt;
    std::vector<double> stored; // by vertex number; NaN: none
    // Inserts a point and records its height under the vertex number it gets. When the point falls
    // on an existing vertex, the last finite height wins and a NaN leaves the stored one alone, so
    // the order in which lines and grid nodes are put matters.
    auto put = [&](Vec2 p, double h) -> std::optional<std::uint32_t> {
        bool fresh = false;
        auto v = cdt.insert(p, &fresh);
        if (!v)
            return std::nullopt;
        if (fresh) {
            if (stored.size() <= *v)
                stored.resize(*v + 1, kNoHeight);
            stored[*v] = h;
        } else if (std::isfinite(h)) {
            if (stored.size() <= *v)
                stored.resize(*v + 1, kNoHeight);
            stored[*v] = h;
        }
        return v;
    };
    for (const MeshLine &ml : lines) {
        std::vector<std::uint32_t> handles;
        handles.reserve(ml.points.size() + 1);
        for (std::size_t i = 0; i < ml.points.size(); ++i) {
            Vec2 p = ml.points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            // A missing or NaN entry falls back to the nearest ground.
            double h = i < ml.heights.size() && std::isfinite(ml.heights[i])
                           ? ml.heights[i]
                           : or_nan(f.height_near(p));
            // A refused point is skipped, and the line then joins its neighbours directly.
            if (auto v = put(p, h))
                handles.push_back(*v);
        }
        if (ml.closed && handles.size() > 2)
            handles.push_back(handles.front());
        // Points that merged into one vertex would ask for an edge from a vertex to itself.
        for (std::size_t i = 0; i + 1 < handles.size(); ++i)
            if (handles[i] != handles[i + 1])
                cdt.constrain(handles[i], handles[i + 1]);
    }
    std::vector<Vec2> grid;
    // Blocks at the far edges are trimmed: 40 nodes are 39 cells, taken as 16, 16 and 7.
    for (std::size_t j0 = 0; j0 + 1 < f.ny; j0 += kBlockCells)
        for (std::size_t i0 = 0; i0 + 1 < f.nx; i0 += kBlockCells) {
            grid.clear();
            ground_mesh::grid_points(f, i0, j0, std::min(kBlockCells, f.nx - 1 - i0),
                                     std::min(kBlockCells, f.ny - 1 - j0), 0.4 * k, grid);
            for (Vec2 p : grid)
                (void)put(p, or_nan(f.height_at(p)));
        }

    auto faces = cdt.faces();
    if (!faces)
        return std::nullopt;
    const std::vector<Vec2> &pos = cdt.positions();
    std::vector<double> z(pos.size(), kNoHeight);
    for (std::size_t v = 0; v < pos.size(); ++v) {
        // `positions` may hold more vertices than heights were stored for; those, and vertices
        // stored as NaN, ask the field here.
        double h = v < stored.size() ? stored[v] : kNoHeight;
        z[v] = std::isfinite(h) ? h : or_nan(f.height_near(pos[v]));
    }
    // Every vertex inside a water goes to 0.3k below the level or stays deeper, whichever line or
    // node it came from. Those on the outline are spared, by the 1e-6 margin, because the even-odd
    // test may count them as inside and the waterline would sink with them.
    if (l.terrain) {
        terrain::FlatTerrain flat(*l.terrain);
        for (const Water &w : flat.get().waters) {
            if (w.outline.size() < 3)
                continue;
            double floor = w.level_mm - 0.3 * k;
            OutlineBands bands(w.outline);
            for (std::size_t v = 0; v < pos.size(); ++v)
                if (bands.contains(pos[v]) && !bands.near_side(pos[v], 1e-6))
                    z[v] = std::isfinite(z[v]) ? std::min(z[v], floor) : floor;
        }
    }

    GroundMesh mesh;
    if (l.boards.empty())
        return mesh;
    std::vector<OutlineBands> boards;
    boards.reserve(l.boards.size());
    for (const Board &b : l.boards)
        boards.emplace_back(b.outline);
    auto on_a_board = [&](Vec2 p) {
        return std::any_of(boards.begin(), boards.end(),
                           [&](const OutlineBands &b) { return b.contains(p); });
    };
    std::vector<std::array<std::uint32_t, 3>> kept;
    for (const auto &t : *faces) {
        if (!std::isfinite(z[t[0]]) || !std::isfinite(z[t[1]]) || !std::isfinite(z[t[2]]))
            continue;
        // The board outlines are fixed edges of the triangulation, so one inner point is enough to
        // tell whether a triangle belongs to a board.
        Vec2 centroid = (pos[t[0]] + pos[t[1]] + pos[t[2]]) * (1.0 / 3.0);
        if (!on_a_board(centroid))
            continue;
        // Rotated to start at the least corner, keeping the turn.
        std::size_t first = 0;
        // Corners ranked 7, 2, 5 become 2, 5, 7: a rotation, never a swap, which would flip the
        // triangle over.
        for (std::size_t i = 1; i < 3; ++i)
            if (less_xy(pos[t[i]], pos[t[first]]))
                first = i;
        kept.push_back({t[first], t[(first + 1) % 3], t[(first + 2) % 3]});
    }
    // Vertices stand at distinct points, so their rank by (x, y) orders
    // triangles as their corners' positions do, with integer compares.
    std::vector<std::uint32_t> by_xy(pos.size());
    for (std::size_t v = 0; v < pos.size(); ++v)
        by_xy[v] = static_cast<std::uint32_t>(v);
    std::sort(by_xy.begin(), by_xy.end(),
              [&](std::uint32_t a, std::uint32_t b) { return less_xy(pos[a], pos[b]); });
    std::vector<std::uint32_t> rank(pos.size());
    for (std::size_t r = 0; r < by_xy.size(); ++r)
        rank[by_xy[r]] = static_cast<std::uint32_t>(r);
    // Makes the order of the result depend on positions, not on the order in which the
    // triangulation lists its faces.
    std::sort(kept.begin(), kept.end(), [&](const auto &a, const auto &b) {
        return std::tie(rank[a[0]], rank[a[1]], rank[a[2]]) <
               std::tie(rank[b[0]], rank[b[1]], rank[b[2]]);
    });
    // The largest value marks a vertex not yet written. Points are numbered at first use, so
    // vertices that no kept triangle uses stay out of the mesh.
    std::vector<std::uint32_t> index(pos.size(), std::numeric_limits<std::uint32_t>::max());
    mesh.triangles.reserve(kept.size());
    for (const auto &t : kept) {
        std::array<std::uint32_t, 3> out{};
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint32_t &k2 = index[t[i]];
            if (k2 == std::numeric_limits<std::uint32_t>::max()) {
                k2 = static_cast<std::uint32_t>(mesh.points.size());
                mesh.points.push_back({pos[t[i]].x, pos[t[i]].y, z[t[i]]});
            }
            out[i] = k2;
        }
        mesh.triangles.push_back(out);
    }
    return mesh;
}

} // namespace cv
