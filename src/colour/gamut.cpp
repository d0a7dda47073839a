// Convex hull of the candidate colours and the nearest-looking hull point of
// colours outside it.
#include "colour/gamut.h"

#include <cmath>

namespace kolvane {

namespace {

constexpr double plane_tolerance = 1e-9;

void blend(const GamutMap& g, const GamutFace& f, double a, double b, double out[3]) {
    const double c = 1.0 - a - b;
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = a * g.point[f.corner[0]][ch] + b * g.point[f.corner[1]][ch] + c * g.point[f.corner[2]][ch];
}

Lab lab_of(const double p[3]) { return linear_to_lab(p[0], p[1], p[2]); }

bool outside(const GamutMap& g, const double p[3]) {
    for (int i = 0; i < g.face_count; ++i) {
        const GamutFace& f = g.face[i];
        if (f.normal[0] * p[0] + f.normal[1] * p[1] + f.normal[2] * p[2] > f.offset + plane_tolerance) return true;
    }
    return false;
}

// The hull point that looks nearest to the linear colour p: the best point of
// the coarse grids on all faces, refined on its face around that point.
void nearest_on_hull(const GamutMap& g, const double p[3], double out[3]) {
    const Lab want = lab_of(p);
    int best_face = 0, best_a = 0, best_b = 0;
    double best = 1e300;
    for (int i = 0; i < g.face_count; ++i) {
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
    // Refine in steps of an eighth of the coarse step, one coarse step around.
    const GamutFace& f = g.face[best_face];
    constexpr int fine = 8, span = fine * gamut_face_steps;
    double ba = static_cast<double>(best_a) / gamut_face_steps, bb = static_cast<double>(best_b) / gamut_face_steps;
    double best_a_fine = ba, best_b_fine = bb;
    for (int da = -fine; da <= fine; ++da)
        for (int db = -fine; db <= fine; ++db) {
            const int a = best_a * fine + da, b = best_b * fine + db;
            if (a < 0 || b < 0 || a + b > span) continue;
            double q[3];
            blend(g, f, static_cast<double>(a) / span, static_cast<double>(b) / span, q);
            const double d = delta_e_squared(want, lab_of(q));
            if (d < best) {
                best = d;
                best_a_fine = static_cast<double>(a) / span;
                best_b_fine = static_cast<double>(b) / span;
            }
        }
    blend(g, f, best_a_fine, best_b_fine, out);
}

}  // namespace

void set_up_gamut(GamutMap& g, const double (*points)[3], int count) {
    g.point_count = count < gamut_max_points ? count : gamut_max_points;
    for (int i = 0; i < g.point_count; ++i)
        for (int ch = 0; ch < 3; ++ch) g.point[i][ch] = points[i][ch];
    g.face_count = 0;
    for (auto& plane : g.node_done)
        for (auto& row : plane)
            for (uint8_t& done : row) done = 0;

    // A face is a triangle of candidates whose plane has all candidates on
    // one side. Coplanar candidates give several overlapping triangles of the
    // same face, which only costs time.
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
                for (int m = 0; m < n; ++m) {
                    const double s = nrm[0] * g.point[m][0] + nrm[1] * g.point[m][1] + nrm[2] * g.point[m][2] - off;
                    above += s > plane_tolerance;
                    below += s < -plane_tolerance;
                }
                if (above && below) continue;
                if (g.face_count == gamut_max_faces) continue;
                GamutFace& f = g.face[g.face_count++];
                const double sign = above ? -1.0 : 1.0;
                for (int ch = 0; ch < 3; ++ch) f.normal[ch] = nrm[ch] * sign;
                f.offset = off * sign;
                f.corner[0] = i;
                f.corner[1] = j;
                f.corner[2] = k;
                int s = 0;
                for (int p = 0; p <= gamut_face_steps; ++p)
                    for (int q = 0; p + q <= gamut_face_steps; ++q) {
                        double m[3];
                        blend(g, f, static_cast<double>(p) / gamut_face_steps,
                              static_cast<double>(q) / gamut_face_steps, m);
                        f.sample[s++] = lab_of(m);
                    }
            }
}

void gamut_target(GamutMap& g, const uint8_t rgb[3], double out[3]) {
    for (int ch = 0; ch < 3; ++ch) out[ch] = srgb_to_linear(rgb[ch]);
    if (g.face_count == 0 || !outside(g, out)) return;

    // Outside: interpolate the mapping between the eight lattice nodes around
    // the colour, working each node out the first time it is needed.
    int base[3];
    double frac[3];
    for (int ch = 0; ch < 3; ++ch) {
        base[ch] = rgb[ch] >> 4;
        if (base[ch] > gamut_grid - 2) base[ch] = gamut_grid - 2;
        frac[ch] = (rgb[ch] - 16.0 * base[ch]) / (base[ch] == gamut_grid - 2 ? 15.0 : 16.0);
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int corner = 0; corner < 8; ++corner) {
        const int r = base[0] + (corner & 1), gr = base[1] + (corner >> 1 & 1), b = base[2] + (corner >> 2 & 1);
        float* node = g.node[r][gr][b];
        if (!g.node_done[r][gr][b]) {
            const double here[3] = {srgb_to_linear(r * 16 > 255 ? 255 : r * 16),
                                    srgb_to_linear(gr * 16 > 255 ? 255 : gr * 16),
                                    srgb_to_linear(b * 16 > 255 ? 255 : b * 16)};
            double mapped[3] = {here[0], here[1], here[2]};
            if (outside(g, here)) nearest_on_hull(g, here, mapped);
            for (int ch = 0; ch < 3; ++ch) node[ch] = static_cast<float>(mapped[ch]);
            g.node_done[r][gr][b] = 1;
        }
        const double w = ((corner & 1) ? frac[0] : 1.0 - frac[0]) * ((corner >> 1 & 1) ? frac[1] : 1.0 - frac[1]) *
                         ((corner >> 2 & 1) ? frac[2] : 1.0 - frac[2]);
        for (int ch = 0; ch < 3; ++ch) sum[ch] += w * node[ch];
    }
    for (int ch = 0; ch < 3; ++ch) out[ch] = sum[ch];
}

}  // namespace kolvane
