// The pixel codes of every pixel pair, packed into the two frames' bitmap
// bits and sprite bits. One double-width sprite bit covers both pixels of
// a pair, so both pixels set the same bit.
#include "core/worker_pool.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

namespace {

struct Accumulators {
    uint8_t bitmap[2];
    uint8_t sprite[2];
};

// Bit 0 of every accumulator the code needs: I in frame f sets frame f's
// bitmap bit, S its sprite bit, P nothing.
void set_code_bits(Accumulators& acc, int32_t code) {
    for (int f = 0; f < 2; ++f) {
        if (code_role(code, f) == ink_role) acc.bitmap[f] |= 1;
        if (code_role(code, f) == sprite_role) acc.sprite[f] |= 1;
    }
}

bool same_colours(const CodeColours& a, const CodeColours& b) {
    for (int f = 0; f < 2; ++f)
        if (a.ink[f] != b.ink[f] || a.paper[f] != b.paper[f] || a.sprite[f] != b.sprite[f]) return false;
    return true;
}

// What a column block's line before chose: the next line of the block,
// often of the same colours, reuses its code offsets and flickers, and
// with the same pixel colours too its choices.
struct LineChoice {
    bool valid = false;
    CodeColours set;
    BlockLineCodes codes;
    const int32_t (*tables[8])[17];
    CodeChoice choice[4];
};

void choose_line_codes(const Converter& c, int x0, int y, const CodeColours& set, LineChoice& before,
                       CodeChoice out[4]) {
    const int32_t (*tables[8])[17];
    bool same_pixels = before.valid;
    for (int j = 0; j < 8; ++j) {
        tables[j] = pixel_costs(c, x0 + j, y);
        same_pixels = same_pixels && tables[j] == before.tables[j];
    }
    if (before.valid && same_colours(before.set, set)) {
        if (!same_pixels) block_line_code_pairs(c, x0, y, before.codes, before.choice);
    } else {
        before.set = set;
        before.codes = block_line_codes(c, set);
        block_line_code_pairs(c, x0, y, before.codes, before.choice);
    }
    before.valid = true;
    for (int j = 0; j < 8; ++j) before.tables[j] = tables[j];
    for (int q = 0; q < 4; ++q) out[q] = before.choice[q];
}

}  // namespace

CodeColours block_line_colours(const Converter& c, int y, int c_block) {
    const MuifliFrame(&frames)[2] = c.muifli.frame_buffers;
    const int block = (y >> 1) * 40 + c_block, x = 8 * c_block;
    CodeColours set{{frames[0].frame_ink[block], frames[1].frame_ink[block]},
                    {frames[0].frame_paper[block], frames[1].frame_paper[block]},
                    {-1, -1}};
    if (x >= 24 && x < c.muifli.sprite_area_end) {
        // Sprite colours change one line later than the screen colours.
        const int entry = ((y + 1) >> 1) * 6 + (x - 24) / 48;
        for (int f = 0; f < 2; ++f) set.sprite[f] = frames[f].frame_sprite_colour[entry];
    }
    return set;
}

void render_bitmaps(Converter& c, int first_line, int end_line) {
    MuifliFrame(&frames)[2] = c.muifli.frame_buffers;
    const bool dithered = c.settings.dither;
    LineChoice before[40];
    for (int y = first_line; y < end_line; ++y) {
        Accumulators acc{{0, 0}, {0, 0}};
        for (int c_block = 0; c_block < 40; ++c_block) {
            const int X = 8 * c_block;
            const CodeColours set = block_line_colours(c, y, c_block);
            const bool sprite_area = X >= 24 && X < c.muifli.sprite_area_end;
            // A sprite byte spans two column blocks, starting at x 24.
            if ((X - 24) % 16 == 0) acc.sprite[0] = acc.sprite[1] = 0;
            acc.bitmap[0] = acc.bitmap[1] = 0;
            // The block's colours are the same for its four pixel pairs.
            CodeChoice choice[4];
            if (!dithered) choose_line_codes(c, X, y, set, before[c_block], choice);
            for (int x = X; x < X + 8; x += 2) {
                const CodeChoice& best = choice[(x - X) / 2];
                CodePair codes = dithered ? CodePair{c.muifli.dither_code[y * picture_width + x],
                                                     c.muifli.dither_code[y * picture_width + x + 1]}
                                          : CodePair{best.first, best.second};
                if (c.settings.deflicker) codes = deflicker_pair(c, x, y, codes, set);
                for (int f = 0; f < 2; ++f) {
                    acc.bitmap[f] = static_cast<uint8_t>(acc.bitmap[f] << 1);
                    acc.sprite[f] = static_cast<uint8_t>(acc.sprite[f] << 1);
                }
                set_code_bits(acc, codes.first);
                for (int f = 0; f < 2; ++f) acc.bitmap[f] = static_cast<uint8_t>(acc.bitmap[f] << 1);
                set_code_bits(acc, codes.second);
            }
            if (sprite_area && ((X - 24) & 8) != 0) {
                for (int f = 0; f < 2; ++f) frames[f].frame_sprite_bytes[y * 18 + (X - 24) / 16] = acc.sprite[f];
            }
            for (int f = 0; f < 2; ++f) frames[f].frame_bitmap[(y >> 3) * 320 + c_block * 8 + (y & 7)] = acc.bitmap[f];
        }
    }
}

void render_lines(Converter& c, int first_line, int end_line) {
    render_bitmaps(c, first_line, end_line);
    render_muifli_result(c, first_line, end_line);
    stage_side_files(c.settings, c.pictures, first_line, end_line);
}

void report_rendering(Converter& c) {
    c.pictures.side_files_staged = true;
    report_numbered_lines(c.settings, "Rendering bitmaps: Pr0ncessing line #", "   \n\x1b[A", 0, picture_height - 1, 1);
    report(c.settings, "\n");
}

void render_frames(Converter& c, WorkerPool& workers) {
    // A line's result needs only that line's bits, and every line writes
    // its own bitmap and sprite bytes: one batch draws both, and then the
    // lines' part of the side files (error map, staged BMP data), so the
    // workers meet once instead of three times.
    run_over_lines(workers, [&](int first_line, int end_line) { render_lines(c, first_line, end_line); });
    report_rendering(c);
}

}  // namespace kolvane
