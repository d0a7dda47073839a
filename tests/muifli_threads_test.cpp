// Whole MUIFLI conversions give the same bytes whatever the number of
// worker threads.
#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/thread_runs.h"

using namespace kolvane_test;

namespace {

// Each case converts one photo with a single worker thread as the reference, then with 2 and 15
// threads, and every output must match the reference. The case's own options are added after the
// output type, so the photos run the searches under different settings.
struct ThreadCase {
    const char* picture;
    std::vector<std::string> options;
};

class SlowMuifliThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(SlowMuifliThreads, OutputIsTheSameForEveryThreadCount) {
    std::vector<std::string> options{"--otype", "muifli"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    const std::string input = picture_path(GetParam().picture);
    const ConversionOutputs one = convert_with_threads(input, options, "1");
    // Equal empty outputs would pass the comparisons below, so the size of the reference is
    // checked first, and ASSERT ends the test if it is wrong.
    ASSERT_EQ(one.nuf.size(), 44034u);
    for (const char* threads : {"2", "15"}) {
        const ConversionOutputs many = convert_with_threads(input, options, threads);
        EXPECT_EQ(many.nuf, one.nuf) << threads << " threads";
        EXPECT_EQ(many.result, one.result) << threads << " threads";
        EXPECT_EQ(many.flickermap, one.flickermap) << threads << " threads";
        EXPECT_EQ(many.errormap, one.errormap) << threads << " threads";
        EXPECT_EQ(many.out, one.out) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, SlowMuifliThreads,
                         ::testing::Values(ThreadCase{"cat_320x200.bmp", {}},
                                           ThreadCase{"astronaut_320x200.bmp", {"-b", "-d"}},
                                           ThreadCase{"mountain_meadow_320x200.bmp", {"--anything-goes"}},
                                           ThreadCase{"coffee_320x200.bmp", {"-b", "--2paper", "--2sprite"}}));

}  // namespace
