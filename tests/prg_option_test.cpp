// --prg on the command line: the program file beside the C64 file, and the
// combinations it refuses before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/run_tool.h"

using namespace kolvane_test;

namespace {

// The tool runs inside the temporary directory, so the relative names in its messages are
// predictable. The C64 file keeps the padding spaces in its name, while the program gets the bare
// base name.
TEST(PrgOption, WritesTheProgramBesideTheNufFile) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/pic.bmp", read_file(picture_path("fig_bowl_160x100.bmp")));
    const ToolRun run = run_kolvane({"pic.bmp", "--prg"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("program name: ./pic.prg\n"), std::string::npos);
    EXPECT_NE(run.out.find("Writing './pic         .nuf'\nWriting './pic.prg'\ncalc.time: "), std::string::npos);
    const std::string prg = read_file(dir + "/pic.prg");
    ASSERT_GT(prg.size(), 300u);
    // The bytes 01 08 are the load address $0801 in little-endian order, where BASIC programs
    // start on the C64. The explicit length 2 fixes how many bytes are compared.
    EXPECT_EQ(prg.substr(0, 2), std::string("\x01\x08", 2));
    EXPECT_EQ(read_file(dir + "/pic         .nuf").size(), 23042u);
}

// All three refusals must come before the first write. The second case also needs "out.prg" and
// "./out.prg" to be recognised as one file although they are spelled differently.
TEST(PrgOption, RefusedCombinationsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"pic.bmp", "--prg", "--otype", "bmp", "-o", "out.bmp"},
         "FATAL: kolvane: --prg needs a C64 picture: use it with --otype nufli or muifli, not bmp.\n"},
        // The program would get the output's own name.
        {{"pic.bmp", "--prg", "-o", "out.prg"},
         "FATAL: kolvane: output files \"out.prg\" and \"./out.prg\" are the same file; give another name with -o\n"},
        // A directory stands where the program would go.
        {{"pic.bmp", "--prg", "-o", "blocked.nuf"},
         "FATAL: kolvane: can't open output file \"./blocked.prg\": Is a directory\n"},
    };
    for (const Case& k : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/pic.bmp", read_file(picture_path("fig_bowl_160x100.bmp")));
        // The directory is created for every case, but only the output name blocked.nuf leads to
        // it.
        ASSERT_EQ(mkdir((dir + "/blocked.prg").c_str(), 0755), 0);
        const ToolRun run = run_kolvane(k.args, dir);
        EXPECT_EQ(run.status, 2) << k.args.back();
        EXPECT_EQ(run.err, k.message);
        // The list joins the possible outputs of all cases, including the C64 file and the side
        // pictures, so a file written before the refusal is noticed.
        for (const char* name : {"out.bmp", "out.prg", "blocked.nuf", "pic_result.bmp", "pic_errormap.bmp",
                                 "out_result.bmp", "blocked_result.bmp", "pic.prg"})
            EXPECT_FALSE(file_exists(dir + "/" + name)) << name;
    }
}

// Without arguments the usage text is expected on stdout, not stderr.
TEST(PrgOption, UsageNamesIt) {
    const ToolRun run = run_kolvane({});
    EXPECT_NE(run.out.find("  --prg                also writes <base>.prg: starts with RUN, unpacks itself and shows "
                           "the picture (nufli, muifli).\n"),
              std::string::npos);
}

}  // namespace
