// Unpack time of self-starting picture programs (.prg): loads each file at
// $0801 in the tests' 6502 interpreter, starts it where RUN's SYS goes and
// counts the cycles until it jumps to the displayer at $3000. Prints
// "<file> <cycles>" per file; exit status 1 if one does not get there.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/mos6502.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kolvane_test::Mos6502 cpu;
        cpu.memory[0x01] = 0x37;
        if (file.size() < 2 || (file[0] | file[1] << 8) != 0x0801 || file.size() - 2 > 0xd000 - 0x0801) {
            std::fprintf(stderr, "%s: no picture program\n", argv[i]);
            status = 1;
            continue;
        }
        for (size_t k = 2; k < file.size(); ++k) cpu.memory[0x0801 + k - 2] = file[k];
        cpu.pc = 0x080d;  // "10 SYS2061"
        cpu.s = 0xf6;
        if (!kolvane_test::run_to(cpu, 0x3000, 100'000'000)) {
            std::fprintf(stderr, "%s: the displayer was not reached\n", argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s %ld\n", argv[i], cpu.cycles);
    }
    return status;
}
