// KOLVANE_THREADS: a positive whole number, clamped to the usable cores;
// anything else is ignored with a warning, and the output never depends on
// it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/thread_setting.h"
#include "support/run_tool.h"

TEST(ThreadSetting, PositiveNumbersAreClampedToTheUsableCores) {
    struct Case {
        const char* value;
        int usable;
        int threads;
        bool warned;
    };
    for (const Case& t : {Case{"1", 8, 1, false}, Case{"3", 8, 3, false}, Case{"8", 8, 8, false},
                          Case{"9", 8, 8, false}, Case{"0004", 8, 4, false}, Case{"2147483647", 15, 15, false},
                          Case{"99999999999999999999999", 4, 4, false}, Case{"", 8, 0, false},
                          Case{"0", 8, 0, true}, Case{"-2", 8, 0, true}, Case{"+2", 8, 0, true},
                          Case{" 2", 8, 0, true}, Case{"4x", 8, 0, true}, Case{"many", 8, 0, true}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(kolvane::thread_setting(t.value, t.usable), t.threads) << '"' << t.value << '"';
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, t.warned ? "ERROR: kolvane: KOLVANE_THREADS=\"" + std::string(t.value) +
                                      "\" is not a positive number; the default number of threads is used\n"
                                : "")
            << '"' << t.value << '"';
    }
}

// Through the program: a huge count runs (it once asked for a table of
// 32 GB), a bad one warns; both give the output of one thread.
TEST(ThreadSetting, TheProgramRunsWithAnyValue) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string input = kolvane_test::picture_path("orange_flower_101x77.bmp");
    auto run_with = [&](const char* value, const std::string& out) {
        setenv("KOLVANE_THREADS", value, 1);
        auto r = kolvane_test::run_kolvane({input, "-o", dir + "/" + out, "--shutup"});
        unsetenv("KOLVANE_THREADS");
        return r;
    };
    auto one = run_with("1", "one.nuf");
    ASSERT_EQ(one.status, 0) << one.err;
    auto huge = run_with("2147483647", "huge.nuf");
    EXPECT_EQ(huge.status, 0) << huge.err;
    EXPECT_EQ(huge.err, "");
    auto bad = run_with("lots", "bad.nuf");
    EXPECT_EQ(bad.status, 0);
    EXPECT_EQ(bad.err, "ERROR: kolvane: KOLVANE_THREADS=\"lots\" is not a positive number; the default number of threads is used\n");
    EXPECT_EQ(kolvane_test::read_file(dir + "/huge.nuf"), kolvane_test::read_file(dir + "/one.nuf"));
    EXPECT_EQ(kolvane_test::read_file(dir + "/bad.nuf"), kolvane_test::read_file(dir + "/one.nuf"));
}
