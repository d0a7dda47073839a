// The MUIFLI converter: two hires FLI frames with six stretched sprites
// each, shown alternately by the C64, so that every pixel is seen as the
// average of its two frame colours. Each frame's ink and paper change per
// 8 x 2 block, its sprite colours per record (two lines, one line later
// than the screen colours).
#pragma once

#include <cstdint>

#include "core/converter.h"

namespace kolvane {

// Where a pixel's colour comes from in frame 0 and in frame 1: ink (I),
// paper (P) or the sprite of its strip (S). The values are fixed.
enum PixelCode : int32_t {
    IS = 0,
    II = 1,
    IP = 2,
    PI = 8,
    PP = 9,
    PS = 10,
    SI = 16,
    SP = 17,
    SS = 18,
};

constexpr int32_t all_codes[9] = {IS, II, IP, PI, PP, PS, SI, SP, SS};

// The distance of a colour pair that cannot or must not be shown.
constexpr int32_t pair_penalty = 0xFFFF00;

// The colours of one pixel pair's block and strip on one line, per frame.
struct CodeColours {
    int32_t ink[2];
    int32_t paper[2];
    int32_t sprite[2];
};

// What a code shows in frame f: 0 ink, 1 paper, 2 sprite.
enum CodeRole : int { ink_role = 0, paper_role = 1, sprite_role = 2 };
inline int code_role(int32_t code, int f) {
    // Frame 0's role is code >> 3; frame 1's by the code's value.
    constexpr int8_t frame1[19] = {2, 0, 1, -1, -1, -1, -1, -1, 0, 1, 2, -1, -1, -1, -1, -1, 0, 1, 2};
    return f == 0 ? code >> 3 : frame1[code];
}

// The colour a code shows in frame f.
inline int32_t code_colour(int32_t code, int f, const CodeColours& set) {
    const int role = code_role(code, f);
    return role == ink_role ? set.ink[f] : role == paper_role ? set.paper[f] : set.sprite[f];
}

struct CodePair {
    int32_t first;
    int32_t second;
};

// The codes a horizontal pixel pair may take, in the order that decides
// ties.
constexpr int pair_table_size = 52;
extern const CodePair pair_table[pair_table_size];

// The best codes of the pixel pair (x, x + 1), x even, and their error.
struct CodeChoice {
    int32_t first;
    int32_t second;
    int32_t error;
};

int32_t mix_pixel_distance(const Converter& c, int x, int y, int32_t a, int32_t b);
int32_t mix_distance_to(const Converter& c, const uint8_t* rgb, int32_t a, int32_t b);
int32_t pair_distance(const Converter& c, int x, int y, int32_t a, int32_t b);
// The same for a pixel of colour rgb, inside the FLI bug (x <= 23) or not.
int32_t pair_distance_to(const Converter& c, const uint8_t* rgb, bool bug_area, int32_t a, int32_t b);
int32_t flicker_measure(const Converter& c, int32_t k0, int32_t k1, const CodeColours& set);
CodeChoice best_code_pair(const Converter& c, int x, int y, const CodeColours& set);
// The luminance each role shows in each frame (0 for no colour), and the
// flicker_measure of two codes from it.
struct RoleLuminance {
    int32_t of[2][3];
};
RoleLuminance role_luminance(const Converter& c, const CodeColours& set);
inline int32_t pair_flicker_of(const RoleLuminance& l, int32_t k0, int32_t k1) {
    const int32_t a = l.of[1][code_role(k0, 1)] - l.of[0][code_role(k1, 0)];
    const int32_t b = l.of[0][code_role(k0, 0)] - l.of[1][code_role(k1, 1)];
    return (a < 0 ? -a : a) + (b < 0 ? -b : b);
}

// flicker_measure of every entry of pair_table.
struct PairFlickers {
    int32_t of[pair_table_size];
};
PairFlickers pair_flickers(const RoleLuminance& l);

// The choice of best_code_pair from the distances of every code (indexed
// by its value) on the first and the second pixel.
CodeChoice choose_codes(const int32_t first[19], const int32_t second[19], const PairFlickers& flicker);
// Error of the block at (x0, y), x0 a multiple of 8 and y even; line y
// uses sprites first[0..1], line y + 1 sprites second[0..1]. With a limit
// of 0 or more it may stop as soon as the sum exceeds the limit.
int32_t evaluate_block(const Converter& c, int x0, int y, int32_t i0, int32_t i1, int32_t p0, int32_t p1,
                       const int32_t first[2], const int32_t second[2], int32_t limit);

// Ink and paper of a block in both frames.
struct BlockColours {
    int32_t ink[2];
    int32_t paper[2];
};

// Gives up a second role of one colour in a frame where the other frame
// offers another colour; first and second are the block's sprite colours
// (frames 0 and 1) on its two lines.
void tidy_block_colours(BlockColours& b, const int32_t first[2], const int32_t second[2]);

// The colours of block c_block on line y, frames 0 and 1; no sprite in the
// FLI bug and in column block 39.
CodeColours block_line_colours(const Converter& c, int y, int c_block);

// Sprite colour records: record r covers lines 2r - 1 and 2r.
constexpr int sprite_record_count = 101;

// The steps of convert_muifli, in their order. They look the distances up
// in the tables of build_pair_costs (pair_costs.h), which runs first. Each
// runs on the workers and then prints its progress; the parts of one line
// pair p (lines 2p and 2p + 1) or one sprite record r are given too, for
// search_and_render.
void count_block_colours(Converter& c, WorkerPool& workers);
void count_line_pair_colours(Converter& c, int p);
void report_block_census(const Settings& s);
void search_sprite_colours(Converter& c, WorkerPool& workers);
void choose_sprite_record(Converter& c, int r);
void report_sprite_search(const Settings& s);
void bruteforce_sprite_colours(Converter& c, WorkerPool& workers);
void choose_block_colours(Converter& c, WorkerPool& workers);
// Needs the census of line pair p and the sprite records p and p + 1.
void choose_line_pair_colours(Converter& c, int p);
void report_block_colours(const Converter& c);
// The bits of both frames, then the result and flicker pictures from them,
// for lines first_line..end_line - 1; render_lines does both and stages
// those lines of the side files. render_frames runs it over all lines on
// the workers.
void render_bitmaps(Converter& c, int first_line, int end_line);
void render_muifli_result(Converter& c, int first_line, int end_line);
void render_lines(Converter& c, int first_line, int end_line);
void report_rendering(Converter& c);
void render_frames(Converter& c, WorkerPool& workers);
// The census, the sprite search, the block colours and the rendering
// without --dither and -b, in one batch of line pairs: the same tables and
// progress as the four steps one after the other.
void search_and_render(Converter& c, WorkerPool& workers);
// With --dither, before render_frames: the codes of every pixel pair by
// error diffusion against the dither aims through the colours each pair
// can show; render_bitmaps then packs those codes.
void diffuse_pixel_codes(Converter& c, WorkerPool& workers);
void find_rearm_slots(Converter& c);
void assemble_mui_image(Converter& c, uint8_t* image);

// Pixel codes rearranged so that light and dark alternate regularly over
// neighbouring pixels and lines (-d).
CodePair deflicker_pair(const Converter& c, int x, int y, CodePair codes, const CodeColours& set);

// Grey level 0..255 of how much a pixel pair's mean brightness differs
// between the frames.
int32_t pair_flicker(const Converter& c, int32_t a0, int32_t a1, int32_t b0, int32_t b1);

// With --dither the searches match the blocks against a dither drawn from
// the mixes of near colours only (CIELAB difference of the two colours at
// most this): a mix of far-apart colours (green and light blue for a
// greyish blue) would claim two of a block's few colours for one pixel,
// where the diffusion through the block's own looks does better with
// colours near the picture's. The aims stay those of every allowed mix.
constexpr double muifli_search_widest_mix = 30.0;

void convert_muifli(Converter& c, WorkerPool& workers);

}  // namespace kolvane
