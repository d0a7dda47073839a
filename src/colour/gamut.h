// Bringing colours the C64 cannot show into reach. The colours that blends of
// the candidates can show fill their convex hull in linear light; a colour
// outside it is moved to the hull point that looks nearest (smallest CIELAB
// difference), so that error diffusion aims at a colour it can reach instead
// of piling up an error it can never pay off.
#pragma once

#include <cstdint>

#include "colour/perceptual.h"

namespace kolvane {

constexpr int gamut_max_points = 81;
constexpr int gamut_max_faces = 512;
constexpr int gamut_face_steps = 8;  // coarse barycentric grid per face
constexpr int gamut_face_samples = (gamut_face_steps + 1) * (gamut_face_steps + 2) / 2;
constexpr int gamut_grid = 17;       // sRGB lattice of the mapping, steps of 16

struct GamutFace {
    int corner[3];
    double normal[3], offset;  // outside where normal . p > offset
    Lab sample[gamut_face_samples];
};

struct GamutMap {
    double point[gamut_max_points][3];
    int point_count;
    GamutFace face[gamut_max_faces];
    int face_count;
    // Mapped linear colour of each lattice node, filled when first needed.
    float node[gamut_grid][gamut_grid][gamut_grid][3];
    uint8_t node_done[gamut_grid][gamut_grid][gamut_grid];
};

// Takes the candidate colours (linear light) and finds the faces of their hull.
void set_up_gamut(GamutMap& g, const double (*points)[3], int count);

// The linear-light colour that error diffusion should aim at for the sRGB
// colour rgb: the colour itself when a blend can show it, else (approximately)
// the nearest colour a blend can show.
void gamut_target(GamutMap& g, const uint8_t rgb[3], double out[3]);

}  // namespace kolvane
