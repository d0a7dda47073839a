// Recognition of IFLI and DRL files and their decoding into image memory.
#include <cstring>

#include "io/c64_import.h"

namespace kolvane {

namespace {

// Gunpaint hides its magic in the first screen, in bytes 1000..1013 that
// the VIC-II never displays.
constexpr size_t gunpaint_magic_offset = 1002;
constexpr char gunpaint_magic[] = "GUNPAINT (JZ) ";
constexpr size_t gunpaint_magic_length = sizeof gunpaint_magic - 1;

// Funpaint's magic starts with its load address $3FF0.
constexpr uint8_t funpaint_magic[] = {0xF0, 0x3F, 'F', 'U', 'N', 'P', 'A', 'I', 'N', 'T', ' ', '(', 'M', 'T'};
constexpr size_t funpaint_flag = 16;
constexpr size_t funpaint_escape = 17;

bool has_bytes(const uint8_t* file, size_t length, size_t offset, const void* bytes, size_t count) {
    return length >= offset + count && std::memcmp(file + offset, bytes, count) == 0;
}

DecodeResult result(DecodeStatus status, C64Format format, size_t have, size_t need) {
    return DecodeResult{status, format, have, need};
}

DecodeResult decode_gunpaint(const uint8_t* file, size_t length, C64Image& image) {
    if (length < gunpaint_file_size) return result(decode_too_short, gunpaint_ifli, length, gunpaint_file_size);
    if (length > gunpaint_largest_file) return result(decode_too_long, gunpaint_ifli, length, gunpaint_largest_file);
    // First frame, then 1000 of the 1024 bytes of the colour block, then
    // the second frame, each after the 2-byte load address.
    std::memcpy(image.memory, file + 2, 16384);
    std::memcpy(image.memory + ifli_colour_ram, file + 16386, 1000);
    std::memcpy(image.memory + ifli_frame_offset, file + 17410, 16384);
    return result(decode_ok, gunpaint_ifli, length, gunpaint_file_size);
}

DecodeResult decode_funpaint(const uint8_t* file, size_t length, C64Image& image) {
    if (length < funpaint_header_size)
        return result(decode_too_short, funpaint_ifli, length, funpaint_header_size);
    const C64Format format = file[funpaint_flag] == 0 ? funpaint_ifli : funpaint_packed_ifli;
    if (length > funpaint_largest_file) return result(decode_too_long, format, length, funpaint_largest_file);
    if (format == funpaint_ifli) {
        if (length < funpaint_file_size) return result(decode_too_short, funpaint_ifli, length, funpaint_file_size);
        std::memcpy(image.memory, file + funpaint_header_size, ifli_image_size);
        return result(decode_ok, funpaint_ifli, length, funpaint_file_size);
    }
    const size_t produced = unpack_funpaint(file + funpaint_header_size, length - funpaint_header_size,
                                            file[funpaint_escape], image.memory, ifli_image_size);
    const DecodeStatus status = produced < ifli_image_size ? decode_stream_ends : decode_ok;
    return result(status, funpaint_packed_ifli, produced, ifli_image_size);
}

DecodeResult decode_drl(const uint8_t* file, size_t length, C64Image& image) {
    if (length < drl_file_size) return result(decode_too_short, drl_picture, length, drl_file_size);
    const size_t load_address = static_cast<size_t>(file[0] | file[1] << 8);
    if (load_address != drl_load_address) return result(decode_wrong_address, drl_picture, load_address, drl_load_address);
    if (length > drl_largest_file) return result(decode_too_long, drl_picture, length, drl_largest_file);
    // The image memory past the used part is taken as far as the file goes.
    const size_t taken = length - 2 < drl_image_size ? length - 2 : drl_image_size;
    std::memcpy(image.memory, file + 2, taken);
    return result(decode_ok, drl_picture, length, drl_file_size);
}

}  // namespace

size_t unpack_funpaint(const uint8_t* stream, size_t length, uint8_t escape, uint8_t* out, size_t out_size) {
    std::memset(out, 0, out_size);
    size_t in = 0, produced = 0;
    while (produced < out_size && in < length) {
        const uint8_t byte = stream[in];
        if (byte != escape) {
            out[produced++] = byte;
            ++in;
            continue;
        }
        if (length - in < 3) break;  // a run cut off by the end of the data
        const size_t count = stream[in + 1];
        const uint8_t value = stream[in + 2];
        in += 3;
        // A last run may go past the end; the surplus is dropped.
        for (size_t n = 0; n < count && produced < out_size; ++n) out[produced++] = value;
    }
    return produced;
}

DecodeResult decode_c64_picture(int32_t type, const uint8_t* file, size_t length, C64Image& image) {
    std::memset(image.memory, 0, sizeof image.memory);
    DecodeResult r;
    if (type == drl) {
        r = decode_drl(file, length, image);
    } else if (has_bytes(file, length, gunpaint_magic_offset, gunpaint_magic, gunpaint_magic_length)) {
        // Gunpaint is tested first: its magic decides whatever the first bytes are.
        r = decode_gunpaint(file, length, image);
    } else if (has_bytes(file, length, 0, funpaint_magic, sizeof funpaint_magic)) {
        r = decode_funpaint(file, length, image);
    } else {
        r = result(decode_unknown_format, gunpaint_ifli, length, 0);
    }
    image.format = r.format;
    return r;
}

}  // namespace kolvane
