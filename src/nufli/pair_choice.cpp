// Pixels are decided two at a time, the pair (x, x + 1) with x even. The
// allowed patterns encode the hardware: a double-width sprite pixel covers
// both pixels of a pair unless a set bitmap bit hides one of them, so a
// sprite pixel may stand beside an ink pixel but never beside a paper pixel;
// sprite 0 in the FLI-bug area has single-width pixels and covers sprite 7.
#include <iterator>

#include "nufli/nufli.h"

namespace kolvane {

namespace {

// Tried in this order; the first pattern of the lowest cost wins.
constexpr Pattern sprite_area_patterns[] = {
    {ink, ink}, {ink, main_sprite}, {ink, paper}, {paper, ink},
    {paper, paper}, {main_sprite, main_sprite}, {main_sprite, ink},
};

constexpr Pattern bug_area_patterns[] = {
    {paper, paper},
    {paper, bug_hires},
    {bug_hires, paper},
    {bug_multi_01, bug_multi_01},
    {bug_multi_01, bug_hires},
    {bug_multi_11, bug_multi_11},
    {bug_multi_11, bug_hires},
    {bug_multi_10, bug_multi_10},
    {bug_multi_10, bug_hires},
    {bug_hires, bug_hires},
    {bug_hires, bug_multi_01},
    {bug_hires, bug_multi_11},
    {bug_hires, bug_multi_10},
    {ink, paper},
    {paper, ink},
    {bug_multi_10, ink},
    {bug_multi_11, ink},
    {bug_multi_01, ink},
    {bug_hires, ink},
    {ink, bug_multi_10},
    {ink, bug_multi_11},
    {ink, bug_multi_01},
    {ink, bug_hires},
    {ink, ink},
};

}  // namespace

const Pattern* pair_patterns(bool bug_area, int& count) {
    count = bug_area ? static_cast<int>(std::size(bug_area_patterns)) : static_cast<int>(std::size(sprite_area_patterns));
    return bug_area ? bug_area_patterns : sprite_area_patterns;
}

int32_t normalise_source(int32_t source, const SourceColours& colours, bool bug_area) {
    if (source < 0) return source;
    if (colours.colour[source] == colours.colour[ink]) source = ink;
    if (bug_area && colours.colour[source] == colours.colour[bug_hires]) source = bug_hires;
    return source;
}

PairChoice choose_pair(const Converter& c, int pixel_index, const SourceColours& colours) {
    const bool bug_area = pixel_index % picture_width < 24;
    int pattern_count;
    const Pattern* patterns = pair_patterns(bug_area, pattern_count);
    const int32_t* left_distance = c.colours.pixel_colour_distance[pixel_index];
    const int32_t* right_distance = c.colours.pixel_colour_distance[pixel_index + 1];

    PairChoice best{no_source, no_source, no_error_yet};
    for (int n = 0; n < pattern_count; ++n) {
        const int32_t a = patterns[n].left, b = patterns[n].right;
        const int32_t colour_a = colours.colour[a], colour_b = colours.colour[b];
        if (colour_a < 0 || colour_b < 0) continue;
        // Two sources of one colour would be the same look with other bits.
        if (colour_a == colour_b && a != b) continue;
        const uint64_t cost = static_cast<uint64_t>(left_distance[colour_a]) +
                              static_cast<uint64_t>(right_distance[colour_b]);
        if (cost < best.cost) {
            best = {a, b, cost};
            if (cost == 0) break;
        }
    }
    best.left = normalise_source(best.left, colours, bug_area);
    best.right = normalise_source(best.right, colours, bug_area);
    return best;
}

}  // namespace kolvane
