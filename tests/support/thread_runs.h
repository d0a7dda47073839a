// Whole NUFLI conversions run with a given number of worker threads, for
// the tests that prove the output does not depend on it.
#pragma once

#include <string>
#include <vector>

namespace kolvane_test {

struct ConversionOutputs {
    std::string nuf, result, errormap, out, err;
    std::string flickermap;  // MUIFLI only
};

// Converts input to a fresh folder's pic.nuf (pic.mui with --otype muifli,
// whose file then stands in nuf) with the options, under
// KOLVANE_THREADS=threads. Standard output comes without the calc.time line
// and without the folder's name.
ConversionOutputs convert_with_threads(const std::string& input, const std::vector<std::string>& options,
                                       const char* threads);

}  // namespace kolvane_test
