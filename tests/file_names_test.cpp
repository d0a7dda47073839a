// The names of the output and side files, derived from the input name or
// the -o name: the first-dot cut to 12 characters, --no-truncate, and the
// C64 names padded with spaces to 12 characters before the extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_names.h"
#include "support/converter_fixture.h"

using kolvane_test::converter_from_args;

struct NameCase {
    std::vector<std::string> args;
    std::string base;
    std::string directory;
    std::string output;
    std::string result;
};

void PrintTo(const NameCase& t, std::ostream* os) {
    for (const std::string& a : t.args) *os << '[' << a << ']';
}

class DerivedNames : public testing::TestWithParam<NameCase> {};

TEST_P(DerivedNames, MatchTheNamingRules) {
    const NameCase& t = GetParam();
    auto c = converter_from_args(t.args);
    kolvane::derive_file_names(c->settings, c->names);
    EXPECT_EQ(c->names.base_name, t.base);
    EXPECT_EQ(c->names.directory_name, t.directory);
    EXPECT_EQ(c->names.output_name, t.output);
    EXPECT_EQ(c->names.result_name, t.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DerivedNames,
    testing::Values(
        NameCase{{"pics/sunset.bmp"}, "sunset", "pics", "pics/sunset      .nuf", "pics/sunset_result.bmp"},
        NameCase{{"sunset.bmp"}, "sunset", ".", "./sunset      .nuf", "./sunset_result.bmp"},
        NameCase{{"a.b.c.bmp"}, "a", ".", "./a           .nuf", "./a_result.bmp"},
        NameCase{{"a.b.c.bmp", "--no-truncate"}, "a.b.c", ".", "./a.b.c       .nuf", "./a.b.c_result.bmp"},
        NameCase{{"averyverylongname.bmp"}, "averyverylon", ".", "./averyverylon.nuf", "./averyverylon_result.bmp"},
        NameCase{{"averyverylongname.bmp", "--no-truncate"}, "averyverylongname", ".",
                 "./averyverylongname.nuf", "./averyverylongname_result.bmp"},
        NameCase{{"picture"}, "picture", ".", "./picture     .nuf", "./picture_result.bmp"},
        NameCase{{"in.bmp", "-o", "out/final.nuf"}, "final", "out", "out/final.nuf", "out/final_result.bmp"},
        // A leading dot ends the name at once; --no-truncate cuts at the last dot.
        NameCase{{".hidden.bmp"}, "", ".", "./            .nuf", "./_result.bmp"},
        NameCase{{".hidden.bmp", "--no-truncate"}, ".hidden", ".", "./.hidden     .nuf", "./.hidden_result.bmp"},
        // A dot beyond position 11 is not looked at: the name is cut at 12.
        NameCase{{"abcdefghijklm.bmp"}, "abcdefghijkl", ".", "./abcdefghijkl.nuf", "./abcdefghijkl_result.bmp"},
        NameCase{{"abcdefghijk.bmp"}, "abcdefghijk", ".", "./abcdefghijk .nuf", "./abcdefghijk_result.bmp"},
        NameCase{{"picture", "--no-truncate"}, "picture", ".", "./picture     .nuf", "./picture_result.bmp"},
        // The other output types; a name directly under the root has "/".
        NameCase{{"pics/sunset.bmp", "--otype", "bmp"}, "sunset", "pics", "pics/sunset.bmp",
                 "pics/sunset_result.bmp"},
        NameCase{{"pics/sunset.bmp", "--otype", "muifli"}, "sunset", "pics", "pics/sunset      .mui",
                 "pics/sunset_result.bmp"},
        // POSIX rules: trailing slashes do not count, "//" is one separator.
        NameCase{{"pics/sunset/"}, "sunset", "pics", "pics/sunset      .nuf", "pics/sunset_result.bmp"},
        NameCase{{"pics//sunset.bmp"}, "sunset", "pics", "pics/sunset      .nuf", "pics/sunset_result.bmp"},
        NameCase{{"/sunset.bmp"}, "sunset", "/", "//sunset      .nuf", "//sunset_result.bmp"},
        NameCase{{"a/b/c.d.e/pic.x.bmp", "--no-truncate", "--otype", "bmp"}, "pic.x", "a/b/c.d.e",
                 "a/b/c.d.e/pic.x.bmp", "a/b/c.d.e/pic.x_result.bmp"},
        // A name given with -o is used unchanged, whatever its extension.
        NameCase{{"in.bmp", "-o", ""}, "", ".", "", "./_result.bmp"},
        NameCase{{"in.bmp", "--otype", "bmp", "-o", "x/shot.png"}, "shot", "x", "x/shot.png", "x/shot_result.bmp"}));

TEST(DerivedNames, SideFilesFollowTheSameBase) {
    auto c = converter_from_args({"pics/sunset.bmp", "--otype", "bmp"});
    kolvane::derive_file_names(c->settings, c->names);
    EXPECT_EQ(c->names.errormap_name, "pics/sunset_errormap.bmp");
    EXPECT_EQ(c->names.flickermap_name, "pics/sunset_flickermap.bmp");

    auto o = converter_from_args({"pics/sunset.bmp", "-o", "out/final.nuf"});
    kolvane::derive_file_names(o->settings, o->names);
    EXPECT_EQ(o->names.errormap_name, "out/final_errormap.bmp");
    EXPECT_EQ(o->names.flickermap_name, "out/final_flickermap.bmp");
}

TEST(CutBaseName, FirstDotWithinTwelveOrLastDotWithoutLimit) {
    struct Case {
        const char* name;
        bool no_truncate;
        const char* base;
    };
    for (const Case& t : {Case{"twelve_chars", false, "twelve_chars"}, Case{"thirteen_char", false, "thirteen_cha"},
                          Case{"abcdefghijk.l", false, "abcdefghijk"}, Case{"abcdefghijkl.m", false, "abcdefghijkl"},
                          Case{"a.", false, "a"}, Case{"", false, ""}, Case{"x.y.z", true, "x.y"},
                          Case{"nodot", true, "nodot"}, Case{".", true, ""}}) {
        EXPECT_EQ(kolvane::cut_base_name(t.name, t.no_truncate), t.base) << t.name << ' ' << t.no_truncate;
    }
}
