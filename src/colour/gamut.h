// Bringing colours the C64 cannot show into reach. The colours that blends of
// the candidates can show fill their convex hull in linear light; a colour
// outside it is moved to the hull point that looks nearest (smallest CIELAB
// difference), so that error diffusion aims at a colour it can reach instead
// of piling up an error it can never pay off.
#pragma once

#include <cstdint>

#include "colour/perceptual.h"
#include "core/worker_pool.h"

namespace kolvane {

constexpr int gamut_max_points = 81;
constexpr int gamut_max_faces = 512;
constexpr int gamut_face_steps = 8;  // coarse barycentric grid per face
constexpr int gamut_face_samples = (gamut_face_steps + 1) * (gamut_face_steps + 2) / 2;
constexpr int gamut_grid_step = 16;  // sRGB lattice of the mapping
constexpr int gamut_grid = 256 / gamut_grid_step + 1;

struct GamutFace {
    int corner[3];
    double normal[3], offset;  // outside where normal . p > offset
    Lab sample[gamut_face_samples];
};

struct GamutMap {
    double linear_of_byte[256];
    double point[gamut_max_points][3];
    int point_count;
    GamutFace face[gamut_max_faces];
    double plane[gamut_max_faces][4];  // normal and offset of each face, packed for the inside test
    int face_count;
    // Mapped linear colour of each lattice node that the picture needs;
    // state 0 = not needed, 1 = inside the hull, 2 = outside, 3 = pending.
    float node[gamut_grid][gamut_grid][gamut_grid][3];
    uint8_t node_state[gamut_grid][gamut_grid][gamut_grid];
    // Per lattice cell: 0 = not needed, 1 = all inside, 2 = partly outside,
    // 3 = needed (while preparing).
    uint8_t cell_state[gamut_grid - 1][gamut_grid - 1][gamut_grid - 1];
    int pending[gamut_grid * gamut_grid * gamut_grid];  // nodes to work out
};

// Takes the candidate colours (linear light) and finds the faces of their hull.
void set_up_gamut(GamutMap& g, const double (*points)[3], int count);

// Works out the lattice nodes around every colour of the picture (rows from
// the top, R, G, B bytes), spread over the workers.
void prepare_gamut(GamutMap& g, const uint8_t* rgb, int pixels, WorkerPool& workers);

// The linear-light colour that error diffusion should aim at for the sRGB
// colour rgb: the colour itself when a blend can show it, else (approximately)
// the nearest colour a blend can show. rgb must be one of the colours given
// to prepare_gamut.
void gamut_target(const GamutMap& g, const uint8_t rgb[3], double out[3]);

}  // namespace kolvane
