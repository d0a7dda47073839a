// The settings report before the conversion: which lines each output type
// shows, the yes/no rule, and the names it prints, as exact text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/converter_fixture.h"

using kolvane_test::converter_from_args;

namespace {

// Runs the same steps as a conversion up to the report. The set-up has to come first, because the
// report prints the output, result and error map names, which must be filled in by then.
std::string report_for(const std::vector<std::string>& args) {
    auto c = converter_from_args(args);
    kolvane::set_up_conversion(*c);
    // Capturing starts after the set-up, so the returned text holds what the report call prints
    // and nothing from the earlier steps. GetCapturedStdout also ends the capture, which lets each
    // test call this helper afresh.
    testing::internal::CaptureStdout();
    kolvane::print_settings_report(*c);
    return testing::internal::GetCapturedStdout();
}

// The lines that open each expected report. As this is a plain pointer, the tests wrap it in
// std::string before joining; two character pointers cannot be added.
const char* const report_head =
    "Conversion-settings:\n"
    "--------------------\n"
    "number of allowed color mixes: 81\n";

const char* const report_tail =
    "\n"
    "Conversion-progress:\n"
    "--------------------\n"
    "\n";

}  // namespace

// The output goes to the input's directory. "sunset" has 6 letters, so 6 spaces fill it to 12
// before ".nuf", while the result and error map names use it unpadded.
TEST(SettingsReport, NufliDefaults) {
    // solid_only is still -1 here (resolved after the report), so "No".
    EXPECT_EQ(report_for({"pics/sunset.bmp"}),
              std::string(report_head) +
                  "c64-palette (source): Pepto\n"
                  "c64-palette (destination): Pepto\n"
                  "preparing colors: No\n"
                  "render flibug: No\n"
                  "multipass: No\n"
                  "only use solid colors: No\n"
                  "input name (bmp - rastered): pics/sunset.bmp\n"
                  "base name: sunset\n"
                  "output file (nufli): pics/sunset      .nuf\n"
                  "result name: pics/sunset_result.bmp\n"
                  "errormap name: pics/sunset_errormap.bmp\n" +
                  report_tail);
}

// Colour 0 must still get its "blocking sprite color" line, so the report may not treat zero as
// unset. With -o the given path is used as it stands, without padding, and the base name comes
// from it: "x", not the input's "a". The result and error map names follow it into out/.
TEST(SettingsReport, NufliWithBlockedColourZeroAndFlags) {
    EXPECT_EQ(report_for({"a.bmp", "--solid", "--block-sprite-col", "0", "--flibug", "--multipass", "-p",
                          "--src-palette", "deekay", "-o", "out/x.nuf"}),
              std::string(report_head) +
                  "c64-palette (source): Deekay\n"
                  "c64-palette (destination): Pepto\n"
                  "preparing colors: Yes\n"
                  "blocking sprite color: 0\n"
                  "render flibug: Yes\n"
                  "multipass: Yes\n"
                  "only use solid colors: Yes\n"
                  "input name (bmp - rastered): a.bmp\n"
                  "base name: x\n"
                  "output file (nufli): out/x.nuf\n"
                  "result name: out/x_result.bmp\n"
                  "errormap name: out/x_errormap.bmp\n" +
                  report_tail);
}

// Every option differs from its default where the report can show it: --dest-palette changes the
// destination line alone, and --itype and --imode change only the words in brackets, not the input
// name. "pic" is padded with 9 spaces in the output name but not in the three side names.
TEST(SettingsReport, MuifliShowsTheTwoFrameSettingsAndTheFlickerMap) {
    // The blocked sprite colour, flibug and multipass lines are NUFLI/BMP only.
    EXPECT_EQ(report_for({"pic.bmp", "--otype", "muifli", "--2ink", "-d", "--block-sprite-col", "5",
                          "--flibug", "--dest-palette", "deekay", "--itype", "ifli", "--imode", "blended"}),
              std::string(report_head) +
                  "c64-palette (source): Pepto\n"
                  "c64-palette (destination): Deekay\n"
                  "preparing colors: No\n"
                  "2ink-mode: Yes\n"
                  "2paper-mode: No\n"
                  "2sprite-mode: No\n"
                  "deflickering: Yes\n"
                  "bruteforcing: No\n"
                  "only use solid colors: No\n"
                  "input name (ifli - blended): pic.bmp\n"
                  "base name: pic\n"
                  "output file (muifli): ./pic         .mui\n"
                  "result name: ./pic_result.bmp\n"
                  "errormap name: ./pic_errormap.bmp\n"
                  "flickmap name: ./pic_flickermap.bmp\n" +
                  report_tail);
}

// A bmp output name is not padded: base name "sunset" gives pics/sunset.bmp, in this case the same
// text as the input name. Neither -b nor --anything-goes adds a line to this report, and the
// flicker map's name is left out as for NUFLI.
TEST(SettingsReport, BmpShowsNufliLinesAndUnwrittenSideNames) {
    EXPECT_EQ(report_for({"pics/sunset.bmp", "--otype", "bmp", "--block-sprite-col", "15", "-b",
                          "--anything-goes"}),
              std::string(report_head) +
                  "c64-palette (source): Pepto\n"
                  "c64-palette (destination): Pepto\n"
                  "preparing colors: No\n"
                  "blocking sprite color: 15\n"
                  "render flibug: No\n"
                  "multipass: No\n"
                  "only use solid colors: No\n"
                  "input name (bmp - rastered): pics/sunset.bmp\n"
                  "base name: sunset\n"
                  "output file (bmp): pics/sunset.bmp\n"
                  "result name: pics/sunset_result.bmp\n"
                  "errormap name: pics/sunset_errormap.bmp\n" +
                  report_tail);
}

// Only the report call is captured, so this says nothing about output from parsing or set-up.
TEST(SettingsReport, QuietPrintsNothing) {
    EXPECT_EQ(report_for({"pics/sunset.bmp", "--shutup", "--otype", "muifli"}), "");
}

TEST(SettingsReport, PrintedNamesOfValues) {
    // EXPECT_STREQ compares the characters, not the pointers. Positive values such as 15 count as
    // yes; 0 and the unresolved -1 both read "No".
    EXPECT_STREQ(kolvane::yes_no(15), "Yes");
    EXPECT_STREQ(kolvane::yes_no(1), "Yes");
    EXPECT_STREQ(kolvane::yes_no(0), "No");
    EXPECT_STREQ(kolvane::yes_no(-1), "No");
    EXPECT_STREQ(kolvane::output_type_name(3), "");
    EXPECT_STREQ(kolvane::input_type_name(-1), "");
    EXPECT_STREQ(kolvane::import_mode_name(2), "");
}
