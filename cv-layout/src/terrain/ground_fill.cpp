/*
 * Gives the free nodes of the grid their heights while the fixed ones hold still. In profile mode,
 * pins that are neither edge nor profile pins first turn soft. Free nodes start from the profile
 * surface, a ground built at twice the cell, or their base height. A profile surface is then only
 * smoothed; otherwise the heights are solved as a skin or relaxed towards the mean of their
 * neighbours, both over one neighbour table.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "ground_build.hpp"

namespace cv::terrain {

namespace {

// Both solvers stop once no node moves this far in a step or sweep.
constexpr double kConverged = 0.01; // mm

// Neighbours left, right, below and above that the grid holds, no wall
// cuts off, and that have ground.
struct Neighbours {
    std::vector<std::array<std::size_t, 4>> at;
    std::vector<std::uint8_t> count;
};

// A wall flag sits on the left or lower node of a step, so the way left is barred by `wall_x[n -
// 1]` and the way right by `wall_x[n]`. Both ends read the same flag, so a node is listed by each
// neighbour it lists. Only the first `count[n]` entries of `at[n]` are neighbours.
Neighbours neighbour_table(const GroundGrid &g) {
    const grid::Frame &f = g.f;
    Neighbours nb;
    nb.at.resize(f.size());
    nb.count.assign(f.size(), 0);
    for (std::size_t n = 0; n < f.size(); ++n) {
        if (!g.ground(n))
            continue;
        std::size_t i = n % f.nx, j = n / f.nx;
        auto add = [&](std::size_t m) { nb.at[n][nb.count[n]++] = m; };
        if (i > 0 && !g.wall_x[n - 1] && g.ground(n - 1))
            add(n - 1);
        if (i + 1 < f.nx && !g.wall_x[n] && g.ground(n + 1))
            add(n + 1);
        if (j > 0 && !g.wall_y[n - f.nx] && g.ground(n - f.nx))
            add(n - f.nx);
        if (j + 1 < f.ny && !g.wall_y[n] && g.ground(n + f.nx))
            add(n + f.nx);
    }
    return nb;
}

double dot(const std::vector<double> &a, const std::vector<double> &b) {
    double s = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        s += a[k] * b[k];
    return s;
}

// Conjugate gradients on the skin system; the free nodes of `value` move.
void skin_solve(const BuildInput &in, GroundGrid &g, const Neighbours &nb,
                const std::vector<std::uint8_t> &free) {
    std::size_t n = g.f.size();
    double lambda = std::pow(g.f.cell_mm / in.k / 800.0, 2);
    std::vector<double> diag(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!free[i])
            continue;
        // The diagonal that preconditions the solve: with four neighbours that have four each, 4λ
        // + 1 + 4/16. A listed neighbour lists this node too, so `c` is at least 1. Nodes that are
        // not free keep 1, which makes the divisions below harmless.
        double d = lambda * nb.count[i] + 1;
        for (std::size_t k = 0; k < nb.count[i]; ++k) {
            double c = nb.count[nb.at[i][k]];
            d += 1 / (c * c);
        }
        diag[i] = d;
    }
    std::vector<double> x = g.value;
    std::vector<double> r = grid::skin_operator(x, nb.at, nb.count, free, lambda);
    for (double &v : r)
        v = -v;
    std::vector<double> z(n), p(n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = r[i] / diag[i];
    p = z;
    double rz = dot(r, z);
    for (int it = 0; it < 3000; ++it) {
        std::vector<double> q = grid::skin_operator(p, nb.at, nb.count, free, lambda);
        double pq = dot(p, q);
        // Zero when the start already solves the system; the negated test also catches NaN. Going
        // on would divide by it and spoil the heights.
        if (!(pq > 0))
            break;
        double alpha = rz / pq, most = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!free[i])
                continue;
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            most = std::max(most, std::abs(alpha * p[i]));
        }
        if (most < kConverged)
            break;
        for (std::size_t i = 0; i < n; ++i)
            z[i] = r[i] / diag[i];
        double rz_new = dot(r, z);
        double beta = rz_new / rz;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = z[i] + beta * p[i];
        rz = rz_new;
    }
    g.value = std::move(x);
}

// Gauss–Seidel sweeps over the free nodes in index order, each node moved
// by ω × (mean of its neighbours − its value). For a node with all four
// neighbours that is (ω / 4) × (the other three − 4·v + the left one), the
// just-updated left neighbour added last so that a sweep is not one long
// chain of dependent operations; level ground stays exactly level.
void relax(GroundGrid &g, const Neighbours &nb, double omega, int sweeps) {
    std::size_t n = g.f.size(), nx = g.f.nx;
    std::vector<std::uint8_t> full(n, 0);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) {
        // A node without neighbours has no mean to move to and keeps its start height.
        if (!g.ground(i) || g.fixed[i] || nb.count[i] == 0)
            continue;
        full[i] = nb.count[i] == 4 ? 1 : 0;
        order.push_back(i);
    }
    double *v = g.value.data();
    double quarter = omega / 4;
    for (int s = 0; s < sweeps; ++s) {
        double most = 0;
        // The value just written, kept in a register for the next node when
        // that is its right-hand neighbour (it equals v[i - 1] then).
        double carried = 0;
        // No node comes after `n`, so the first one of a sweep reads its left neighbour from the
        // array.
        std::size_t last = n;
        for (std::size_t i : order) {
            double old = v[i], next;
            if (full[i]) {
                // With ω 1.85, a height of 10 and neighbours at 12, this is 0.4625 × (36 − 40 +
                // 12) = 3.7: past the mean, to 13.7. Four neighbours also mean that these indices
                // lie within the grid.
                double rest = v[i + 1] + v[i - nx] + v[i + nx] - 4 * old;
                next = old + quarter * (rest + (last + 1 == i ? carried : v[i - 1]));
            } else {
                double sum = 0;
                for (std::size_t k = 0; k < nb.count[i]; ++k)
                    sum += v[nb.at[i][k]];
                next = old + omega * (sum / nb.count[i] - old);
            }
            v[i] = next;
            carried = next;
            last = i;
            double change = std::abs(next - old);
            if (change > most)
                most = change;
        }
        if (most < kConverged)
            break;
    }
}

} // namespace

void fill_free_ground(const BuildInput &in, GroundGrid &g) {
    const grid::Frame &f = g.f;
    const Terrain &t = in.terrain->terrain;
    std::size_t n = f.size();
    // The height moves to `soft` and the node becomes free, so the start below may write over it;
    // `envelopes` later sets it back from `soft`.
    if (in.profile_mode)
        for (std::size_t i = 0; i < n; ++i)
            if (g.fixed[i] && !g.edge_pinned[i] && !g.profile_pinned[i]) {
                g.soft[i] = g.value[i];
                g.fixed[i] = 0;
            }
    std::optional<std::vector<double>> surface;
    if (in.profile_mode)
        surface = profile_field(*in.layout, t, f.nx, f.ny, f.origin.x, f.origin.y, f.cell_mm);
    std::optional<HeightField> coarse;
    if (!surface && n > (t.skin ? 1500u : 20000u))
        coarse = build_ground(*in.layout, *in.terrain, in.box.min_x, in.box.min_y, in.box.max_x,
                              in.box.max_y, 2 * f.cell_mm);
    for (std::size_t i = 0; i < n; ++i) {
        if (!g.ground(i) || g.fixed[i])
            continue;
        if (surface && std::isfinite((*surface)[i])) {
            g.value[i] = (*surface)[i];
            continue;
        }
        if (coarse)
            if (auto h = coarse->height_at(f.pos(i))) {
                g.value[i] = *h;
                continue;
            }
        g.value[i] = g.base[i];
    }
    if (surface) {
        for (std::size_t i = 0; i < n; ++i)
            if (g.soft[i])
                g.value[i] = *g.soft[i];
        // Smoothing spreads with the root of the pass count, so the count follows the inverse
        // square of the cell. At scale 1 a cell of 10 takes 9 passes, a cell of 100 rounds to 0
        // and takes 1, and a cell of 4 would take 56 but is capped at 40.
        double p = std::round(std::pow(30.0 * in.k / f.cell_mm, 2));
        p = std::isnan(p) || p < 0 ? 0.0 : std::min(p, 40.0);
        int passes = p == 0 ? 1 : static_cast<int>(p);
        std::vector<std::uint8_t> mask(n);
        for (std::size_t i = 0; i < n; ++i)
            mask[i] = g.ground(i) ? 1 : 0;
        // Pinned nodes are in the mask but not among those to move, so they shape their
        // surroundings and stay put.
        for (int pass = 0; pass < passes; ++pass)
            smooth_pass(f, g.wall_x, g.wall_y, mask, g.value, [&](std::size_t i) {
                return g.ground(i) && !g.fixed[i] && !g.soft[i];
            });
        return;
    }
    Neighbours nb = neighbour_table(g);
    bool skin_ran = false;
    if (t.skin && n <= 30000) {
        skin_ran = true;
        std::vector<std::uint8_t> free(n, 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i)
            if (!g.fixed[i] && nb.count[i] >= 1)
                free[i] = 1, any = true;
        if (any)
            skin_solve(in, g, nb, free);
    }
    double omega = t.skin ? 1.0 : 1.85;
    // After the skin solve no sweep runs, since averaging would flatten the curves it found. Above
    // 30000 nodes the skin is not solved, and 25 plain sweeps only even out the start.
    int sweeps = !t.skin ? 400 : skin_ran ? 0 : 25;
    relax(g, nb, omega, sweeps);
}

} // namespace cv::terrain
