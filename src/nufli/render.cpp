// The final decision: from the final colours, the source of every pixel,
// drawn into the result picture and packed into the bitmap and sprite
// bytes. The file and the result picture come from this one decision, so
// they always agree.
#include "core/worker_pool.h"
#include "nufli/nufli.h"

namespace kolvane {

SourceColours final_colours(Converter& c, int y, int column) {
    SourceColours colours;
    for (int32_t& v : colours.colour) v = -1;
    colours.colour[ink] = ink_colour(c)[y * 40 + column];
    colours.colour[paper] = paper_colour(c)[y * 40 + column];
    const int x = column * 8;
    if (x < 24) {
        for (int r = 0; r < 4; ++r) colours.colour[bug_hires + r] = bug_register_colour(c)[r][y];
    } else if (x < 312) {
        colours.colour[main_sprite] = sprite_colour(c)[y * 6 + (x - 24) / 48];
    }
    return colours;
}

namespace {

// The cell's eight pixels on line y in the result picture, from their
// sources.
void draw_cell(Converter& c, int y, int column, const SourceColours& colours) {
    const Palette& palette = c.settings.dest_palette;
    const int first = y * picture_width + column * 8;
    for (int i = 0; i < 8; ++i) {
        const int32_t source = c.nufli.pixel_source[first + i];
        int32_t colour = source < 0 ? 0 : colours.colour[source];
        if (colour < 0 || colour > 15) colour = 0;
        uint8_t* rgb = c.pictures.result_picture.bytes + y * picture_row_bytes + (column * 8 + i) * 3;
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = static_cast<uint8_t>(palette.colour[colour][ch]);
    }
}

void draw_line(Converter& c, int y, int first_column, int end_column) {
    for (int column = first_column; column < end_column; ++column) {
        const SourceColours colours = final_colours(c, y, column);
        const int first = y * picture_width + column * 8;
        for (int i = 0; i < 8; i += 2) {
            const PairChoice pair = choose_pair(c, first + i, colours);
            c.nufli.pixel_source[first + i] = pair.left;
            c.nufli.pixel_source[first + i + 1] = pair.right;
        }
        draw_cell(c, y, column, colours);
    }
}

}  // namespace

void draw_sources(Converter& c, int y, int first_column, int end_column) {
    for (int column = first_column; column < end_column; ++column) draw_cell(c, y, column, final_colours(c, y, column));
}

// Shifts the sources of one line into bitmap bits (one per pixel), main
// sprite bits and sprite 0 bits, and sprite 7 bit pairs; the stretched main
// sprites and sprite 7 take one bit (pair) per two pixels. Every byte ends
// on a cell edge, so x 0..23 and x 24..319 can be packed apart.
void pack_line(Converter& c, int y, int x_start, int x_end) {
    uint32_t bitmap_bits = 0, sprite_bits = 0, hires_bits = 0, multi_bits = 0;
    uint8_t* bitmap = nufli_bitmap(c);
    uint8_t* sprite_data = sprite_bytes(c) + y * 18;
    for (int x = x_start; x < x_end; ++x) {
        bitmap_bits = (bitmap_bits << 1) & 0xff;
        hires_bits = (hires_bits << 1) & 0xff;
        if (x % 2 == 0) {
            sprite_bits = (sprite_bits << 1) & 0xff;
            multi_bits = (multi_bits << 2) & 0xff;
        }
        switch (c.nufli.pixel_source[y * picture_width + x]) {
            case ink: bitmap_bits |= 1; break;
            case main_sprite: sprite_bits |= 1; break;
            case bug_hires: hires_bits |= 1; break;
            case bug_multi_01: multi_bits |= 1; break;
            case bug_multi_11: multi_bits |= 3; break;
            case bug_multi_10: multi_bits |= 2; break;
            default: break;
        }
        if (x % 8 == 7) {
            bitmap[(y / 8) * 320 + (x - 7) + y % 8] = static_cast<uint8_t>(bitmap_bits);
            bitmap_bits = 0;
        }
        if (x >= 24 && x <= 311 && (x - 24) % 16 == 15) {
            sprite_data[(x - 39) / 16] = static_cast<uint8_t>(sprite_bits);
            sprite_bits = 0;
        }
        if (x <= 23 && x % 8 == 7) {
            c.nufli.bug_hires_bytes[y][x / 8] = static_cast<int32_t>(hires_bits);
            c.nufli.bug_multi_bytes[y][x / 8] = static_cast<int32_t>(multi_bits);
            hires_bits = 0;
            multi_bits = 0;
        }
    }
}

void render_nufli(Converter& c, WorkerPool& workers) {
    const int x_start = c.settings.render_flibug ? 0 : 24;
    // Every line draws and packs only its own pixels and bytes.
    run_over_lines(workers, [&](int first_line, int end_line) {
        for (int y = first_line; y < end_line; ++y) {
            draw_line(c, y, 0, 40);
            pack_line(c, y, x_start, picture_width);
        }
    });
}

void render_sprite_area(Converter& c) {
    for (int y = 0; y < picture_height; ++y) {
        draw_line(c, y, 3, 40);
        pack_line(c, y, 24, picture_width);
    }
}

void render_bug_area(Converter& c, WorkerPool& workers) {
    run_over_lines(workers, [&](int first_line, int end_line) {
        for (int y = first_line; y < end_line; ++y) {
            draw_line(c, y, 0, 3);
            if (c.settings.render_flibug) pack_line(c, y, 0, 24);
        }
    });
}

}  // namespace kolvane
