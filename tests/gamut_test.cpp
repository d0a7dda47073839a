// The hull of the candidate colours and the mapping of colours outside it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "colour/gamut.h"
#include "core/converter.h"

namespace {

using kolvane::GamutMap;

std::unique_ptr<GamutMap> pepto_gamut() {
    auto g = std::make_unique<GamutMap>();
    double points[16][3];
    for (int k = 0; k < 16; ++k)
        for (int ch = 0; ch < 3; ++ch) points[k][ch] = kolvane::srgb_to_linear(kolvane::pepto.colour[k][ch]);
    kolvane::set_up_gamut(*g, points, 16);
    return g;
}

TEST(Gamut, ColoursABlendCanShowAreKept) {
    auto g = pepto_gamut();
    EXPECT_GT(g->face_count, 4);
    std::vector<std::array<uint8_t, 3>> inside;
    for (int k = 0; k < 16; ++k)
        inside.push_back({static_cast<uint8_t>(kolvane::pepto.colour[k][0]),
                          static_cast<uint8_t>(kolvane::pepto.colour[k][1]),
                          static_cast<uint8_t>(kolvane::pepto.colour[k][2])});
    for (int v : {0, 1, 30, 128, 200, 254, 255}) inside.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
    inside.push_back({120, 100, 90});
    kolvane::WorkerPool two;
    two.start(2);
    kolvane::prepare_gamut(*g, inside[0].data(), static_cast<int>(inside.size()), two);
    for (const auto& rgb : inside) {
        double out[3];
        kolvane::gamut_target(*g, rgb.data(), out);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(out[ch], kolvane::srgb_to_linear(rgb[ch])) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
    }
}

// An out-of-reach colour moves to a blend that looks nearer to it than every
// palette colour does, and the blend lies (nearly) inside the hull.
TEST(Gamut, UnreachableColoursMoveToANearerBlend) {
    auto g = pepto_gamut();
    const uint8_t outside[][3] = {{255, 140, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {250, 250, 0}, {255, 0, 255}};
    kolvane::WorkerPool two;
    two.start(2);
    kolvane::prepare_gamut(*g, outside[0], 6, two);
    for (const auto& rgb : outside) {
        double out[3];
        kolvane::gamut_target(*g, rgb, out);
        const kolvane::Lab want = kolvane::linear_to_lab(kolvane::srgb_to_linear(rgb[0]), kolvane::srgb_to_linear(rgb[1]),
                                                         kolvane::srgb_to_linear(rgb[2]));
        const double moved = std::sqrt(kolvane::delta_e_squared(want, kolvane::linear_to_lab(out[0], out[1], out[2])));
        for (int k = 0; k < 16; ++k) {
            const kolvane::Lab p = kolvane::linear_to_lab(kolvane::srgb_to_linear(kolvane::pepto.colour[k][0]),
                                                          kolvane::srgb_to_linear(kolvane::pepto.colour[k][1]),
                                                          kolvane::srgb_to_linear(kolvane::pepto.colour[k][2]));
            EXPECT_LE(moved, std::sqrt(kolvane::delta_e_squared(want, p)) + 0.01) << int(rgb[0]) << " " << int(rgb[1]) << " " << k;
        }
        for (int i = 0; i < g->face_count; ++i) {
            const kolvane::GamutFace& f = g->face[i];
            EXPECT_LE(f.normal[0] * out[0] + f.normal[1] * out[1] + f.normal[2] * out[2], f.offset + 0.01);
        }
    }
}

}  // namespace
