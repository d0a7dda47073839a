// The command line as a user meets it: the usage text, the option table with
// its value rules and messages, and the conversions it starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/converter_fixture.h"
#include "support/run_tool.h"

using kolvane_test::converter_from_args;
using kolvane_test::picture_path;
using kolvane_test::read_file;
using kolvane_test::run_kolvane;

namespace {

// Checks the command line at two depths. The CommandLine tests have converter_from_args turn an
// argument list into a Converter and inspect its names and settings, while the other tests start
// the program through run_kolvane and compare exit status, standard output and standard error.
// Most texts are compared byte for byte, so a changed word or blank in a program message has to be
// changed here as well. Tests that write pictures work in a temporary directory of their own, and
// the last one starts the program itself through fork and exec so that it can cap its memory.
const char* const expected_usage =
    "Usage: kolvane <filename> [options]\n"
    "Converts a bmp-file to NUFLI.\n"
    "  --otype              outputtype: nufli, muifli,  bmp - default = nufli\n"
    "  --flibug             renders also the flibug (nufli).\n"
    "  --multipass          renders teh flibug in multiple passes. Very slow!.\n"
    "  --itype              type input file can be ifli, drl or bmp - default = bmp\n"
    "  --imode              how to render imported file: rastered, blended - default = rastered\n"
    "  -o                   output filename. Default \"output      .nuf\"\n"
    "  --prg                also writes <base>.prg: starts with RUN, unpacks itself and shows the picture (nufli, muifli).\n"
    "  --src-palette        palette used in source pic (bmp). use one of the following palettes: pepto, deekay - default = Pepto\n"
    "  --dest-palette       transcode pic to given palette before conversion (bmp) or use this palette for conversion (muifli, nufli). one of the following palettes: pepto, deekay - default = Pepto\n"
    "  --solid              only use solid colors, no mixed colors.\n"
    // An addition of kolvane's own, beside the classic option list.
    "  --dither             spread each pixel's colour error to its neighbours (error diffusion).\n"
    "  -p                   prepare pic, so it fits better to c64-like colour gradients using dest-palette.\n"
    "  --no-truncate        don't truncate output filename length to 12 characters.\n"
    "  --block-sprite-col   don't use given color for sprites (NUFLI).\n"
    "  --shutup             how's about a sweet cup of shut the fuck up.\n"
    "\nAdditional options for --otype muifli:\n"
    "  --bugcol             color of sprites covering the fli bug.\n"
    "  --2ink               allows separate ink colour for each frame.\n"
    "  --2paper             allows separate paper colour for each frame.\n"
    "  --2sprite            allows separate sprite colour for each frame.\n"
    "  --anything-goes      enables --2ink --2paper and --2sprites.\n"
    "  -b                   enables bruteforce detection of sprite colours, slow but better result.\n"
    "  -d                   deflicker pic.\n"
    "\nAdditional options prepare-mode -p:\n"
    "  --min                luminance of darkest color (0..2) - default = 0.0\n"
    "  --max                luminance of brightest color (0..2) - default = 1.0\n";

// "calc.time: %.4fs\n" from millisecond stamps: the fourth decimal is 0.
bool is_calc_time_line(const std::string& line) {
    // The tail swallows the fourth decimal together with the unit, so "calc.time: 0.1230s\n"
    // leaves "0.123" to be checked as the number.
    const std::string head = "calc.time: ", tail = "0s\n";
    // The 5 is the shortest number allowed, as in "0.000". Checking the length first also keeps
    // the unsigned subtraction below from wrapping and stops head and tail from overlapping.
    if (line.size() < head.size() + 5 + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    const size_t dot = number.find('.');
    // At least one digit must stand before the dot and exactly three after it: "12.345" has 6
    // characters and its dot at 2, and 6 - 2 - 1 is 3.
    if (dot == std::string::npos || dot == 0 || number.size() - dot - 1 != 3) return false;
    // Only the first dot is skipped, so a second one fails as a non-digit: "1.2.3" passes the
    // count above but is refused here.
    for (size_t i = 0; i < number.size(); ++i)
        if (i != dot && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

}  // namespace

// The usage text goes to standard output, unlike the refusals below, yet the exit status is the
// same 2.
TEST(Usage, NoArgumentPrintsTheFullTextAndExits2) {
    auto r = run_kolvane({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, expected_usage);
    EXPECT_EQ(r.err, "");
}

// Every refusal of the option table: the message byte for byte on standard
// error, exit status 2, and nothing on standard output (no conversion ran).
struct OptionErrorCase {
    // The arguments after the program name, in the order they are typed.
    std::vector<std::string> args;
    // The text after "FATAL: kolvane: ", which the test adds itself; the closing newline belongs
    // to it.
    std::string message;
};

// Readable test names: the arguments of the case.
void PrintTo(const OptionErrorCase& t, std::ostream* os) {
    // The brackets make blanks and empty arguments visible: "bmp " prints as [bmp ] and an empty
    // value as [].
    for (const std::string& a : t.args) *os << '[' << a << ']';
}

// Needs no state of its own; the name ties the test body to the table of cases below.
class OptionErrors : public testing::TestWithParam<OptionErrorCase> {};

TEST_P(OptionErrors, RefusedWithTheExactMessage) {
    // The cases name input files that no test creates, so an option check that ran only after
    // opening the input would show up as a different message.
    const OptionErrorCase& t = GetParam();
    auto r = run_kolvane(t.args);
    EXPECT_EQ(r.status, 2);
    // The whole of standard error is compared, so a second message after the first fails too.
    EXPECT_EQ(r.err, "FATAL: kolvane: " + t.message);
    EXPECT_EQ(r.out, "");
}

// The large numbers guard the range check against narrowing. 4294967296 is 2^32 and would become 0
// in 32 bits, 4294967303 would become 7, and both would then pass as colours; the 23-digit values
// do not even fit 64 bits. Names are matched with their exact case and blanks, so "BMP" and "bmp "
// are both refused. An argument that matches no option counts as an input name, which is why
// "--foo" after "a.bmp" is reported as a second input and not as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionErrors,
    testing::Values(
        OptionErrorCase{{"in.bmp", "-o"}, "No output file given.\n"},
        OptionErrorCase{{"in.bmp", "--min"}, "No value given for --min.\n"},
        OptionErrorCase{{"in.bmp", "--max"}, "No value given for --max.\n"},
        OptionErrorCase{{"in.bmp", "--otype", "BMP"}, "Unknown output image type given \"BMP\".\n"},
        OptionErrorCase{{"in.bmp", "--otype", "bmp "}, "Unknown output image type given \"bmp \".\n"},
        OptionErrorCase{{"in.bmp", "--otype", ""}, "Unknown output image type given \"\".\n"},
        OptionErrorCase{{"in.bmp", "--imode", "Blended"}, "Unknown input image type given \"Blended\".\n"},
        OptionErrorCase{{"in.bmp", "--itype", "png"}, "Unknown input image type given \"png\".\n"},
        OptionErrorCase{{"in.bmp", "--bugcol"}, "No value given for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--bugcol", "16"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--bugcol", "-1"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--bugcol", "4294967296"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--bugcol", "4294967303"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--bugcol", "99999999999999999999999"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"in.bmp", "--block-sprite-col"}, "No value given for --block-sprite-col.\n"},
        OptionErrorCase{{"in.bmp", "--block-sprite-col", "16"}, "Illegal quantity for --block-sprite-col.\n"},
        OptionErrorCase{{"in.bmp", "--block-sprite-col", "-1"}, "Illegal quantity for --block-sprite-col.\n"},
        OptionErrorCase{{"in.bmp", "--block-sprite-col", "-99999999999999999999999"},
                        "Illegal quantity for --block-sprite-col.\n"},
        OptionErrorCase{{"in.bmp", "--dest-palette"}, "No destination palette name given.\n"},
        OptionErrorCase{{"in.bmp", "--dest-palette", "Pepto"}, "Unknown destintation palette \"Pepto\".\n"},
        OptionErrorCase{{"in.bmp", "--src-palette"}, "No palette name given.\n"},
        OptionErrorCase{{"in.bmp", "--src-palette", "DEEKAY"}, "Unknown palette \"DEEKAY\".\n"},
        OptionErrorCase{{"a.bmp", "b.bmp"}, "Input name already given. (\"a.bmp\" vs. \"b.bmp\")\n"},
        OptionErrorCase{{"a.bmp", "--foo"}, "Input name already given. (\"a.bmp\" vs. \"--foo\")\n"},
        // One-letter options match only as exactly two characters.
        OptionErrorCase{{"-ofile", "-dd"}, "Input name already given. (\"-ofile\" vs. \"-dd\")\n"},
        OptionErrorCase{{"a.bmp", "-"}, "Input name already given. (\"a.bmp\" vs. \"-\")\n"},
        OptionErrorCase{{"--shutup"}, "No input file given.\n"},
        // The value of -o is taken whatever it looks like, so no input is left.
        OptionErrorCase{{"-o", "in.bmp"}, "No input file given.\n"},
        // Checks run in argument order: the first offending argument decides.
        OptionErrorCase{{"in.bmp", "--bugcol", "16", "--otype", "BMP"}, "Illegal quantity for --bugcol.\n"},
        OptionErrorCase{{"--otype", "BMP", "a.bmp", "b.bmp"}, "Unknown output image type given \"BMP\".\n"},
        OptionErrorCase{{"a.bmp", "b.bmp", "--otype", "BMP"},
                        "Input name already given. (\"a.bmp\" vs. \"b.bmp\")\n"}));

TEST(CommandLine, DefaultsWithOnlyAnInputName) {
    auto c = converter_from_args({"pics/sunset.bmp"});
    const kolvane::Settings& s = c->settings;
    EXPECT_EQ(c->names.input_name, "pics/sunset.bmp");
    // Empty because no -o was given; a conversion derives the output name itself, as
    // NeverOverwritesTheInput shows.
    EXPECT_EQ(c->names.output_name, "");
    EXPECT_EQ(s.output_type, kolvane::nufli);
    EXPECT_EQ(s.input_type, kolvane::input_bmp);
    EXPECT_EQ(s.import_mode, kolvane::rastered);
    // The settings carry a display name with a capital, while the options accept only the
    // lower-case spelling.
    EXPECT_STREQ(s.source_palette_name, "Pepto");
    EXPECT_STREQ(s.dest_palette_name, "Pepto");
    // The settings hold whole palettes, so the contents are compared and not just the names.
    EXPECT_EQ(0, std::memcmp(&s.source_palette, &kolvane::pepto, sizeof(kolvane::Palette)));
    EXPECT_EQ(0, std::memcmp(&s.dest_palette, &kolvane::pepto, sizeof(kolvane::Palette)));
    // --solid was not given, but NUFLI output allows solid colours only.
    EXPECT_FALSE(s.solid_given);
    EXPECT_TRUE(s.solid_only);
    EXPECT_EQ(s.blocked_sprite_colour, kolvane::no_blocked_colour);
    // Pins the value behind the constant. It must stay outside 0..15, the numbers the option
    // accepts, or "nothing blocked" could not be told from a blocked colour.
    EXPECT_EQ(s.blocked_sprite_colour, -3);
    EXPECT_EQ(s.bug_colour, 0);
    EXPECT_FALSE(s.two_ink);
    EXPECT_FALSE(s.two_paper);
    EXPECT_FALSE(s.two_sprite);
    EXPECT_EQ(s.mix_count, 81);
    // Only the lower bound is checked, so the test does not depend on how many threads are chosen.
    EXPECT_GE(s.threads, 1);
    // These flags must all start switched off. A failure in this loop does not say which flag was
    // set.
    for (bool flag : {s.bruteforce_sprites, s.prepare_colours, s.deflicker, s.multipass, s.no_truncate,
                      s.render_flibug, s.quiet, s.dither, s.write_program})
        EXPECT_FALSE(flag);
    EXPECT_EQ(s.min_luminance, 0.0);
    EXPECT_EQ(s.max_luminance, 1.0);
}

TEST(CommandLine, FlagsAndTheirValues) {
    // The input name stands among the flags and one flag follows it, so the position of the name
    // must not matter.
    auto c = converter_from_args({"--solid", "--flibug", "-d", "-b", "-p", "--no-truncate", "--multipass",
                                  "--shutup", "in.bmp", "--2paper"});
    const kolvane::Settings& s = c->settings;
    EXPECT_TRUE(s.solid_given);
    EXPECT_TRUE(s.solid_only);
    EXPECT_TRUE(s.render_flibug);
    EXPECT_TRUE(s.deflicker);
    EXPECT_TRUE(s.bruteforce_sprites);
    EXPECT_TRUE(s.prepare_colours);
    EXPECT_TRUE(s.no_truncate);
    EXPECT_TRUE(s.multipass);
    EXPECT_TRUE(s.quiet);
    EXPECT_TRUE(s.two_paper);
    // --2paper switches on its own flag only; the three are joined only by --anything-goes.
    EXPECT_FALSE(s.two_ink);
    EXPECT_FALSE(s.two_sprite);

    // --2ink comes first to show that --anything-goes sets the flags rather than toggling them.
    auto all = converter_from_args({"in.bmp", "--2ink", "--anything-goes"});
    EXPECT_TRUE(all->settings.two_ink);
    EXPECT_TRUE(all->settings.two_paper);
    EXPECT_TRUE(all->settings.two_sprite);
}

// The automatic values are resolved once, when the command line ends.
TEST(CommandLine, AutomaticValuesAreResolvedAtTheEnd) {
    struct Case {
        std::vector<std::string> args;
        // solid_given records what was typed, solid_only what applies after resolution; the two
        // differ for plain NUFLI output.
        bool solid_given, solid_only, prepare_colours;
    };
    // The order of arguments matters in two rows. With --otype bmp followed by --otype nufli,
    // solid_only must follow the last type, and -p typed before --itype ifli must still be
    // cleared. Both fail if the values are settled while arguments are still being read.
    for (const Case& t : {
             Case{{"in.bmp"}, false, true, false},
             Case{{"in.bmp", "--otype", "bmp"}, false, false, false},
             Case{{"in.bmp", "--otype", "muifli", "--solid"}, true, true, false},
             Case{{"--otype", "bmp", "in.bmp", "--otype", "nufli"}, false, true, false},
             Case{{"in.bmp", "-p"}, false, true, true},
             // Imported C64 pictures are made of C64 colours already.
             Case{{"in.ifli", "-p", "--itype", "ifli"}, false, true, false},
             Case{{"in.drl", "--itype", "drl", "-p", "--otype", "bmp"}, false, false, false},
         }) {
        auto c = converter_from_args(t.args);
        SCOPED_TRACE(testing::PrintToString(t.args));
        EXPECT_EQ(c->settings.solid_given, t.solid_given);
        EXPECT_EQ(c->settings.solid_only, t.solid_only);
        EXPECT_EQ(c->settings.prepare_colours, t.prepare_colours);
        EXPECT_EQ(c->settings.mix_count, 81);
        // A copy is resolved a second time, so the first result stays untouched for the comparison
        // of the thread count.
        kolvane::Settings again = c->settings;
        kolvane::resolve_settings(again);
        EXPECT_EQ(again.solid_only, t.solid_only) << "resolving twice changes nothing";
        EXPECT_EQ(again.prepare_colours, t.prepare_colours);
        EXPECT_EQ(again.threads, c->settings.threads);
    }
}

// A missing value is an error, but a value without digits is not: it reads as 0, which is a valid
// colour.
TEST(CommandLine, ColourNumbersReadAsStrtolPrefixes) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // strtol skips leading blanks, takes a sign and stops at the first character that is no digit,
    // so "7x" gives 7 and both "x" and "" give 0.
    for (const Case& t : {Case{"x", 0}, Case{"7x", 7}, Case{"15", 15}, Case{"0", 0}, Case{" 3", 3},
                          Case{"+9", 9}, Case{"", 0}}) {
        // Both options get the same text, since they must follow the same reading rule.
        auto c = converter_from_args({"in.bmp", "--bugcol", t.text, "--block-sprite-col", t.text});
        EXPECT_EQ(c->settings.bug_colour, t.value) << '"' << t.text << '"';
        EXPECT_EQ(c->settings.blocked_sprite_colour, t.value) << '"' << t.text << '"';
    }
}

TEST(CommandLine, LuminanceLimitsReadAsStrtodPrefixes) {
    // strtod reads as far as it can: "x" has no number and gives 0.0, " 1.75abc" gives 1.75. That
    // value is exact in binary, so plain equality is enough.
    auto c = converter_from_args({"in.bmp", "--min", "x", "--max", " 1.75abc"});
    EXPECT_EQ(c->settings.min_luminance, 0.0);
    EXPECT_EQ(c->settings.max_luminance, 1.75);
    // No range check here: preparation checks the values when it runs.
    auto wide = converter_from_args({"--min", "-4", "--max", "9e1", "in.bmp"});
    // Both limits lie outside the 0..2 of the usage text and are still stored, "9e1" in exponent
    // form as 90. The leading minus does not turn "-4" into an option.
    EXPECT_EQ(wide->settings.min_luminance, -4.0);
    EXPECT_EQ(wide->settings.max_luminance, 90.0);
}

// Unlike -o, --min or the palette options, these three are not refused when their value is missing
// at the end.
TEST(CommandLine, ValueOptionsAsTheLastArgument) {
    // --otype with no value falls back to nufli, even after another --otype.
    auto o = converter_from_args({"--otype", "bmp", "in.bmp", "--otype"});
    EXPECT_EQ(o->settings.output_type, kolvane::nufli);
    // --itype and --imode with no value are ignored: earlier values stay.
    auto i = converter_from_args({"--itype", "drl", "in.bmp", "--itype"});
    EXPECT_EQ(i->settings.input_type, kolvane::drl);
    auto m = converter_from_args({"--imode", "blended", "in.bmp", "--imode"});
    EXPECT_EQ(m->settings.import_mode, kolvane::blended);
    // The trailing option is recognised although it has no value; otherwise it would have been
    // refused as a second input name.
    EXPECT_EQ(m->names.input_name, "in.bmp");
}

TEST(CommandLine, ValuesAreTakenWhateverTheyLookLike) {
    auto c = converter_from_args({"-o", "-d", "in.bmp"});
    EXPECT_EQ(c->names.output_name, "-d");
    // "-d" was used up as the value of -o, so it must not also switch on deflickering.
    EXPECT_EQ(c->settings.deflicker, 0);
    EXPECT_EQ(c->names.input_name, "in.bmp");

    // The last occurrence wins, also for -o.
    auto r = converter_from_args({"-o", "first.nuf", "in.bmp", "-o", "second.nuf", "--otype", "muifli",
                                  "--otype", "bmp", "--itype", "ifli", "--imode", "blended", "--imode",
                                  "rastered"});
    EXPECT_EQ(r->names.output_name, "second.nuf");
    // For --otype and --imode the later value replaces the earlier one; --itype is given once and
    // must survive beside them.
    EXPECT_EQ(r->settings.output_type, kolvane::bmp);
    EXPECT_EQ(r->settings.input_type, kolvane::ifli);
    EXPECT_EQ(r->settings.import_mode, kolvane::rastered);
}

TEST(CommandLine, PalettesAreCopiedByName) {
    // Only the source palette is named, so the destination must keep its default.
    auto c = converter_from_args({"in.bmp", "--src-palette", "deekay"});
    EXPECT_STREQ(c->settings.source_palette_name, "Deekay");
    EXPECT_STREQ(c->settings.dest_palette_name, "Pepto");
    EXPECT_EQ(0, std::memcmp(&c->settings.source_palette, &kolvane::deekay, sizeof(kolvane::Palette)));
    EXPECT_EQ(0, std::memcmp(&c->settings.dest_palette, &kolvane::pepto, sizeof(kolvane::Palette)));

    // The source palette is given twice and ends as pepto; replacing it must leave the destination
    // at deekay.
    auto d = converter_from_args({"in.bmp", "--dest-palette", "deekay", "--src-palette", "deekay",
                                  "--src-palette", "pepto"});
    EXPECT_STREQ(d->settings.source_palette_name, "Pepto");
    EXPECT_STREQ(d->settings.dest_palette_name, "Deekay");
    EXPECT_EQ(0, std::memcmp(&d->settings.source_palette, &kolvane::pepto, sizeof(kolvane::Palette)));
    EXPECT_EQ(0, std::memcmp(&d->settings.dest_palette, &kolvane::deekay, sizeof(kolvane::Palette)));
}

// A conversion started from the command line: stdout for --otype bmp is the
// BMP information, the settings report, one Writing line and the time.
TEST(Conversion, BmpOutputPrintsReportWritingAndTimeOnly) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string in = picture_path("cat_320x200.bmp");
    std::string out = dir + "/cat.bmp";
    auto r = run_kolvane({in, "--otype", "bmp", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The base name comes from the output file, "cat" and not "cat_320x200", and the result and
    // error map names place it in the output's directory. The paths are spliced in exactly as they
    // were passed.
    const std::string expected_start =
        "BMP-information:\n"
        "----------------\n"
        "sizex: 320\n"
        "sizey: 200\n"
        "bytes per pixel: 3\n"
        "\n"
        "Conversion-settings:\n"
        "--------------------\n"
        "number of allowed color mixes: 81\n"
        "c64-palette (source): Pepto\n"
        "c64-palette (destination): Pepto\n"
        "preparing colors: No\n"
        "render flibug: No\n"
        "multipass: No\n"
        "only use solid colors: No\n"
        "input name (bmp - rastered): " + in + "\n"
        "base name: cat\n"
        "output file (bmp): " + out + "\n"
        "result name: " + dir + "/cat_result.bmp\n"
        "errormap name: " + dir + "/cat_errormap.bmp\n"
        "\n"
        "Conversion-progress:\n"
        "--------------------\n"
        "\n"
        "Writing '" + out + "'\n";
    // This must be an ASSERT: on a shorter output the substr that takes the time line below would
    // start beyond the end and throw.
    ASSERT_GE(r.out.size(), expected_start.size());
    EXPECT_EQ(r.out.substr(0, expected_start.size()), expected_start);
    // Millisecond stamps: four decimals, the last always 0; nothing follows.
    const std::string time_line = r.out.substr(expected_start.size());
    // The time differs from run to run, so only its shape is checked. The line is all that remains
    // of the output, so extra text after it fails as well.
    EXPECT_TRUE(is_calc_time_line(time_line)) << time_line;
    // 54 bytes of BMP headers and 320 * 200 * 3 = 192000 bytes of pixels; a row of 960 bytes is a
    // multiple of 4 and needs no padding.
    EXPECT_EQ(read_file(out).size(), 192054u);
    // The report names these two files, but BMP output does not write them.
    EXPECT_FALSE(kolvane_test::file_exists(dir + "/cat_result.bmp"));
    EXPECT_FALSE(kolvane_test::file_exists(dir + "/cat_errormap.bmp"));
}

TEST(Conversion, ShutupKeepsStandardOutputEmptyButWrites) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string out = dir + "/quiet.bmp";
    // The same conversion without --shutup is the reference, so the comparison at the end shows
    // that the option changes only what is printed.
    auto loud = run_kolvane({picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", dir + "/loud.bmp"});
    auto r = run_kolvane({picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", out, "--shutup"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(read_file(out), read_file(dir + "/loud.bmp"));
}

TEST(Conversion, WriteErrorsAreFatalAndNameTheFile) {
    // On Linux /dev/full can be opened but refuses every write for lack of space, which reaches
    // the write error without filling a disk.
    auto r = run_kolvane({picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", "/dev/full"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL: kolvane: error while writing output file \"/dev/full\": No space left on device\n");
    // The Writing line is printed before the failure, the time only after a finished conversion.
    EXPECT_NE(r.out.find("Writing '/dev/full'\n"), std::string::npos);
    EXPECT_EQ(r.out.find("calc.time"), std::string::npos);
}

// Found out before the conversion: the settings report is the last thing
// printed, and no "Writing" line follows.
TEST(Conversion, OutputInAMissingDirectoryCannotBeOpened) {
    std::string dir = kolvane_test::make_temp_dir();
    // The temporary directory exists but nothing below it does, so opening the file fails for want
    // of its directory.
    std::string out = dir + "/no/such/dir/x.bmp";
    auto r = run_kolvane({picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL: kolvane: can't open output file \"" + out + "\": No such file or directory\n");
    const std::string report_end = "Conversion-progress:\n--------------------\n\n";
    // Without this guard a shorter output would make the unsigned subtraction below wrap and
    // substr throw.
    ASSERT_GE(r.out.size(), report_end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - report_end.size()), report_end);
}

TEST(Conversion, EmptyOutputNameIsUsedAsGiven) {
    // "-o" with an empty name gives no output file rather than a derived one.
    std::string dir = kolvane_test::make_temp_dir();
    // The picture is copied because the program runs inside this directory and is given a relative
    // name.
    kolvane_test::write_file(dir + "/in.bmp", read_file(picture_path("orange_flower_101x77.bmp")));
    auto r = run_kolvane({"in.bmp", "--otype", "bmp", "-o", "", "--shutup"}, dir);
    EXPECT_EQ(r.status, 2);
    // The system reports an empty path as a missing file, hence this reason in the message.
    EXPECT_EQ(r.err, "FATAL: kolvane: can't open output file \"\": No such file or directory\n");
    EXPECT_FALSE(kolvane_test::file_exists(dir + "/in.bmp.bmp"));
}

TEST(Conversion, NeverOverwritesTheInput) {
    std::string dir = kolvane_test::make_temp_dir();
    // Kept in memory to prove at the end that neither run touched the file; merely opening it for
    // truncated output would already have emptied it.
    const std::string original = read_file(picture_path("cat_320x200.bmp"));
    kolvane_test::write_file(dir + "/cat_320x200.bmp", original);
    // Without -o the derived name "./cat_320x200.bmp" is the input, spelt
    // differently: the files are compared, not the names.
    auto derived = run_kolvane({"cat_320x200.bmp", "--otype", "bmp"}, dir);
    EXPECT_EQ(derived.status, 2);
    EXPECT_EQ(derived.err, "FATAL: kolvane: output file \"./cat_320x200.bmp\" is the input file; give another "
                           "name with -o\n");
    // With -o the extra "/./" makes the two paths differ as text while both still lead to the same
    // file.
    auto given = run_kolvane({dir + "/cat_320x200.bmp", "--otype", "bmp", "-o", dir + "/./cat_320x200.bmp"});
    EXPECT_EQ(given.status, 2);
    // The full wording is checked above, so here the reason is enough.
    EXPECT_NE(given.err.find("is the input file"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/cat_320x200.bmp"), original);
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves a huge range of virtual addresses, which a limit on address space
// would refuse. As a 0 or 1 the macro works in a plain if, so the test is still compiled where it
// is skipped.
#define KOLVANE_TEST_SANITIZED 1
#else
#define KOLVANE_TEST_SANITIZED 0
#endif

namespace {

// Runs the program with its address space limited to `kilobytes`.
kolvane_test::ToolRun run_with_memory_limit(long kilobytes, const std::vector<std::string>& args) {
    // The child writes to files rather than pipes, so the parent can simply wait for it and needs
    // no reading loop.
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // The redirection comes before the limit and the exec, so even messages of the dynamic
        // loader end up in these files.
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // The limit is given in bytes, so 4096 KiB becomes 4194304. Soft and hard limit are equal,
        // which keeps an ordinary process from raising it again, and it stays in force across
        // execv.
        rlimit limit{static_cast<rlim_t>(kilobytes) * 1024, static_cast<rlim_t>(kilobytes) * 1024};
        setrlimit(RLIMIT_AS, &limit);
        std::string program = KOLVANE_BINARY;
        // execv wants pointers to writable characters. They point into these strings, so program
        // and copy must stay alive and unchanged until the call.
        std::vector<std::string> copy = args;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copy) argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails, because on success it does not return. _exit leaves without
        // running the exit handlers and buffer flushes the child inherited from the test program.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, for example 139 for signal 11, so it cannot
    // pass for the 2 or 127 the caller accepts. The files are read only after the child has ended.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out), read_file(err)};
}

}  // namespace

TEST(Conversion, MemoryThatCannotBeObtainedIsFatal) {
    if (KOLVANE_TEST_SANITIZED) GTEST_SKIP() << "the sanitizers need their own address space";
    // Raise the limit step by step: below what the program needs to start,
    // the loader refuses; then the state record or a working area cannot be
    // had; at last the conversion runs. Never a crash on the way.
    const std::string dir = kolvane_test::make_temp_dir();
    for (const char* type : {"bmp", "nufli"}) {
        // A run without a limit gives the reference output for this type.
        auto full = run_kolvane({picture_path("cat_320x200.bmp"), "--otype", type, "-o", dir + "/full." + type,
                                 "--shutup"});
        ASSERT_EQ(full.status, 0) << full.err;
        int out_of_memory = 0;
        bool converted = false;
        // Goes from 4 MiB to 256 MiB in steps of 1 MiB and stops at the first success, so at most
        // 253 runs for each type.
        for (long kb = 4096; kb <= 262144 && !converted; kb += 1024) {
            auto r = run_with_memory_limit(kb, {picture_path("cat_320x200.bmp"), "--otype", type, "-o",
                                                dir + "/out." + type, "--shutup"});
            if (r.status == 0) {
                // Just enough memory, maybe too little for helper threads:
                // still the same output.
                converted = true;
                EXPECT_EQ(read_file(dir + "/out." + type), read_file(dir + "/full." + type)) << type << ", " << kb;
            } else if (r.err.rfind("FATAL: kolvane: ", 0) == 0) {
                // Mostly the allocation of the state record; a C library call
                // that runs short may end in its own fatal message.
                EXPECT_EQ(r.status, 2) << type << ", " << kb << " KiB: " << r.err;
                // Adds 1 only for the exact message; other fatal messages have to exit with 2 but
                // do not count here.
                out_of_memory += r.err == "FATAL: kolvane: out of memory.\n";
            } else {
                // The dynamic loader could not map the libraries.
                EXPECT_EQ(r.status, 127) << type << ", " << kb << " KiB: " << r.err;
                // Once the program has started under some limit, a larger one must not bring the
                // loader failure back.
                EXPECT_EQ(out_of_memory, 0) << type << ", " << kb << " KiB: the loader failed after the program had started";
            }
        }
        // Fails if even the largest limit was not enough, in which case the output was never
        // compared.
        EXPECT_TRUE(converted) << type;
        // Without this the test would also pass if the steps jumped straight from loader failures
        // to success and never met the program's own handling.
        EXPECT_GT(out_of_memory, 0) << type;
    }
}
