// Writes small seed files for the fuzz targets: BMP files of the shapes the
// reader must handle (padding, top-down, larger headers, colour tables,
// short pixel data) and generated IFLI (Gunpaint, Funpaint unpacked and
// packed) and DRL pictures. Usage: make_seeds <folder>; it writes
// <folder>/bmp, <folder>/ifli and <folder>/drl.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t seed = 12345;
uint8_t next_random() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
}

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void save(const std::string& name, const Bytes& b) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// A 24-bit BMP with the given header size and gap before the pixel data;
// `keep` cuts the file to that many bytes when it is not 0.
Bytes bmp(int32_t width, int32_t height, uint32_t info_size, uint32_t gap, size_t keep = 0) {
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    const uint32_t offset = 14 + info_size + gap;
    Bytes b(offset + row * rows);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, offset);
    put32(b, 14, info_size);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 24);
    for (size_t i = offset; i < b.size(); ++i) b[i] = next_random();
    if (keep != 0 && keep < b.size()) b.resize(keep);
    return b;
}

Bytes random_bytes(size_t n) {
    Bytes b(n);
    for (uint8_t& v : b) v = next_random();
    return b;
}

Bytes gunpaint() {
    Bytes b = random_bytes(2 + 16384 + 1024 + 16384);
    b[0] = 0x00;
    b[1] = 0x40;
    std::memcpy(b.data() + 1002, "GUNPAINT (JZ) ", 14);
    return b;
}

Bytes funpaint_header(uint8_t packed, uint8_t escape) {
    Bytes b(18, 0);
    const char* text = "\xF0\x3F" "FUNPAINT (MT) ";
    std::memcpy(b.data(), text, 16);
    b[16] = packed;
    b[17] = escape;
    return b;
}

Bytes funpaint_unpacked() {
    Bytes b = funpaint_header(0, 0);
    Bytes image = random_bytes(33792);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// Runs of one value mixed with literal bytes, a count-0 run and a run of
// count 1 that stands for the escape byte itself; the last run overshoots.
Bytes funpaint_packed() {
    const uint8_t escape = 0xFE;
    Bytes b = funpaint_header(1, escape);
    size_t produced = 0;
    int step = 0;
    while (produced < 33792) {
        switch (step++ % 4) {
            case 0: {
                uint8_t count = static_cast<uint8_t>(100 + next_random() % 156);
                b.insert(b.end(), {escape, count, next_random()});
                produced += count;
                break;
            }
            case 1:
                for (int i = 0; i < 5; ++i) {
                    uint8_t v = next_random();
                    if (v == escape) v = 0;
                    b.push_back(v);
                }
                produced += 5;
                break;
            case 2: b.insert(b.end(), {escape, 0, 0x55}); break;
            case 3:
                b.insert(b.end(), {escape, 1, escape});
                produced += 1;
                break;
        }
    }
    return b;
}

Bytes drl(size_t length) {
    Bytes b = random_bytes(length);
    b[0] = 0x00;
    b[1] = 0x58;
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    for (const char* sub : {"", "/bmp", "/ifli", "/drl"}) mkdir((dir + sub).c_str(), 0755);

    save(dir + "/bmp/1x1.bmp", bmp(1, 1, 40, 0));
    save(dir + "/bmp/101x3_padded.bmp", bmp(101, 3, 40, 0));
    save(dir + "/bmp/4x2_top_down.bmp", bmp(4, -2, 40, 0));
    save(dir + "/bmp/8x2_v5_header.bmp", bmp(8, 2, 124, 0));
    save(dir + "/bmp/2x2_colour_table.bmp", bmp(2, 2, 40, 1024));
    save(dir + "/bmp/0x0.bmp", bmp(0, 0, 40, 0));
    save(dir + "/bmp/5x3_cut.bmp", bmp(5, 3, 40, 0, 54 + 20));
    save(dir + "/bmp/320x1.bmp", bmp(320, 1, 40, 0));

    save(dir + "/ifli/gunpaint.gun", gunpaint());
    save(dir + "/ifli/funpaint_unpacked.fun", funpaint_unpacked());
    save(dir + "/ifli/funpaint_packed.fun", funpaint_packed());
    Bytes cut = funpaint_packed();
    cut.resize(cut.size() / 2);
    save(dir + "/ifli/funpaint_packed_cut.fun", cut);

    save(dir + "/drl/full.drl", drl(32770));
    save(dir + "/drl/used_part.drl", drl(18242));
    save(dir + "/drl/short.drl", drl(3000));
    return 0;
}
