// JPEG pictures of at most 320 x 200 pixels, baseline or progressive, colour
// or grey, decoded to 8-bit R, G, B with the exact integer DCT so that the
// result does not depend on the machine.
//
// libjpeg reports errors through its error manager and must be left by
// longjmp. Here the manager keeps the message and prints nothing; its
// warnings (corrupt entropy data, a file that ends early) count as errors,
// because the decoder would otherwise fill the gaps with made-up pixels.
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>

// libjpeg's headers expect size_t and FILE to be declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "io/input_file.h"
#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

// More scans than any sensible progressive file has; each one makes the
// decoder pass over the whole picture again.
constexpr int jpeg_scan_limit = 500;

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is ours too
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

enum JpegOutcome { jpeg_decoded, jpeg_too_wide, jpeg_too_tall, jpeg_damaged };

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Level -1 is a warning, higher levels are trace messages.
void on_jpeg_message(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JFIF_MAJOR) return;  // a newer JFIF header revision: harmless
    on_jpeg_error(info);
}

void no_jpeg_output(j_common_ptr) {}

void watch_jpeg_scans(j_common_ptr info) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number > jpeg_scan_limit) {
        auto* errors = reinterpret_cast<JpegErrors*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", jpeg_scan_limit);
        std::longjmp(errors->escape, 1);
    }
}

// libjpeg's data source over the input: it hands the decoder the bytes as
// they are read, and ends like libjpeg's own sources, with a warning (here
// an error) and a made-up end marker, where the file ends.
struct JpegSource {
    jpeg_source_mgr manager;  // first, so libjpeg's pointer to it is ours too
    InputFile* in;
    size_t handed;  // bytes given to the decoder so far
};

void no_jpeg_source_step(j_decompress_ptr) {}

boolean fill_jpeg_source(j_decompress_ptr decoder) {
    auto* source = reinterpret_cast<JpegSource*>(decoder->src);
    InputFile& in = *source->in;
    const size_t have = fill_input(in, source->handed + 65536);
    if (have > source->handed) {
        source->manager.next_input_byte = in.bytes.data() + source->handed;
        source->manager.bytes_in_buffer = have - source->handed;
        source->handed = have;
        return TRUE;
    }
    if (input_cut_by_limit(in)) {
        auto* errors = reinterpret_cast<JpegErrors*>(decoder->err);
        beyond_limit_text(in, errors->message, sizeof errors->message);
        std::longjmp(errors->escape, 1);
    }
    WARNMS(decoder, JWRN_JPEG_EOF);
    static const JOCTET end_marker[2] = {0xFF, JPEG_EOI};
    source->manager.next_input_byte = end_marker;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void skip_jpeg_source(j_decompress_ptr decoder, long count) {
    jpeg_source_mgr& manager = *decoder->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        manager.bytes_in_buffer = 0;
        fill_jpeg_source(decoder);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

// Decodes into `rgb` (room for 320 x 200 x 3 bytes). Only plain data lives
// in this frame, because libjpeg leaves it by longjmp.
JpegOutcome run_jpeg_decoder(Converter& c, JpegSource& source, JpegErrors& errors, uint8_t* rgb) {
    jpeg_decompress_struct decoder;
    std::memset(&decoder, 0, sizeof decoder);
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    errors.manager.output_message = no_jpeg_output;
    errors.progress.progress_monitor = watch_jpeg_scans;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&decoder);
        return jpeg_damaged;
    }

    jpeg_create_decompress(&decoder);
    decoder.progress = &errors.progress;
    source.manager.init_source = no_jpeg_source_step;
    source.manager.fill_input_buffer = fill_jpeg_source;
    source.manager.skip_input_data = skip_jpeg_source;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = no_jpeg_source_step;
    decoder.src = &source.manager;
    jpeg_read_header(&decoder, TRUE);

    const JDIMENSION width = decoder.image_width;  // at most 65535
    const JDIMENSION height = decoder.image_height;
    c.pictures.input_width = static_cast<int32_t>(width);
    c.pictures.input_height = static_cast<int32_t>(height);
    c.pictures.input_bytes_per_pixel = 3;
    report_picture_information(c, "JPEG", width, height, 3);
    JpegOutcome outcome = jpeg_decoded;
    if (width > picture_width)
        outcome = jpeg_too_wide;
    else if (height > picture_height)
        outcome = jpeg_too_tall;
    if (outcome != jpeg_decoded) {
        jpeg_destroy_decompress(&decoder);
        return outcome;
    }

    decoder.out_color_space = JCS_RGB;  // grey pictures too
    decoder.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&decoder);
    if (decoder.output_width != width || decoder.output_height != height || decoder.output_components != 3)
        ERREXIT(&decoder, JERR_CONVERSION_NOTIMPL);
    while (decoder.output_scanline < height) {
        JSAMPROW row = rgb + static_cast<size_t>(decoder.output_scanline) * width * 3;
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1) ERREXIT(&decoder, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&decoder);  // the rest of the file up to EOI
    jpeg_destroy_decompress(&decoder);
    return jpeg_decoded;
}

std::string decode_jpeg_input(Converter& c, InputFile& in) {
    const std::string& name = in.name;
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    JpegSource source;
    std::memset(&source, 0, sizeof source);
    source.in = &in;
    std::vector<uint8_t> rgb(picture_bytes);
    switch (run_jpeg_decoder(c, source, errors, rgb.data())) {
        case jpeg_decoded: break;
        case jpeg_too_wide: return "width > 320 pixels\n";
        case jpeg_too_tall: return "height > 200 pixels\n";
        case jpeg_damaged: return "can't read JPEG file \"" + name + "\": " + errors.message + "\n";
    }
    place_rgb_picture(c, rgb.data(), c.pictures.input_width, c.pictures.input_height);
    return "";
}

}  // namespace

std::string decode_jpeg(Converter& c, const std::string& name, const uint8_t* data, size_t size) {
    InputFile in;
    input_from_memory(in, name, data, size);
    return decode_jpeg_input(c, in);
}

void read_jpeg_input(Converter& c, InputFile& in) {
    const std::string failure = decode_jpeg_input(c, in);
    if (!failure.empty()) fatal("%s", failure.c_str());
}

}  // namespace kolvane
