// The tabulated FLI-bug search must give exactly what the plain search over
// evaluate_cells gives, and --flibug conversions must not depend on the
// number of worker threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "nufli/bug_tables.h"
#include "nufli/bug_search.h"
#include "support/bmp_fixture.h"
#include "support/nufli_fixture.h"
#include "support/run_tool.h"
#include "support/thread_runs.h"

using namespace kolvane;
using namespace kolvane_test;

namespace {

// Pictures of the left 24 pixels that stress different parts of the
// search: random colours (nothing is exact, every colour is present), few
// colours (pruning, ties and errors of 0), and grey beside colour pairs.
void paint_bug_picture(Converter& c, int kind, std::mt19937& rng) {
    std::uniform_int_distribution<int> colour(0, 15), few(0, 2), coin(0, 1);
    const int three[3] = {colour(rng), colour(rng), colour(rng)};
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < 32; ++x) {
            int v;
            if (kind == 0) v = colour(rng);
            else if (kind == 1) v = three[few(rng)];
            else v = (x / 2) % 2 == 0 ? 15 : three[(x / 4 + y / 6) % 3];
            paint(c, x, y, v);
        }
    analyse_pixel_colours(c.settings, c.pictures.working_picture, c.colours, kolvane_test::test_workers());
}

}  // namespace

TEST(FastBugSearch, AreaErrorAndStoredColoursEqualCellEvaluation) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pair(0, 99), register_colour(-1, 15), coin(0, 3);
    for (int kind = 0; kind < 3; ++kind) {
        auto c = make_nufli_converter();
        paint_bug_picture(*c, kind, rng);
        const auto area = std::make_unique<BugSearchArea>();
        int area_y = -1;
        for (int trial = 0; trial < 160; ++trial) {
            // Every line class: free ink and paper (y mod 8 = 0), bug lines.
            // Runs of trials on one pair share the search's tables.
            const int y = trial % 8 != 0 ? area_y : trial % 16 == 0 ? 8 * (pair(rng) % 25) : 2 * pair(rng);
            SourceColours a = source_colours({});
            for (int r = 0; r < 4; ++r) {
                // Repeated colours and missing registers are common cases.
                const int pick = coin(rng);
                a.colour[bug_hires + r] = pick == 0 ? -1 : pick == 1 && r > 0 ? a.colour[bug_hires + r - 1] : register_colour(rng);
            }
            const uint64_t plain = evaluate_cells(*c, 0, y, 24, a, a);
            int32_t stored[2][2][3];
            for (int line = 0; line < 2; ++line)
                for (int column = 0; column < 3; ++column) {
                    stored[line][0][column] = ink_colour(*c)[(y + line) * 40 + column];
                    stored[line][1][column] = paper_colour(*c)[(y + line) * 40 + column];
                    ink_colour(*c)[(y + line) * 40 + column] = paper_colour(*c)[(y + line) * 40 + column] = 99;
                }
            const std::string where = "kind " + std::to_string(kind) + " y " + std::to_string(y) + " colours " +
                                      std::to_string(a.colour[6]) + " " + std::to_string(a.colour[7]) + " " +
                                      std::to_string(a.colour[8]) + " " + std::to_string(a.colour[9]);
            ASSERT_EQ(bug_area_error(*c, y, a), plain) << where;
            // The search's tables, fresh and then filled by earlier trials.
            if (trial % 8 == 0) start_bug_search_pair(*c, *area, y);
            area_y = y;
            ASSERT_EQ(bug_search_error(*area, a), plain) << where;
            ASSERT_EQ(store_bug_search_cells(*c, *area, a), plain) << where;
            for (int line = 0; line < 2; ++line)
                for (int column = 0; column < 3; ++column) {
                    EXPECT_EQ(ink_colour(*c)[(y + line) * 40 + column], stored[line][0][column]) << where;
                    EXPECT_EQ(paper_colour(*c)[(y + line) * 40 + column], stored[line][1][column]) << where;
                }
        }
    }
}

namespace {

// The search written as plain loops, one combination after the other.
void plain_search(const Converter& c, BugSearch& s) {
    const int y = s.y;
    bool fixed = false;
    for (int r = 0; r < 4; ++r) fixed = fixed || s.high[r] == s.low[r];
    bool present[4][17] = {};
    for (int r = 0; r < 4; ++r)
        for (int32_t v = s.low[r]; v <= s.high[r]; ++v) present[r][v + 1] = fixed || bug_colour_present(c, y, v);
    SourceColours a = source_colours({});
    s.error = uint64_t{1} << 24;
    for (int32_t& v : s.colour) v = -1;
    s.line_count = 0;
    int32_t c0, c1 = 0, c2 = 0, c3 = 0;
    for (c0 = s.high[0]; c0 >= s.low[0]; --c0) {
        s.lines[s.line_count++] = {c0, {s.ended[0], s.ended[1], s.ended[2], s.ended[3]}};
        for (c1 = s.high[1]; c1 >= s.low[1]; --c1) {
            for (c2 = s.high[2]; c2 >= s.low[2]; --c2) {
                for (c3 = s.high[3]; c3 >= s.low[3]; --c3) {
                    if (!present[0][c0 + 1] || !present[1][c1 + 1] || !present[2][c2 + 1] || !present[3][c3 + 1])
                        continue;
                    a.colour[6] = c0, a.colour[7] = c1, a.colour[8] = c2, a.colour[9] = c3;
                    const uint64_t e = bug_area_error(c, y, a);
                    const bool tie = e == s.error && y % 8 >= 2 && c0 != 15 && c1 != 15 && c2 != 15 && c3 != 15;
                    if (e < s.error || tie) {
                        s.error = e;
                        s.colour[0] = c0, s.colour[1] = c1, s.colour[2] = c2, s.colour[3] = c3;
                    }
                    if (s.error == 0) break;
                }
                s.ended[3] = c3;
                if (s.error == 0) break;
            }
            s.ended[2] = c2;
            if (s.error == 0) break;
        }
        s.ended[1] = c1;
        if (s.error == 0) break;
    }
}

}  // namespace

TEST(FastBugSearch, SearchEqualsThePlainLoopsForAnyWorkerCount) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pair(0, 99), colour(-1, 15), range_kind(0, 4);
    const auto area = std::make_unique<BugSearchArea>();
    WorkerPool one, four;
    one.start(1);
    four.start(4);
    for (int kind = 0; kind < 3; ++kind) {
        auto c = make_nufli_converter();
        paint_bug_picture(*c, kind, rng);
        for (int trial = 0; trial < 24; ++trial) {
            const int y = trial % 3 == 0 ? 8 * (pair(rng) % 25) : 2 * pair(rng);
            BugSearch s{};
            s.y = y;
            for (int r = 0; r < 4; ++r) {
                // Mostly free registers (pruned by presence), sometimes one
                // pinned to a colour or to nothing (no pruning at all).
                const int k = range_kind(rng);
                if (k == 0 && (kind != 0 || y % 8 >= 2)) {
                    s.high[r] = s.low[r] = colour(rng);
                } else if (k == 1) {
                    s.high[r] = s.low[r] = -1;
                } else {
                    s.high[r] = y % 8 == 0 ? 15 : 14;
                    s.low[r] = -1;
                }
                s.ended[r] = colour(rng);
            }
            BugSearch expected = s;
            plain_search(*c, expected);
            for (WorkerPool* pool : {&one, &four}) {
                // A new pair's tables, and a second search on the same
                // tables (as the next register order does).
                start_bug_search_pair(*c, *area, y);
                for (int again = 0; again < 2; ++again) {
                    BugSearch got = s;
                    // Four workers take every search, however small.
                    if (pool == &four) got.parallel_work = 0;
                    search_bug_registers(*c, *pool, *area, got);
                    const std::string where = "kind " + std::to_string(kind) + " y " + std::to_string(y) +
                                              " trial " + std::to_string(trial);
                    ASSERT_EQ(got.error, expected.error) << where;
                    for (int r = 0; r < 4; ++r) {
                        EXPECT_EQ(got.colour[r], expected.colour[r]) << where << " register " << r;
                        EXPECT_EQ(got.ended[r], expected.ended[r]) << where << " register " << r;
                    }
                    ASSERT_EQ(got.line_count, expected.line_count) << where;
                    for (int n = 0; n < got.line_count; ++n) {
                        EXPECT_EQ(got.lines[n].c0, expected.lines[n].c0) << where;
                        for (int r = 1; r < 4; ++r) EXPECT_EQ(got.lines[n].ended[r], expected.lines[n].ended[r]) << where;
                    }
                }
            }
        }
    }
    one.stop();
    four.stop();
}

namespace {

// The bug area wants new colours on every line pair, more than its
// registers can show, so the switches run out: changes are dropped with
// warnings. The first hungry_strips strips want a new sprite colour on
// every pair too: with all six the spare switches of rows 62..82 are gone
// before the bug area starts; with three the bug area spends the rest
// itself, and while a few are left --multipass tries other register orders.
// With many_colours every pixel pair of the bug area has a colour of its
// own: every colour is present, so the search goes through all
// combinations and is spread over the workers.
std::string switch_hungry_bmp(int hungry_strips, bool many_colours = false) {
    static const int changing[11] = {2, 3, 4, 6, 7, 8, 10, 13, 14, 12, 11};
    BmpLayout layout;
    layout.width = 320;
    layout.height = 200;
    return make_bmp(layout, [hungry_strips, many_colours](int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
        const int strip = (x - 24) / 48;
        int colour;
        if (x < 24 && many_colours) {
            colour = changing[(y / 2 * 5 + x / 2 + y % 2) % 11];
        } else if (x < 24) {
            colour = (x / 2) % 4 == 3 ? 15 : changing[(y / 2 * 3 + x / 4) % 11];
        } else if (x < 312 && strip < hungry_strips) {
            const int k = (x % 8) / 2;
            colour = k == 1 ? 1 : k == 2 ? 0 : changing[(((y + 1) / 2) * 3 + strip + 11) % 11];
        } else {
            colour = (x / 8 + y / 16) % 2 == 0 ? 0 : 1;
        }
        r = static_cast<uint8_t>(pepto.colour[colour][0]);
        g = static_cast<uint8_t>(pepto.colour[colour][1]);
        b = static_cast<uint8_t>(pepto.colour[colour][2]);
    });
}

std::vector<std::string> bug_options(bool multipass) {
    if (multipass) return {"--flibug", "--multipass"};
    return {"--flibug"};
}

void expect_same_for_threads(const std::string& input, bool multipass, const ConversionOutputs& one) {
    for (const char* threads : {"2", "8"}) {
        const ConversionOutputs many = convert_with_threads(input, bug_options(multipass), threads);
        const std::string where = input + (multipass ? " --multipass, " : ", ") + threads + " threads";
        EXPECT_EQ(many.nuf, one.nuf) << where;
        EXPECT_EQ(many.result, one.result) << where;
        EXPECT_EQ(many.errormap, one.errormap) << where;
        EXPECT_EQ(many.out, one.out) << where;
        EXPECT_EQ(many.err, one.err) << where;
    }
}

}  // namespace

TEST(FastBugSearch, SwitchHungryPicturesMatchThePlainSearch) {
    struct Case {
        int hungry_strips;
        bool multipass;
        // Pinned from the plain search: the .nuf, standard output from the
        // progress lines on, standard error.
        const char *nuf, *progress, *err;
    };
    const Case cases[] = {
        // No spare switches: every bug colour change is dropped with a
        // warning, and --multipass has nothing to try.
        {6, false, "f01668dd47e62afc", "2980f4736fa3673d", "c573b461162c35df"},
        {6, true, "f01668dd47e62afc", "2980f4736fa3673d", "c573b461162c35df"},
        // The bug area spends the spares; --multipass tries other orders.
        {3, false, "2f11bc8d80d8d8d8", "e2af5cccc9af04b5", "14650fb0739d0383"},
        {3, true, "9b5cbc79d6958afd", "ad6648e00ee78f47", "14650fb0739d0383"},
    };
    const std::string dir = make_temp_dir();
    for (const Case& tc : cases) {
        const std::string input = dir + "/hungry" + std::to_string(tc.hungry_strips) + ".bmp";
        write_file(input, switch_hungry_bmp(tc.hungry_strips));
        const ConversionOutputs one = convert_with_threads(input, bug_options(tc.multipass), "1");
        const size_t progress = one.out.find("Conversion-progress:");
        ASSERT_NE(progress, std::string::npos);
        const std::string where = input + (tc.multipass ? " --multipass" : "");
        EXPECT_EQ(fingerprint(one.nuf), tc.nuf) << where;
        EXPECT_EQ(fingerprint(one.out.substr(progress)), tc.progress) << where;
        EXPECT_EQ(fingerprint(one.err), tc.err) << where;
        expect_same_for_threads(input, tc.multipass, one);
    }
}

TEST(FastBugSearch, ManyColoursMatchThePlainSearchForAnyThreadCount) {
    const std::string input = make_temp_dir() + "/many.bmp";
    write_file(input, switch_hungry_bmp(0, true));
    for (bool multipass : {false, true}) {
        const ConversionOutputs one = convert_with_threads(input, bug_options(multipass), "1");
        // Pinned from the plain search (minutes on this picture); every
        // change gets its switch, so --multipass has nothing to try.
        const size_t progress = one.out.find("Conversion-progress:");
        ASSERT_NE(progress, std::string::npos);
        EXPECT_EQ(fingerprint(one.nuf), "d13bfac0341739d0");
        EXPECT_EQ(fingerprint(one.out.substr(progress)), "ee69f6af206a5260");
        EXPECT_EQ(one.err, "");
        expect_same_for_threads(input, multipass, one);
    }
}

TEST(FastBugSearchSlow, RealPicturesDoNotDependOnTheThreadCount) {
    for (const char* picture : {"astronaut_320x200.bmp", "paint_brushes_320x200.bmp", "illustration_hexahop_320x200.bmp"})
        for (bool multipass : {false, true})
            expect_same_for_threads(picture_path(picture), multipass,
                                    convert_with_threads(picture_path(picture), bug_options(multipass), "1"));
}
