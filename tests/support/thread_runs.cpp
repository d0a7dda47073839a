/*
 * Runs one conversion under a chosen thread count and returns its files and text, cutting from
 * standard output what varies between equal runs so that results can be compared.
 */
#include "support/thread_runs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/run_tool.h"

namespace kolvane_test {

ConversionOutputs convert_with_threads(const std::string& input, const std::vector<std::string>& options,
                                       const char* threads) {
    // The variable is process-wide and is removed after the run, not restored, so calls must not
    // overlap.
    setenv("KOLVANE_THREADS", threads, 1);
    const std::string dir = make_temp_dir();
    bool mui = false;
    for (const std::string& o : options) mui = mui || o == "muifli";
    const std::string output = dir + (mui ? "/pic.mui" : "/pic.nuf");
    std::vector<std::string> args = {input, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    ToolRun r = run_kolvane(args);
    unsetenv("KOLVANE_THREADS");
    // ASSERT_EQ needs a void function; here a failed run is recorded and the reading goes on.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out;
    for (size_t start = 0; start < r.out.size();) {
        size_t end = r.out.find('\n', start);
        // The newline stays with its line: "a\nb" splits into "a\n" and "b".
        end = end == std::string::npos ? r.out.size() : end + 1;
        std::string line = r.out.substr(start, end - start);
        if (line.rfind("calc.time", 0) != 0) out += line;
        start = end;
    }
    for (size_t at; (at = out.find(dir)) != std::string::npos;) out.erase(at, dir.size());
    return {read_file(output), read_file(dir + "/pic_result.bmp"), read_file(dir + "/pic_errormap.bmp"), out, r.err,
            mui ? read_file(dir + "/pic_flickermap.bmp") : std::string()};
}

}  // namespace kolvane_test
