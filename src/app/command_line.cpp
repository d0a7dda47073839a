// One left-to-right pass over the arguments with exact comparisons: no
// abbreviations, no combined short options, no "--opt=value" forms.
#include "app/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kolvane {

namespace {

// Turns the argument vector into the Settings and file names held by the Converter. The loop in
// parse_command_line looks one argument ahead for options that take a value, and treats whatever
// matches no option as the input name. Settings are written as they are met, so a repeated value
// option keeps its last value. Checks that involve several options wait until the loop has ended,
// and resolve_settings comes last. Errors go to fatal, which does not come back, so no branch
// cleans up after one.
bool is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// A colour number as strtol reads it (base 10, longest valid prefix); any
// result outside 0..15, overflow included, is refused.
int32_t colour_value(const char* text, const char* illegal_message) {
    // strtol sets errno on overflow but leaves it alone on success, so an ERANGE left by an
    // earlier call would refuse a valid number.
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    // The test is made on the long, before narrowing: 15 passes, 16 and -1 are refused, and the
    // cast below cannot lose anything.
    if (errno == ERANGE || v < 0 || v > 15) fatal("%s", illegal_message);
    return static_cast<int32_t>(v);
}

// Both outputs are written only on a match, so a false return leaves the caller's palette and name
// as they were. The match is case-sensitive: "pepto" is found, "Pepto" is not. The display name
// points to a string literal and needs no freeing.
bool palette_by_name(const char* name, Palette& palette, const char*& display_name) {
    if (is(name, "pepto")) {
        palette = pepto;
        display_name = "Pepto";
        return true;
    }
    if (is(name, "deekay")) {
        palette = deekay;
        display_name = "Deekay";
        return true;
    }
    return false;
}

}  // namespace

void parse_command_line(Converter& c, int argc, char** argv) {
    Settings& s = c.settings;
    bool have_input = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        // Null on the last argument, so a branch must test has_value before using it. A following
        // option counts as a value too: "-o --prg" names the output "--prg".
        const char* value = has_value ? argv[i + 1] : nullptr;
        if (is(a, "-o")) {
            if (!has_value) fatal("No output file given.\n");
            c.names.output_name = value;
            c.names.output_name_given = true;
            // Steps over the value; without this the next round would read it as an argument of
            // its own, usually as the input name.
            ++i;
        } else if (is(a, "--min")) {
            if (!has_value) fatal("No value given for --min.\n");
            s.min_luminance = std::strtod(value, nullptr);
            ++i;
        } else if (is(a, "--max")) {
            if (!has_value) fatal("No value given for --max.\n");
            s.max_luminance = std::strtod(value, nullptr);
            ++i;
        } else if (is(a, "--otype")) {
            // As the last argument, --otype selects nufli instead of failing. The break skips
            // nothing, and the checks after the loop still run.
            if (!has_value) {
                s.output_type = nufli;
                break;
            }
            if (is(value, "muifli")) s.output_type = muifli;
            else if (is(value, "nufli")) s.output_type = nufli;
            else if (is(value, "bmp")) s.output_type = bmp;
            else fatal("Unknown output image type given \"%s\".\n", value);
            ++i;
        } else if (is(a, "--imode")) {
            // Without a value the mode set so far stays in force.
            if (!has_value) break;
            if (is(value, "rastered")) s.import_mode = rastered;
            else if (is(value, "blended")) s.import_mode = blended;
            else fatal("Unknown input image type given \"%s\".\n", value);
            ++i;
        } else if (is(a, "--itype")) {
            if (!has_value) break;
            if (is(value, "ifli")) s.input_type = ifli;
            else if (is(value, "drl")) s.input_type = drl;
            else if (is(value, "bmp")) s.input_type = input_bmp;
            else fatal("Unknown input image type given \"%s\".\n", value);
            ++i;
        } else if (is(a, "--bugcol")) {
            if (!has_value) fatal("No value given for --bugcol.\n");
            s.bug_colour = colour_value(value, "Illegal quantity for --bugcol.\n");
            ++i;
        } else if (is(a, "--block-sprite-col")) {
            if (!has_value) fatal("No value given for --block-sprite-col.\n");
            s.blocked_sprite_colour = colour_value(value, "Illegal quantity for --block-sprite-col.\n");
            ++i;
        } else if (is(a, "--solid")) {
            s.solid_given = true;
        } else if (is(a, "--dither")) {
            s.dither = true;
        } else if (is(a, "--prg")) {
            s.write_program = true;
        } else if (is(a, "--flibug")) {
            s.render_flibug = true;
        } else if (is(a, "--2ink")) {
            s.two_ink = true;
        } else if (is(a, "--2paper")) {
            s.two_paper = true;
        } else if (is(a, "--2sprite")) {
            s.two_sprite = true;
        } else if (is(a, "--anything-goes")) {
            s.two_ink = s.two_sprite = s.two_paper = true;
        } else if (is(a, "-d")) {
            s.deflicker = true;
        } else if (is(a, "-b")) {
            s.bruteforce_sprites = true;
        } else if (is(a, "-p")) {
            s.prepare_colours = true;
        } else if (is(a, "--no-truncate")) {
            s.no_truncate = true;
        } else if (is(a, "--multipass")) {
            s.multipass = true;
        } else if (is(a, "--shutup")) {
            s.quiet = true;
        } else if (is(a, "--dest-palette")) {
            if (!has_value) fatal("No destination palette name given.\n");
            if (!palette_by_name(value, s.dest_palette, s.dest_palette_name))
                fatal("Unknown destintation palette \"%s\".\n", value);
            ++i;
        } else if (is(a, "--src-palette")) {
            if (!has_value) fatal("No palette name given.\n");
            if (!palette_by_name(value, s.source_palette, s.source_palette_name))
                fatal("Unknown palette \"%s\".\n", value);
            ++i;
        } else {
            // An unknown option lands here as well: "--dithr pic.bmp" takes "--dithr" as the input
            // and then stops at "pic.bmp", naming both.
            if (have_input) fatal("Input name already given. (\"%s\" vs. \"%s\")\n", c.names.input_name.c_str(), a);
            c.names.input_name = a;
            have_input = true;
        }
    }
    if (!have_input) fatal("No input file given.\n");
    // Tested after the loop because the two options may come in either order.
    if (s.write_program && s.output_type == bmp)
        fatal("--prg needs a C64 picture: use it with --otype nufli or muifli, not bmp.\n");
    resolve_settings(s);
}

}  // namespace kolvane
