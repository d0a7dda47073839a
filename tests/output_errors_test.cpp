// Output files that cannot be written end the conversion with a fatal
// message naming the file and the system's reason, and exit status 2; every
// output name is checked before anything is written; each output file holds
// its old content or all of the new, whatever stops a run; the input file is
// never overwritten, however the output name reaches it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tool.h"

using kolvane_test::file_exists;
using kolvane_test::read_file;
using kolvane_test::run_kolvane;

namespace {

const std::string fatal_prefix = "FATAL: kolvane: ";

std::string cant_open(const std::string& name, const std::string& reason) {
    return fatal_prefix + "can't open output file \"" + name + "\": " + reason + "\n";
}
std::string cant_write(const std::string& name, const std::string& reason) {
    return fatal_prefix + "error while writing output file \"" + name + "\": " + reason + "\n";
}
std::string same_files(const std::string& a, const std::string& b) {
    return fatal_prefix + "output files \"" + a + "\" and \"" + b + "\" are the same file; give another name with -o\n";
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

// Runs the program in `cwd` with files limited to `limit` bytes (ulimit -f):
// the write that crosses it fails at that byte, as on a full disk, but in a
// regular file. SIGXFSZ keeps its default action, which would kill the
// program with a core dump if it did not see to it.
kolvane_test::ToolRun run_with_file_limit(const std::vector<std::string>& args, rlim_t limit,
                                          const std::string& cwd = "") {
    return kolvane_test::run_kolvane_with(args, [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit r{limit, limit};
        return setrlimit(RLIMIT_FSIZE, &r) == 0 && (cwd.empty() || chdir(cwd.c_str()) == 0);
    });
}

// What a test expects of a file after a run.
enum FileState { absent, old_content, new_content, the_input };

// Old files for a folder: each holds "old " and its name.
void write_old_files(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& n : names) kolvane_test::write_file(dir + "/" + n, "old " + n);
}

// Checks the folder holds exactly the expected files (no temporary file is
// left), old ones with their old bytes and new ones with `sizes`' length.
void expect_folder(const std::string& dir, const std::map<std::string, FileState>& want) {
    std::vector<std::string> names;
    for (const auto& [name, state] : want)
        if (state != absent) names.push_back(name);
    EXPECT_EQ(kolvane_test::folder_names(dir), names);
    for (const auto& [name, state] : want) {
        if (state == absent || state == the_input) continue;
        const std::string bytes = read_file(dir + "/" + name);
        if (state == old_content) {
            EXPECT_EQ(bytes, "old " + name) << name;
        } else {
            const size_t size = name.size() > 4 && name.substr(name.size() - 4) == ".nuf" ? 23042u : 192054u;
            EXPECT_EQ(bytes.size(), size) << name;
        }
    }
}

}  // namespace

// The main output in a folder that does not exist, or where a folder stands:
// found out before the conversion, so neither a "Writing" line nor the time
// line is printed, and no side file is written.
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
            EXPECT_EQ(r.err, cant_open(output, where[1] == 'm' ? "No such file or directory" : "Is a directory"));
            EXPECT_EQ(r.out.find("Writing"), std::string::npos);
            EXPECT_EQ(r.out.find("calc.time"), std::string::npos);
            EXPECT_EQ(kolvane_test::folder_names(dir), (std::vector<std::string>{"folder", "pic.bmp"}));
        }
    }
}

// A full disk: the open succeeds, the writes fail. /dev/full itself, and a
// name in the output folder that leads there, which stays a link.
TEST(OutputErrors, FullDiskIsAFatalWriteError) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    auto bmp = run_kolvane({kolvane_test::picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", "/dev/full"});
    EXPECT_EQ(bmp.status, 2);
    EXPECT_EQ(bmp.err, cant_write("/dev/full", "No space left on device"));

    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir);
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.nuf").c_str()), 0);
    auto nuf = run_kolvane({input, "-o", dir + "/full.nuf", "--shutup"});
    EXPECT_EQ(nuf.status, 2);
    EXPECT_EQ(nuf.err, cant_write(dir + "/full.nuf", "No space left on device"));
    EXPECT_EQ(kolvane_test::folder_names(dir), (std::vector<std::string>{"full.nuf", "pic.bmp"}));
    struct stat st{};
    EXPECT_TRUE(lstat((dir + "/full.nuf").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// Side files come after the C64 file: the error map, then the result. One
// that turns out full when its turn comes stops the run there, naming it,
// and keeps its old content; what came before is complete.
TEST(OutputErrors, SideFileThatCannotBeWritten) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    for (const char* blocked : {"pic_errormap.bmp", "pic_result.bmp"}) {
        SCOPED_TRACE(blocked);
        std::string dir = kolvane_test::make_temp_dir();
        std::string input = copy_small_picture(dir, "in.bmp");
        ASSERT_EQ(symlink("/dev/full", (dir + "/" + blocked).c_str()), 0);
        auto r = run_kolvane({input, "-o", dir + "/pic.nuf", "--shutup"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, cant_write(dir + "/" + blocked, "No space left on device"));
        EXPECT_EQ(read_file(dir + "/pic.nuf").size(), 23042u);
        const bool result_blocked = std::string(blocked) == "pic_result.bmp";
        EXPECT_EQ(file_exists(dir + "/pic_errormap.bmp"), true);
        if (result_blocked) {
            EXPECT_EQ(read_file(dir + "/pic_errormap.bmp").size(), 192054u);
        }
        EXPECT_EQ(kolvane_test::folder_names(dir).size(), result_blocked ? 4u : 3u);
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
    EXPECT_EQ(file.err, cant_open(locked, "Permission denied"));
    EXPECT_EQ(read_file(locked), "keep");

    // The folder belongs to root: "nobody" cannot create the .nuf there.
    auto folder = run_unprivileged({input, "--shutup"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, cant_open(dir + "/pic         .nuf", "Permission denied"));
    EXPECT_EQ(kolvane_test::folder_names(dir), (std::vector<std::string>{"locked.bmp", "pic.bmp"}));

    // A file "nobody" may write in that folder is written over in place, as
    // no temporary file can go there.
    chmod(locked.c_str(), 0666);
    auto in_place = run_unprivileged({input, "--otype", "bmp", "-o", locked, "--shutup"});
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(read_file(locked).size(), 192054u);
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
// input's: the input stays, and nothing at all is written.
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
    EXPECT_FALSE(file_exists(dir + "/x.nuf"));
    EXPECT_FALSE(file_exists(dir + "/x_errormap.bmp"));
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

// Every output name is derived and checked before anything is written: a
// side-file name that lands on another output (its base is cut to 12
// characters), on the input, or that cannot be written ends the run with
// status 2 and leaves the folder as it was. Runs in the folder, with
// relative names.
TEST(OutputErrors, NamesAreCheckedBeforeAnythingIsWritten) {
    const std::string long_base(245, 'n');  // + "_errormap.bmp" passes 255 bytes
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after the input name in.bmp
        std::vector<std::string> old;   // files there before the run
        std::string err;
        std::vector<std::string> folders = {};
    };
    const std::vector<Case> cases = {
        {"result name on the main output", {"-o", "abcdefghijkl_result.bmp"}, {},
         same_files("abcdefghijkl_result.bmp", "./abcdefghijkl_result.bmp")},
        {"error map name on the main output", {"-o", "abcdefghijkl_errormap.bmp"}, {"abcdefghijkl_errormap.bmp"},
         same_files("abcdefghijkl_errormap.bmp", "./abcdefghijkl_errormap.bmp")},
        {"flicker map name on the main output", {"--otype", "muifli", "-o", "abcdefghijkl_flickermap.bmp"}, {},
         same_files("abcdefghijkl_flickermap.bmp", "./abcdefghijkl_flickermap.bmp")},
        {"result through a link to the main output", {"-o", "pic.nuf"}, {"pic.nuf"},
         same_files("pic.nuf", "./pic_result.bmp")},
        {"the main output is the input", {"--otype", "bmp"}, {}, is_input("./in.bmp")},
        {"error map name too long", {"-o", long_base + ".nuf", "--no-truncate"}, {},
         cant_open("./" + long_base + "_errormap.bmp", "File name too long")},
        {"error map name is a folder", {"-o", "pic.nuf"}, {"pic.nuf", "pic_result.bmp"},
         cant_open("./pic_errormap.bmp", "Is a directory"), {"pic_errormap.bmp"}},
        {"result in a missing folder", {"-o", "gone/pic.nuf"}, {},
         cant_open("gone/pic.nuf", "No such file or directory")},
        {"result name ends in a folder loop", {"-o", "pic.nuf"}, {}, cant_open("./pic_result.bmp",
         "Too many levels of symbolic links")},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        std::string dir = kolvane_test::make_temp_dir();
        copy_small_picture(dir, "in.bmp");
        write_old_files(dir, t.old);
        for (const std::string& f : t.folders) mkdir((dir + "/" + f).c_str(), 0755);
        const std::string what = t.what;
        if (what.find("link to the main") != std::string::npos) {
            ASSERT_EQ(symlink("pic.nuf", (dir + "/pic_result.bmp").c_str()), 0);
        }
        if (what.find("loop") != std::string::npos) {
            ASSERT_EQ(symlink("pic_result.bmp", (dir + "/pic_result.bmp").c_str()), 0);
        }
        const std::vector<std::string> before = kolvane_test::folder_names(dir);
        std::map<std::string, std::string> old_bytes;
        for (const std::string& n : before) old_bytes[n] = read_file(dir + "/" + n);
        std::vector<std::string> args{"in.bmp", "--shutup"};
        args.insert(args.end(), t.args.begin(), t.args.end());
        auto r = run_kolvane(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, t.err);
        EXPECT_EQ(kolvane_test::folder_names(dir), before);
        for (const std::string& n : before) EXPECT_EQ(read_file(dir + "/" + n), old_bytes[n]) << n;
    }
}

// A write that fails at a chosen byte (the file-size limit) leaves every
// file whole: the .nuf (23042 bytes) fits under the limit and is new, the
// error map stops at the limit and keeps its old content, the result is
// never reached; no temporary file is left behind.
TEST(OutputErrors, WriteFailingAtAChosenByteLeavesEveryFileWhole) {
    const std::vector<std::string> outputs = {"pic.nuf", "pic_errormap.bmp", "pic_result.bmp"};
    for (rlim_t limit : {rlim_t{100000}, rlim_t{23041}}) {
        SCOPED_TRACE(limit);
        std::string dir = kolvane_test::make_temp_dir();
        copy_small_picture(dir, "in.bmp");
        write_old_files(dir, outputs);
        auto r = run_with_file_limit({"in.bmp", "-o", "pic.nuf", "--shutup"}, limit, dir);
        EXPECT_EQ(r.status, 2);
        const bool nuf_fits = limit >= 23042;
        EXPECT_EQ(r.err, cant_write(nuf_fits ? "./pic_errormap.bmp" : "pic.nuf", "File too large"));
        expect_folder(dir, {{"in.bmp", the_input},
                            {"pic.nuf", nuf_fits ? new_content : old_content},
                            {"pic_errormap.bmp", old_content},
                            {"pic_result.bmp", old_content}});
    }
}

// A run killed while it writes its first output (the .nuf, or the BMP
// output) by SIGTERM or SIGINT: the signal ends it as usual, the files keep
// their old content and the temporary file is gone.
TEST(OutputErrors, KilledWhileWritingLeavesTheOldFiles) {
    for (int signal : {SIGTERM, SIGINT}) {
        for (const char* type : {"nufli", "bmp"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(signal));
            std::string dir = kolvane_test::make_temp_dir();
            copy_small_picture(dir, "in.bmp");
            const std::vector<std::string> outputs = std::string(type) == "bmp"
                ? std::vector<std::string>{"pic.bmp"} : std::vector<std::string>{"pic.nuf", "pic_errormap.bmp", "pic_result.bmp"};
            write_old_files(dir, outputs);
            const std::string main_output = outputs[0];
            auto r = kolvane_test::run_kolvane_signalled_at_first_write(
                {"in.bmp", "--otype", type, "-o", main_output, "--shutup"}, dir, signal);
            if (r.status == 77) GTEST_SKIP() << r.err;
            EXPECT_EQ(r.status, 128 + signal) << r.err;
            std::map<std::string, FileState> want{{"in.bmp", the_input}};
            for (const std::string& n : outputs) want[n] = old_content;
            expect_folder(dir, want);
        }
    }
}

// Runs that write the same names at the same time leave one run's complete
// files, never a mix of two.
TEST(OutputErrors, ConcurrentRunsLeaveOneRunsCompleteFile) {
    const std::vector<std::string> pictures = {"orange_flower_101x77.bmp", "fig_bowl_160x100.bmp"};
    std::string dir = kolvane_test::make_temp_dir();
    std::vector<std::string> expected;
    for (const std::string& p : pictures) {
        auto r = run_kolvane({kolvane_test::picture_path(p), "--otype", "bmp", "-o", dir + "/alone.bmp", "--shutup"});
        ASSERT_EQ(r.status, 0) << r.err;
        expected.push_back(read_file(dir + "/alone.bmp"));
    }
    ASSERT_NE(expected[0], expected[1]);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> runs;
        std::vector<int> status(8, -1);
        for (size_t i = 0; i < status.size(); ++i)
            runs.emplace_back([&, i] {
                status[i] = run_kolvane({kolvane_test::picture_path(pictures[i % 2]), "--otype", "bmp", "-o",
                                         dir + "/same.bmp", "--shutup"}).status;
            });
        for (std::thread& t : runs) t.join();
        for (int s : status) EXPECT_EQ(s, 0);
        const std::string got = read_file(dir + "/same.bmp");
        EXPECT_TRUE(got == expected[0] || got == expected[1]) << "round " << round;
        EXPECT_EQ(kolvane_test::folder_names(dir), (std::vector<std::string>{"alone.bmp", "same.bmp"}));
    }
}

// Written through a symbolic link, the link stays and the file it leads to
// is replaced; the permissions of an old file carry over to the new one.
TEST(OutputErrors, LinksStayAndPermissionsCarryOver) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir, "in.bmp");
    mkdir((dir + "/real").c_str(), 0755);
    kolvane_test::write_file(dir + "/real/target.bmp", "old");
    chmod((dir + "/real/target.bmp").c_str(), 0640);
    ASSERT_EQ(symlink("real/target.bmp", (dir + "/link.bmp").c_str()), 0);
    auto r = run_kolvane({input, "--otype", "bmp", "-o", dir + "/link.bmp", "--shutup"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st{};
    ASSERT_EQ(lstat((dir + "/link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir + "/real/target.bmp").size(), 192054u);
    ASSERT_EQ(stat((dir + "/real/target.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(kolvane_test::folder_names(dir + "/real"), std::vector<std::string>{"target.bmp"});
}

// Devices and pipes are written where they are, with no temporary file:
// /dev/null, a FIFO (which stays one) and /dev/stdout when it is a pipe.
TEST(OutputErrors, DevicesAndPipesAreWrittenWhereTheyAre) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string input = copy_small_picture(dir, "in.bmp");
    auto null = run_kolvane({input, "--otype", "bmp", "-o", "/dev/null", "--shutup"});
    EXPECT_EQ(null.status, 0) << null.err;

    const std::string fifo = dir + "/out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string from_fifo;
    std::thread reader([&] { from_fifo = read_file(fifo); });
    auto to_fifo = run_kolvane({input, "--otype", "bmp", "-o", fifo, "--shutup"});
    reader.join();
    EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
    EXPECT_EQ(from_fifo.size(), 192054u);
    struct stat st{};
    EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

    // Standard output a pipe: a child of the program copies it to a file.
    const std::string copy = dir + "/copy.bmp";
    auto to_pipe = kolvane_test::run_kolvane_with({input, "--otype", "bmp", "-o", "/dev/stdout", "--shutup"}, [&] {
        int p[2];
        if (pipe(p) != 0) return false;
        if (fork() == 0) {
            close(p[1]);
            const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            char buffer[65536];
            for (ssize_t n; (n = read(p[0], buffer, sizeof buffer)) > 0;)
                if (write(out, buffer, static_cast<size_t>(n)) != n) break;
            close(out);
            _exit(0);
        }
        close(p[0]);
        return dup2(p[1], 1) == 1 && close(p[1]) == 0;
    });
    EXPECT_EQ(to_pipe.status, 0) << to_pipe.err;
    for (int wait = 0; wait < 500 && read_file(copy).size() < 192054u; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(copy), from_fifo);
    EXPECT_EQ(kolvane_test::folder_names(dir), (std::vector<std::string>{"copy.bmp", "in.bmp", "out.fifo"}));
}
