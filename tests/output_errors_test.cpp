// Output files that cannot be written end the conversion with a fatal
// message naming the file and exit status 2; the input file is never
// overwritten, however the output name reaches it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/run_tool.h"

using kolvane_test::file_exists;
using kolvane_test::read_file;
using kolvane_test::run_kolvane;

namespace {

const std::string fatal_prefix = "FATAL: kolvane: ";

std::string cant_open(const std::string& name) { return fatal_prefix + "can't open output file \"" + name + "\"\n"; }
std::string cant_write(const std::string& name) {
    return fatal_prefix + "error while writing output file \"" + name + "\"\n";
}
std::string is_input(const std::string& name) {
    return fatal_prefix + "output file \"" + name + "\" is the input file; give another name with -o\n";
}

// A small picture: conversions of it are quick.
std::string copy_small_picture(const std::string& dir, const std::string& name = "pic.bmp") {
    std::string path = dir + "/" + name;
    kolvane_test::write_file(path, read_file(kolvane_test::picture_path("orange_flower_101x77.bmp")));
    return path;
}

// Runs the program as an unprivileged user when the tests run as root, so
// that file permissions hold; status 127 when that user cannot run it or
// read the input (the first argument).
kolvane_test::ToolRun run_unprivileged(const std::vector<std::string>& args) {
    return kolvane_test::run_kolvane_with(args, [&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return false;
        return access(KOLVANE_BINARY, X_OK) == 0 && access(args.at(0).c_str(), R_OK) == 0;
    });
}

// Runs the program with files limited to `limit` bytes: a write beyond
// fails (EFBIG) as on a full disk, but in a regular file.
kolvane_test::ToolRun run_with_file_limit(const std::vector<std::string>& args, rlim_t limit) {
    return kolvane_test::run_kolvane_with(args, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        return setrlimit(RLIMIT_FSIZE, &r) == 0;
    });
}

}  // namespace

// The main output in a folder that does not exist, or where a folder stands:
// "Writing" is printed, then the fatal message; no side file follows.
TEST(OutputErrors, MainOutputThatCannotBeOpened) {
    for (const char* type : {"nufli", "bmp"}) {
        for (const char* where : {"/missing/out.file", "/folder"}) {
            SCOPED_TRACE(std::string(type) + where);
            std::string dir = kolvane_test::make_temp_dir();
            std::string input = copy_small_picture(dir);
            mkdir((dir + "/folder").c_str(), 0755);
            std::string output = dir + where;
            auto r = run_kolvane({input, "--otype", type, "-o", output});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, cant_open(output));
            EXPECT_NE(r.out.find("Writing '" + output + "'\n"), std::string::npos);
            EXPECT_EQ(r.out.find("calc.time"), std::string::npos);
            EXPECT_FALSE(file_exists(output.substr(0, output.rfind('/')) + "/out_result.bmp"));
            EXPECT_FALSE(file_exists(dir + "/folder_errormap.bmp"));
        }
    }
}

// A full disk: the open succeeds, the writes fail. /dev/full itself, and a
// name in the output folder that leads there.
TEST(OutputErrors, FullDiskIsAFatalWriteError) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    auto bmp = run_kolvane({kolvane_test::picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", "/dev/full"});
    EXPECT_EQ(bmp.status, 2);
    EXPECT_EQ(bmp.err, cant_write("/dev/full"));

    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir);
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.nuf").c_str()), 0);
    auto nuf = run_kolvane({input, "-o", dir + "/full.nuf", "--shutup"});
    EXPECT_EQ(nuf.status, 2);
    EXPECT_EQ(nuf.err, cant_write(dir + "/full.nuf"));
    EXPECT_FALSE(file_exists(dir + "/full_errormap.bmp"));
    EXPECT_FALSE(file_exists(dir + "/full_result.bmp"));
}

// Side files come after the C64 file: the error map, then the result. A side
// file that cannot be written stops the run there, naming it.
TEST(OutputErrors, SideFileThatCannotBeWritten) {
    struct Case {
        const char* what;
        const char* blocked;  // the side file that is in the way
        bool full;            // a link to /dev/full, else a folder
    };
    for (const Case& t : {Case{"error map on a full disk", "/pic_errormap.bmp", true},
                          Case{"result on a full disk", "/pic_result.bmp", true},
                          Case{"error map is a folder", "/pic_errormap.bmp", false}}) {
        SCOPED_TRACE(t.what);
        std::string dir = kolvane_test::make_temp_dir();
        std::string input = copy_small_picture(dir, "in.bmp");
        std::string blocked = dir + t.blocked;
        if (t.full)
            ASSERT_EQ(symlink("/dev/full", blocked.c_str()), 0);
        else
            ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
        auto r = run_kolvane({input, "-o", dir + "/pic.nuf", "--shutup"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, t.full ? cant_write(blocked) : cant_open(blocked));
        EXPECT_EQ(read_file(dir + "/pic.nuf").size(), 23042u);
        if (std::string(t.blocked) == "/pic_errormap.bmp") {
            EXPECT_FALSE(file_exists(dir + "/pic_result.bmp"));
        }
    }
}

// Permissions only hold for an unprivileged user: as root the program runs
// as "nobody" here. A read-only output file, and a read-only folder.
TEST(OutputErrors, ReadOnlyFileAndFolder) {
    std::string dir = kolvane_test::make_temp_dir();
    chmod(dir.c_str(), 0755);
    std::string input = copy_small_picture(dir);
    chmod(input.c_str(), 0644);
    std::string locked = dir + "/locked.bmp";
    kolvane_test::write_file(locked, "keep");
    chmod(locked.c_str(), 0444);

    auto file = run_unprivileged({input, "--otype", "bmp", "-o", locked, "--shutup"});
    if (file.status == 127) GTEST_SKIP() << "cannot run the program as an unprivileged user";
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.err, cant_open(locked));
    EXPECT_EQ(read_file(locked), "keep");

    // The folder belongs to root: "nobody" cannot create the .nuf there.
    auto folder = run_unprivileged({input, "--shutup"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, cant_open(dir + "/pic         .nuf"));
}

// Every way an output name can lead to the input file: refused before the
// file is opened, and the input keeps its bytes.
TEST(OutputErrors, InputIsNeverOverwritten) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // arguments after the input name; $ = the folder
        const char* refused_name;        // the name in the message; $ = the folder
    };
    const std::vector<Case> cases = {
        {"bmp output without -o", {"--otype", "bmp"}, "$/pic.bmp"},
        {"-o the same name", {"-o", "$/pic.bmp"}, "$/pic.bmp"},
        {"-o the same name, bmp", {"--otype", "bmp", "-o", "$/pic.bmp"}, "$/pic.bmp"},
        {"-o through ./", {"--otype", "bmp", "-o", "$/./pic.bmp"}, "$/./pic.bmp"},
        {"-o through a sub-folder and ..", {"-o", "$/sub/../pic.bmp"}, "$/sub/../pic.bmp"},
        {"-o through a symbolic link", {"--otype", "bmp", "-o", "$/link.bmp"}, "$/link.bmp"},
        {"-o through a hard link", {"--otype", "bmp", "-o", "$/hard.bmp"}, "$/hard.bmp"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        std::string dir = kolvane_test::make_temp_dir();
        std::string input = copy_small_picture(dir);
        const std::string original = read_file(input);
        mkdir((dir + "/sub").c_str(), 0755);
        ASSERT_EQ(symlink("pic.bmp", (dir + "/link.bmp").c_str()), 0);
        ASSERT_EQ(link(input.c_str(), (dir + "/hard.bmp").c_str()), 0);
        auto expand = [&](std::string s) {
            size_t at = s.find('$');
            return at == std::string::npos ? s : s.replace(at, 1, dir);
        };
        std::vector<std::string> args{input, "--shutup"};
        for (const std::string& a : t.extra) args.push_back(expand(a));
        auto r = run_kolvane(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, is_input(expand(t.refused_name)));
        EXPECT_EQ(read_file(input), original);
    }
}

// The input reached through a link, and a side file whose name is the
// input's: the input stays, what came before it was written.
TEST(OutputErrors, InputNamedDifferentlyIsStillProtected) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir);
    const std::string original = read_file(input);
    ASSERT_EQ(symlink(input.c_str(), (dir + "/alias.bmp").c_str()), 0);
    auto through_link = run_kolvane({dir + "/alias.bmp", "--otype", "bmp", "-o", input, "--shutup"});
    EXPECT_EQ(through_link.status, 2);
    EXPECT_EQ(through_link.err, is_input(input));
    EXPECT_EQ(read_file(input), original);

    // The result picture of "-o x.nuf" is x_result.bmp: here the input.
    std::string side_input = copy_small_picture(dir, "x_result.bmp");
    auto side = run_kolvane({side_input, "-o", dir + "/x.nuf", "--shutup"});
    EXPECT_EQ(side.status, 2);
    EXPECT_EQ(side.err, is_input(side_input));
    EXPECT_EQ(read_file(side_input), original);
    EXPECT_EQ(read_file(dir + "/x.nuf").size(), 23042u);
    EXPECT_EQ(read_file(dir + "/x_errormap.bmp").size(), 192054u);
}

// Outputs are written over existing files in place: longer old files end
// exactly as the new outputs, byte for byte, as a conversion into an empty
// folder writes them.
TEST(OutputErrors, LongerOldFilesEndAsTheNewOutputs) {
    for (const char* type : {"nufli", "bmp"}) {
        SCOPED_TRACE(type);
        const std::string ext = std::string(type) == "bmp" ? ".bmp" : ".nuf";
        std::string fresh = kolvane_test::make_temp_dir(), old = kolvane_test::make_temp_dir();
        std::string input = copy_small_picture(fresh, "in.bmp");
        const std::string junk(400000, 'x');
        for (const char* name : {"/pic", "/pic_result", "/pic_errormap"})
            kolvane_test::write_file(old + name + (std::string(name) == "/pic" ? ext : std::string(".bmp")), junk);
        auto a = run_kolvane({input, "--otype", type, "-o", fresh + "/pic" + ext, "--shutup"});
        auto b = run_kolvane({input, "--otype", type, "-o", old + "/pic" + ext, "--shutup"});
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(read_file(old + "/pic" + ext), read_file(fresh + "/pic" + ext));
        if (std::string(type) == "nufli") {
            EXPECT_EQ(read_file(old + "/pic_result.bmp"), read_file(fresh + "/pic_result.bmp"));
            EXPECT_EQ(read_file(old + "/pic_errormap.bmp"), read_file(fresh + "/pic_errormap.bmp"));
        }
    }
}

// A write that fails in a regular file (here: beyond a file-size limit)
// leaves it empty rather than new bytes followed by the old file's rest.
TEST(OutputErrors, FailedWriteLeavesNoOldBytesBehind) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir, "in.bmp");
    const std::string output = dir + "/pic.bmp";
    kolvane_test::write_file(output, std::string(60000, 'x'));
    auto r = run_with_file_limit({input, "--otype", "bmp", "-o", output, "--shutup"}, 10000);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, cant_write(output));
    EXPECT_EQ(read_file(output), "");
}
