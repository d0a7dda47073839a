// Fuzz target of the PNG and JPEG readers, over a buffer in memory;
// KOLVANE_FUZZ_DECODER picks the reader (decode_png or decode_jpeg).
#include "fuzz_support.h"
#include "io/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolvane_fuzz;
    kolvane::Converter& c = fresh_converter(kolvane::input_bmp);
    std::string failure;
    try {
        failure = kolvane::KOLVANE_FUZZ_DECODER(c, "fuzz", data, size);
    } catch (const Refused&) {
        invariant_failed("the decoder called fatal() instead of returning its failure");
    }
    if (!failure.empty()) {
        if (failure.back() != '\n') invariant_failed("failure message without a newline");
        return 0;
    }
    if (c.pictures.input_width < 1 || c.pictures.input_height < 1) invariant_failed("an empty picture was accepted");
    check_placed_picture(c, c.pictures.input_width, c.pictures.input_height);
    return 0;
}
