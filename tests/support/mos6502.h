// Test support: a plain 6502 interpreter (documented opcodes and SAX abs,
// no decimal mode, no bus timing) over 64 KB of RAM, enough to run the
// displayer's start-up and code generator and to watch what it writes. It
// counts the cycles of the instructions it runs (page crossings and taken
// branches included), which a C64 without raster interrupts or sprites
// would take.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvane_test {

struct Mos6502 {
    std::array<uint8_t, 65536> memory{};
    uint8_t a = 0, x = 0, y = 0, s = 0xff, p = 0x24;
    uint16_t pc = 0;
    long cycles = 0;
    // Every address written, in order.
    std::vector<uint16_t> writes;
    // Empty while the code runs; what went wrong otherwise (an unknown
    // opcode, BRK).
    std::string problem;
};

// Runs one instruction; false once a problem has been found.
bool step(Mos6502& cpu);

// Runs until the program reaches a JMP to itself (the idle loop of a
// program driven by interrupts), a problem, or max_steps instructions.
// True if the idle loop was reached.
bool run_to_idle_loop(Mos6502& cpu, long max_steps);

// Enters an interrupt routine the way the KERNAL does: the CPU pushes PC
// and P, $FF48 pushes A, X and Y, sets I and jumps through ($0314).
void kernal_interrupt(Mos6502& cpu);

// Runs until the program counter is `address`; true if it got there.
bool run_to(Mos6502& cpu, uint16_t address, long max_steps);

}  // namespace kolvane_test
