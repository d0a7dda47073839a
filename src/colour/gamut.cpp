// Convex hull of the candidate colours and the nearest-looking hull point of
// colours outside it.
#include "colour/gamut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/worker_pool.h"

namespace kolvane {

namespace {

constexpr double plane_tolerance = 1e-9;

// The sRGB channel value of lattice node i: steps of gamut_grid_step, the
// last node at 255.
int node_value(int i) { return i * gamut_grid_step > 255 ? 255 : i * gamut_grid_step; }

void blend(const GamutMap& g, const GamutFace& f, double a, double b, double out[3]) {
    const double c = 1.0 - a - b;
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = a * g.point[f.corner[0]][ch] + b * g.point[f.corner[1]][ch] + c * g.point[f.corner[2]][ch];
}

Lab lab_of(const double p[3]) { return linear_to_lab(p[0], p[1], p[2]); }

bool outside(const GamutMap& g, const double p[3]) {
    for (int i = 0; i < g.face_count; ++i) {
        const double* f = g.plane[i];
        if (f[0] * p[0] + f[1] * p[1] + f[2] * p[2] > f[3] + plane_tolerance) return true;
    }
    return false;
}

// The hull point that looks nearest to the linear colour p (outside the
// hull): the best point of the coarse grids on the faces p lies beyond,
// refined on its face around that point.
void nearest_on_hull(const GamutMap& g, const double p[3], double out[3]) {
    const Lab want = lab_of(p);
    int best_face = 0, best_a = 0, best_b = 0;
    double best = 1e300;
    for (int i = 0; i < g.face_count; ++i) {
        const GamutFace& face = g.face[i];
        // Only faces that p lies beyond can hold its nearest point.
        if (face.normal[0] * p[0] + face.normal[1] * p[1] + face.normal[2] * p[2] <= face.offset) continue;
        int s = 0;
        for (int a = 0; a <= gamut_face_steps; ++a)
            for (int b = 0; a + b <= gamut_face_steps; ++b, ++s) {
                const double d = delta_e_squared(want, g.face[i].sample[s]);
                if (d < best) {
                    best = d;
                    best_face = i;
                    best_a = a;
                    best_b = b;
                }
            }
    }
    // Refine on that face: halve the step four times, each time looking at
    // the points around the best one so far (two steps around at first, as
    // the coarse grid may have missed the best point by a whole step).
    const GamutFace& f = g.face[best_face];
    int span = gamut_face_steps;
    for (int level = 0; level < 4; ++level) {
        span *= 2;
        best_a *= 2;
        best_b *= 2;
        const int reach = level == 0 ? 2 : 1;
        const int centre_a = best_a, centre_b = best_b;
        for (int da = -reach; da <= reach; ++da)
            for (int db = -reach; db <= reach; ++db) {
                const int a = centre_a + da, b = centre_b + db;
                if ((da == 0 && db == 0) || a < 0 || b < 0 || a + b > span) continue;
                double q[3];
                blend(g, f, static_cast<double>(a) / span, static_cast<double>(b) / span, q);
                const double d = delta_e_squared(want, lab_of(q));
                if (d < best) {
                    best = d;
                    best_a = a;
                    best_b = b;
                }
            }
    }
    blend(g, f, static_cast<double>(best_a) / span, static_cast<double>(best_b) / span, out);
}

// A face is a triangle of points whose plane has all points on one side.
// Coplanar points give several overlapping triangles of the same face, which
// only costs time.
void find_faces(GamutMap& g) {
    g.face_count = 0;
    const int n = g.point_count;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const double* a = g.point[i];
                const double* b = g.point[j];
                const double* c = g.point[k];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
                if (len < 1e-12) continue;  // the three lie on a line
                for (double& x : nrm) x /= len;
                const double off = nrm[0] * a[0] + nrm[1] * a[1] + nrm[2] * a[2];
                int above = 0, below = 0;
                for (int m = 0; m < n && !(above && below); ++m) {
                    const double s = nrm[0] * g.point[m][0] + nrm[1] * g.point[m][1] + nrm[2] * g.point[m][2] - off;
                    above += s > plane_tolerance;
                    below += s < -plane_tolerance;
                }
                if ((above && below) || g.face_count == gamut_max_faces) continue;
                GamutFace& f = g.face[g.face_count++];
                const double sign = above ? -1.0 : 1.0;
                for (int ch = 0; ch < 3; ++ch) f.normal[ch] = nrm[ch] * sign;
                f.offset = off * sign;
                f.corner[0] = i;
                f.corner[1] = j;
                f.corner[2] = k;
                double* plane = g.plane[g.face_count - 1];
                for (int ch = 0; ch < 3; ++ch) plane[ch] = f.normal[ch];
                plane[3] = f.offset;
            }
}

}  // namespace

void set_up_gamut(GamutMap& g, const double (*points)[3], int count) {
    for (int v = 0; v < 256; ++v) g.linear_of_byte[v] = srgb_to_linear(v);
    std::memset(g.node_state, 0, sizeof g.node_state);
    std::memset(g.cell_state, 0, sizeof g.cell_state);
    count = count < gamut_max_points ? count : gamut_max_points;

    // The hull of all points is the hull of the points outside the hull of
    // the first 16 (or fewer), together with those: work in two rounds so
    // that the search over triangles stays small.
    const int first = count < 16 ? count : 16;
    g.point_count = first;
    for (int i = 0; i < first; ++i)
        for (int ch = 0; ch < 3; ++ch) g.point[i][ch] = points[i][ch];
    find_faces(g);
    if (count > first) {
        for (int i = first; i < count; ++i)
            if (g.face_count == 0 || outside(g, points[i])) {
                for (int ch = 0; ch < 3; ++ch) g.point[g.point_count][ch] = points[i][ch];
                ++g.point_count;
            }
        if (g.point_count > first) find_faces(g);
    }

    for (int i = 0; i < g.face_count; ++i) {
        GamutFace& f = g.face[i];
        int s = 0;
        for (int p = 0; p <= gamut_face_steps; ++p)
            for (int q = 0; p + q <= gamut_face_steps; ++q) {
                double m[3];
                blend(g, f, static_cast<double>(p) / gamut_face_steps, static_cast<double>(q) / gamut_face_steps, m);
                f.sample[s++] = lab_of(m);
            }
    }
}

namespace {

int cell_of(uint8_t v) { return std::min(v / gamut_grid_step, gamut_grid - 2); }

// Works lattice node (r, g, b) out: whether a blend can show it, and if not,
// the nearest-looking colour that can be shown.
void work_out_node(GamutMap& g, int r, int gr, int b) {
    const double here[3] = {g.linear_of_byte[node_value(r)], g.linear_of_byte[node_value(gr)],
                            g.linear_of_byte[node_value(b)]};
    double mapped[3] = {here[0], here[1], here[2]};
    const bool out = outside(g, here);
    if (out) nearest_on_hull(g, here, mapped);
    for (int ch = 0; ch < 3; ++ch) g.node[r][gr][b][ch] = static_cast<float>(mapped[ch]);
    g.node_state[r][gr][b] = out ? 2 : 1;
}

}  // namespace

void prepare_gamut(GamutMap& g, const uint8_t* rgb, int pixels, WorkerPool& workers) {
    if (g.face_count == 0) return;
    // Mark the cells the picture uses and the nodes at their corners.
    for (int i = 0; i < pixels; ++i) {
        const uint8_t* p = rgb + 3 * i;
        g.cell_state[cell_of(p[0])][cell_of(p[1])][cell_of(p[2])] = 3;
    }
    int count = 0;
    for (int r = 0; r < gamut_grid - 1; ++r)
        for (int gr = 0; gr < gamut_grid - 1; ++gr)
            for (int b = 0; b < gamut_grid - 1; ++b) {
                if (g.cell_state[r][gr][b] != 3) continue;
                for (int corner = 0; corner < 8; ++corner) {
                    const int nr = r + (corner & 1), ng = gr + (corner >> 1 & 1), nb = b + (corner >> 2 & 1);
                    if (g.node_state[nr][ng][nb] == 0) {
                        g.node_state[nr][ng][nb] = 3;
                        g.pending[count++] = (nr * gamut_grid + ng) * gamut_grid + nb;
                    }
                }
            }
    // The nodes are independent of one another: work them out side by side.
    const int chunk = 64;
    workers.run_batch((count + chunk - 1) / chunk, [&](int t) {
        const int end = std::min(count, (t + 1) * chunk);
        for (int n = t * chunk; n < end; ++n) {
            const int node = g.pending[n];
            work_out_node(g, node / (gamut_grid * gamut_grid), node / gamut_grid % gamut_grid, node % gamut_grid);
        }
    });
    // A lattice cell is a box in linear light too (each channel is converted
    // on its own), so when its eight corners are inside the convex hull, all
    // of it is: most pixels of a photo need no further test.
    for (int r = 0; r < gamut_grid - 1; ++r)
        for (int gr = 0; gr < gamut_grid - 1; ++gr)
            for (int b = 0; b < gamut_grid - 1; ++b) {
                if (g.cell_state[r][gr][b] != 3) continue;
                bool all_inside = true;
                for (int corner = 0; corner < 8; ++corner)
                    all_inside &= g.node_state[r + (corner & 1)][gr + (corner >> 1 & 1)][b + (corner >> 2 & 1)] == 1;
                g.cell_state[r][gr][b] = all_inside ? 1 : 2;
            }
}

void gamut_target(const GamutMap& g, const uint8_t rgb[3], double out[3]) {
    for (int ch = 0; ch < 3; ++ch) out[ch] = g.linear_of_byte[rgb[ch]];
    if (g.face_count == 0) return;
    const int base[3] = {cell_of(rgb[0]), cell_of(rgb[1]), cell_of(rgb[2])};
    if (g.cell_state[base[0]][base[1]][base[2]] == 1 || !outside(g, out)) return;

    // Outside: interpolate the mapping between the eight corners.
    double frac[3];
    for (int ch = 0; ch < 3; ++ch)
        frac[ch] = (rgb[ch] - node_value(base[ch])) /
                   static_cast<double>(node_value(base[ch] + 1) - node_value(base[ch]));
    double sum[3] = {0.0, 0.0, 0.0};
    for (int corner = 0; corner < 8; ++corner) {
        const float* node = g.node[base[0] + (corner & 1)][base[1] + (corner >> 1 & 1)][base[2] + (corner >> 2 & 1)];
        const double w = ((corner & 1) ? frac[0] : 1.0 - frac[0]) * ((corner >> 1 & 1) ? frac[1] : 1.0 - frac[1]) *
                         ((corner >> 2 & 1) ? frac[2] : 1.0 - frac[2]);
        for (int ch = 0; ch < 3; ++ch) sum[ch] += w * node[ch];
    }
    for (int ch = 0; ch < 3; ++ch) out[ch] = sum[ch];
}

}  // namespace kolvane
