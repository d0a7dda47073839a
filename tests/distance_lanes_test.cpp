// The four-at-a-time distances must be colour_distance exactly, for any
// number of colours up to the 81 mixes.
#include <gtest/gtest.h>

#include <random>

#include "colour/colour.h"
#include "colour/distance_lanes.h"
#include "support/converter_fixture.h"

using namespace kolvane;

// Each round compares two routes to the same numbers. all_lane_distances fills the whole array for
// one pixel in a single call, then colour_distance is asked for each colour in turn. The match
// must be exact, since a difference of one could turn a tie into a win.
TEST(DistanceLanes, SameDistancesAsThePlainLoop) {
    auto c = kolvane_test::new_converter();
    // The fixed seed repeats the same rounds on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> channel(0, 255), count_of(1, 81), few(0, 3);
    for (int round = 0; round < 3000; ++round) {
        const int count = count_of(rng);
        int32_t colours[81][3];
        for (int n = 0; n < count; ++n) {
            // Repeated and near colours make ties; the extremes test the
            // largest sums.
            if (n > 0 && few(rng) == 0) {
                for (int ch = 0; ch < 3; ++ch) colours[n][ch] = colours[n - 1][ch];
            } else {
                // One channel in four is forced to an end of the range: the low bit of a random
                // value picks 0 or 255.
                for (int ch = 0; ch < 3; ++ch) colours[n][ch] = few(rng) == 0 ? 255 * (channel(rng) & 1) : channel(rng);
            }
        }
        // These are the bytes of pixel (0, 0), the one colour_distance reads below, so both routes
        // see the same pixel.
        uint8_t* p = c->pictures.working_picture.bytes;
        for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(few(rng) == 0 ? 255 * (channel(rng) & 1) : channel(rng));

        ColourLanes lanes;
        set_colour_lanes(lanes, colours, count);
        int32_t all[max_lane_colours];
        all_lane_distances(lanes, p, all);
        for (int n = 0; n < count; ++n) {
            const int32_t d = colour_distance(c->pictures.working_picture, 0, 0, colours[n][0], colours[n][1], colours[n][2]);
            ASSERT_EQ(all[n], d) << "round " << round << " colour " << n;
        }
    }
}

// Every combination of channel differences against the fixed-point
// formula: the weighted sums reach 255 x 65536 and must stay exact.
TEST(DistanceLanes, ExactForEveryChannelDifference) {
    auto c = kolvane_test::new_converter();
    uint8_t* p = c->pictures.working_picture.bytes;
    // With the pixel at 255, a colour channel of v differs by 255 - v, so 0 to 255 covers each
    // difference once.
    p[0] = p[1] = p[2] = 255;
    int32_t colours[256][3];
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                colours[b][0] = r;
                colours[b][1] = g;
                colours[b][2] = b;
            }
            // The 256 blues exceed one ColourLanes, so they go in batches starting at 0, 80, 160
            // and 240, the last holding 16.
            for (int first = 0; first < 256; first += 80) {
                const int count = first + 80 <= 256 ? 80 : 256 - first;
                ColourLanes lanes;
                set_colour_lanes(lanes, colours + first, count);
                int32_t all[max_lane_colours];
                all_lane_distances(lanes, p, all);
                for (int n = 0; n < count; ++n)
                    ASSERT_EQ(all[n], colour_distance(c->pictures.working_picture, 0, 0, r, g, first + n)) << r << " " << g << " " << first + n;
            }
        }
    }
}
