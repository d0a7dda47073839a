// Fuzz target of the IFLI and DRL importer; KOLVANE_FUZZ_INPUT_TYPE picks
// the input type (ifli or drl), one fuzz target each.
#include "fuzz_support.h"
#include "io/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolvane_fuzz;
    // The last byte also chooses the import mode and the palette, so that
    // both renderings run.
    const uint8_t last = size != 0 ? data[size - 1] : 0;
    RunResult r = run_reader(kolvane::import_c64_picture, kolvane::KOLVANE_FUZZ_INPUT_TYPE, data, size,
                             last & 1 ? kolvane::blended : kolvane::rastered,
                             last & 2 ? &kolvane::deekay : &kolvane::pepto);
    if (r.refused) {
        if (r.message.empty() || r.message.back() != '\n') invariant_failed("fatal message without a newline");
        return 0;
    }
    const kolvane::Converter& c = last_converter();
    if (size == 0) invariant_failed("an empty file was accepted");
    if (c.pictures.input_width != 320 || c.pictures.input_height != 200) invariant_failed("imported picture is not 320 x 200");
    if (c.settings.prepare_colours != 0) invariant_failed("preparation left on for an imported picture");
    return 0;
}
