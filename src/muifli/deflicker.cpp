// Deflickering (-d): a pixel that mixes two colours may show them in either
// order over the two frames. These rules choose the order, so that light
// and dark alternate in a regular pattern over neighbouring pixels and
// lines and the light of an area stays level from frame to frame. Every
// rule exchanges codes that show the same two colours under its colour
// condition, with the frames swapped.
#include "muifli/muifli.h"

#include <initializer_list>

namespace kolvane {

namespace {

bool one_of(int32_t code, std::initializer_list<int32_t> codes) {
    for (int32_t k : codes)
        if (code == k) return true;
    return false;
}

// Both codes are K or M.
bool both_in(const CodePair& p, int32_t k, int32_t m) { return one_of(p.first, {k, m}) && one_of(p.second, {k, m}); }

// A row of the last phase: codes, colour condition, and the order taken.
CodePair ordered(int u, CodePair when_one, CodePair when_zero) { return u == 1 ? when_one : when_zero; }

}  // namespace

CodePair deflicker_pair(const Converter& c, int x, int y, CodePair codes, const CodeColours& set) {
    auto L = [&](int32_t colour) { return colour < 0 ? 0 : c.colours.dest_luminance[colour]; };
    const int32_t I0 = set.ink[0], I1 = set.ink[1], P0 = set.paper[0], P1 = set.paper[1];
    const int32_t S0 = set.sprite[0], S1 = set.sprite[1];
    const bool same_ink = I0 == I1, same_sprite = S0 == S1, same_paper = P0 == P1;
    const int yb = y & 1, xb = (x >> 1) & 1, par = yb ^ xb;
    int32_t& a = codes.first;
    int32_t& b = codes.second;

    // Phase A: order the mixed codes of each pixel by the line.
    const int t_sprite = yb ^ (L(I0) < L(S0) ? 1 : 0);
    const int t_paper = yb ^ (L(I0) < L(P0) ? 1 : 0);
    if (same_ink && same_sprite && one_of(a, {IS, SI})) {
        if (t_sprite == 0 && one_of(b, {SI, IS, II, SS, IP})) a = SI;
        else if (t_sprite == 1 && one_of(b, {SI, IS, II, SS, PI})) a = IS;
    }
    if (same_ink && same_paper && one_of(a, {IP, PI})) {
        if (t_paper == 0 && one_of(b, {PI, IP, II, PP, IS})) a = PI;
        else if (t_paper == 1 && one_of(b, {PI, IP, II, PP, SI})) a = IP;
    }
    if (same_ink && same_sprite && one_of(b, {IS, SI})) {
        if (t_sprite == 0 && one_of(a, {SI, IS, II, SS, PI})) b = IS;
        else if (t_sprite == 1 && one_of(a, {SI, IS, II, SS, IP})) b = SI;
    }
    if (same_ink && same_paper) {
        if (one_of(b, {IP, PI})) {
            if (t_paper == 0 && one_of(a, {PI, IP, II, PP, SI})) b = IP;
            else if (t_paper == 1 && one_of(a, {PI, IP, II, PP, IS})) b = PI;
        }
        // Beside a pixel of one colour, the brighter colour comes first.
        if (a == PI && one_of(b, {II, PP})) {
            if (L(P0) > L(I0)) a = IP;
            return codes;
        }
        if (a == IP && one_of(b, {II, PP})) {
            if (L(I0) > L(P0)) a = PI;
            return codes;
        }
        if (one_of(a, {II, PP}) && b == IP) {
            if (L(P0) > L(I0)) b = PI;
            return codes;
        }
        if (one_of(a, {II, PP}) && b == PI) {
            if (L(I0) > L(P0)) b = IP;
            return codes;
        }
    }

    // Phase B: the same for ink and sprite, and pairs whose two pixels
    // show the two colours in opposite frames.
    if (same_ink && same_sprite) {
        if (a == SI && one_of(b, {II, SS})) {
            if (L(S0) > L(I0)) a = IS;
            return codes;
        }
        if (a == IS && one_of(b, {II, SS})) {
            if (L(I0) > L(S0)) a = SI;
            return codes;
        }
        if (one_of(a, {II, SS}) && b == IS) {
            if (L(S0) > L(I0)) b = SI;
            return codes;
        }
        if (one_of(a, {II, SS}) && b == SI) {
            if (L(I0) > L(S0)) b = IS;
            return codes;
        }
    }
    if (both_in(codes, II, PP) && I0 == P1 && P0 == I1)
        return ordered(yb ^ (L(I0) < L(P0) ? 1 : 0), {II, PP}, {PP, II});
    if (both_in(codes, II, SS) && I0 == S1 && S0 == I1)
        return ordered(yb ^ (L(I0) < L(S0) ? 1 : 0), {II, SS}, {SS, II});
    if (both_in(codes, PP, SS) && P0 == S1 && P1 == S0)
        return ordered((yb ^ (L(S0) < L(P0) ? 1 : 0)) != xb ? 1 : 0, {SS, SS}, {PP, PP});
    if (both_in(codes, PS, SP) && same_sprite && same_paper)
        return ordered((yb ^ (L(S0) < L(P0) ? 1 : 0)) != xb ? 1 : 0, {SP, SP}, {PS, PS});

    // Phase C: a checkerboard of pixel pairs, by line and pixel pair.
    const int dark_paper = L(P0) < L(I0) ? 1 : 0;
    const int dark_sprite = L(S0) < L(I0) ? 1 : 0;
    if (both_in(codes, IS, PP) && I0 == P1 && P0 == S1) return ordered(par ^ dark_paper, {PP, IS}, {IS, PP});
    if (both_in(codes, II, SP) && S0 == I1 && I0 == P1) return ordered(par ^ dark_sprite, {SP, II}, {II, SP});
    if (both_in(codes, IS, SP) && same_sprite && I0 == P1) return ordered(par ^ dark_sprite, {SP, IS}, {IS, SP});
    if (both_in(codes, IP, PS) && same_paper && I0 == S1) return ordered(par ^ dark_paper, {PS, IP}, {IP, PS});
    if (both_in(codes, II, PS) && P0 == I1 && I0 == S1) return ordered(par, {PS, II}, {II, PS});
    if (both_in(codes, IP, SS) && I0 == S1 && S0 == P1) return ordered(par ^ dark_sprite, {SS, IP}, {IP, SS});
    if (both_in(codes, IS, PI) && same_ink && P0 == S1) return ordered(par ^ dark_paper, {PI, IS}, {IS, PI});
    if (both_in(codes, IP, SI) && same_ink && S0 == P1) return ordered(par ^ dark_sprite, {SI, IP}, {IP, SI});
    // Black beside a colour: only then is the mixed pair turned around.
    if (both_in(codes, IS, SI) && same_ink && same_sprite && (S0 == 0 || I0 == 0))
        return ordered(par ^ (L(I0) < L(S0) ? 1 : 0), {IS, IS}, {SI, SI});
    if (both_in(codes, IP, PI) && same_ink && same_paper && (P0 == 0 || I0 == 0))
        return ordered(par ^ (L(I0) < L(P0) ? 1 : 0), {IP, IP}, {PI, PI});
    return codes;
}

}  // namespace kolvane
