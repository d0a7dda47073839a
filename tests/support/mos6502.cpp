/*
 * Interprets 6502 code held in a Mos6502, which carries all the state between calls. step fetches
 * an opcode, charges its base cycles, tries the opcodes that need their own case, then the
 * branches, and decodes the rest from their bit fields. Memory is reached through read and write,
 * and write also logs the address. The two run functions repeat step until their goal, a problem
 * or the step limit; kernal_interrupt only prepares stack and program counter, so a run function
 * must follow it.
 */
#include "support/mos6502.h"

#include <cstdio>

namespace kolvane_test {

namespace {

// Cycles of each documented opcode (and SAX abs), before page crossings
// and branches.
constexpr uint8_t base_cycles[256] = {
    7, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 0, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
    6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
    6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 3, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
    6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
    0, 6, 0, 0, 3, 3, 3, 0, 2, 0, 2, 0, 4, 4, 4, 4,
    2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0,
    2, 6, 2, 0, 3, 3, 3, 0, 2, 2, 2, 0, 4, 4, 4, 0,
    2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0,
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
};

// Compares the high bytes: $20ff and $2100 differ, $2100 and $21ff do not.
bool crosses_page(int base, int address) { return ((base ^ address) & 0xff00) != 0; }

uint8_t read(const Mos6502& c, int address) { return c.memory[static_cast<uint16_t>(address)]; }

// Stack pushes come through here too, so they appear in the log of writes. The cast wraps
// addresses at 64 KB.
void write(Mos6502& c, int address, uint8_t value) {
    c.memory[static_cast<uint16_t>(address)] = value;
    c.writes.push_back(static_cast<uint16_t>(address));
}

int word(const Mos6502& c, int address) { return read(c, address) | read(c, address + 1) << 8; }

// s is 8 bits wide, so the stack wraps inside $0100..$01ff. A push stores first and then lowers s;
// pull must raise s before it reads.
void push(Mos6502& c, uint8_t v) { write(c, 0x100 + c.s--, v); }
uint8_t pull(Mos6502& c) { return read(c, 0x100 + ++c.s); }

// Takes an int so that callers can pass results out of byte range: 0 - 1 becomes $ff and sets N.
// The other flags stay as they were.
uint8_t flags_nz(Mos6502& c, int v) {
    const uint8_t r = static_cast<uint8_t>(v);
    c.p = static_cast<uint8_t>((c.p & 0x7d) | (r & 0x80) | (r == 0 ? 0x02 : 0));
    return r;
}

// Carry means "no borrow": $10 against $20 clears C and leaves $f0, which sets N. V is untouched.
void compare(Mos6502& c, uint8_t reg, uint8_t v) {
    c.p = static_cast<uint8_t>((c.p & ~1) | (reg >= v ? 1 : 0));
    flags_nz(c, reg - v);
}

void add(Mos6502& c, uint8_t v) {
    const int t = c.a + v + (c.p & 1);
    // Overflow needs operands of equal sign and a result of the other: $50 + $50 = $a0 sets V.
    const bool overflow = (~(c.a ^ v) & (c.a ^ t) & 0x80) != 0;
    c.p = static_cast<uint8_t>((c.p & ~0x41) | (t > 255 ? 1 : 0) | (overflow ? 0x40 : 0));
    c.a = flags_nz(c, t);
}

// ASL, ROL, LSR, ROR by the opcode's aaa bits.
uint8_t shift(Mos6502& c, int kind, uint8_t v) {
    // The old carry is saved first, because the shifted-out bit replaces it in P before the
    // rotates use it.
    const int carry = c.p & 1;
    int r;
    if (kind < 2) {
        c.p = static_cast<uint8_t>((c.p & ~1) | (v >> 7));
        r = (v << 1) | (kind == 1 ? carry : 0);
    } else {
        c.p = static_cast<uint8_t>((c.p & ~1) | (v & 1));
        r = (v >> 1) | (kind == 3 ? carry << 7 : 0);
    }
    return flags_nz(c, r);
}

}  // namespace

bool step(Mos6502& c) {
    if (!c.problem.empty()) return false;
    const int at = c.pc;
    const uint8_t op = read(c, c.pc++);
    c.cycles += base_cycles[op];
    auto fetch = [&] { return read(c, c.pc++); };
    auto fetch_word = [&] {
        const int w = word(c, c.pc);
        c.pc = static_cast<uint16_t>(c.pc + 2);
        return w;
    };
    // Returns false so that a case can end with it. The message gives the opcode's own address, as
    // pc has already moved on.
    auto fail = [&](const char* what) {
        char text[64];
        std::snprintf(text, sizeof text, "%s $%02x at $%04x", what, op, at);
        c.problem = text;
        return false;
    };

    // These cases must come before the bit-field decoding, which would refuse many of them: $8a,
    // for example, would land in group 2 with bbb 2.
    switch (op) {
    case 0x00: return fail("BRK");
    case 0x20: {
        const int target = fetch_word();
        // JSR pushes the address of its own last byte: at $1000 it pushes $1002, and RTS adds 1 to
        // go on at $1003.
        const int back = c.pc - 1;
        push(c, static_cast<uint8_t>(back >> 8));
        push(c, static_cast<uint8_t>(back));
        c.pc = static_cast<uint16_t>(target);
        return true;
    }
    case 0x60: {
        const int lo = pull(c);
        c.pc = static_cast<uint16_t>((lo | pull(c) << 8) + 1);
        return true;
    }
    case 0x40: {
        c.p = pull(c);
        // The low byte is pulled in a statement of its own, since two pulls in one expression
        // would have no fixed order. Unlike RTS, nothing is added.
        const int lo = pull(c);
        c.pc = static_cast<uint16_t>(lo | pull(c) << 8);
        return true;
    }
    case 0x4c: c.pc = static_cast<uint16_t>(fetch_word()); return true;
    case 0x6c: c.pc = static_cast<uint16_t>(word(c, fetch_word())); return true;
    case 0x78: c.p |= 0x04; return true;
    case 0x58: c.p &= ~0x04; return true;
    case 0x18: c.p &= ~0x01; return true;
    case 0x38: c.p |= 0x01; return true;
    case 0xd8: c.p &= ~0x08; return true;
    case 0xb8: c.p &= ~0x40; return true;
    case 0xea: return true;
    case 0x8f: write(c, fetch_word(), c.a & c.x); return true;  // SAX abs (undocumented)
    case 0xaa: c.x = flags_nz(c, c.a); return true;
    case 0x8a: c.a = flags_nz(c, c.x); return true;
    case 0xa8: c.y = flags_nz(c, c.a); return true;
    case 0x98: c.a = flags_nz(c, c.y); return true;
    case 0xba: c.x = flags_nz(c, c.s); return true;
    case 0x9a: c.s = c.x; return true;
    case 0xe8: c.x = flags_nz(c, c.x + 1); return true;
    case 0xca: c.x = flags_nz(c, c.x - 1); return true;
    case 0xc8: c.y = flags_nz(c, c.y + 1); return true;
    case 0x88: c.y = flags_nz(c, c.y - 1); return true;
    case 0x48: push(c, c.a); return true;
    case 0x68: c.a = flags_nz(c, pull(c)); return true;
    case 0x08: push(c, c.p | 0x30); return true;
    case 0x28: c.p = pull(c); return true;
    case 0x0a: case 0x2a: case 0x4a: case 0x6a: c.a = shift(c, op >> 5, c.a); return true;
    default: break;
    }
    // The top two bits pick the flag and bit 5 the state it must have. $d0 picks Z and wants it
    // clear, so it branches on "not equal".
    if ((op & 0x1f) == 0x10) {  // branches
        static const uint8_t flag[4] = {0x80, 0x40, 0x01, 0x02};
        const bool set = (c.p & flag[op >> 6]) != 0;
        // The offset is fetched even when the branch is not taken, so that pc passes it; it counts
        // from the next instruction.
        const int offset = static_cast<int8_t>(fetch());
        if (set == (((op >> 5) & 1) != 0)) {
            const int target = static_cast<uint16_t>(c.pc + offset);
            c.cycles += crosses_page(c.pc, target) ? 2 : 1;
            c.pc = static_cast<uint16_t>(target);
        }
        return true;
    }

    // Opcodes are laid out as aaabbbcc: $bd is 101 111 01, a load of A (aaa 5) from an absolute
    // address plus X (bbb 7).
    const int group = op & 3, aaa = op >> 5, bbb = (op >> 2) & 7;
    int address = -1, base = -1;
    if (group == 1) {
        switch (bbb) {
        // The pointer stays in page zero: one at $ff takes its high byte from $00.
        case 0: { const int z = (fetch() + c.x) & 0xff; address = read(c, z) | read(c, (z + 1) & 0xff) << 8; break; }
        case 1: address = fetch(); break;
        case 2: address = c.pc++; break;
        case 3: address = fetch_word(); break;
        case 4: { const int z = fetch(); base = read(c, z) | read(c, (z + 1) & 0xff) << 8; address = (base + c.y) & 0xffff; break; }
        case 5: address = (fetch() + c.x) & 0xff; break;
        case 6: base = fetch_word(); address = (base + c.y) & 0xffff; break;
        case 7: base = fetch_word(); address = (base + c.x) & 0xffff; break;
        }
        // Reads through an index take a cycle more across a page.
        if (aaa != 4 && base >= 0 && crosses_page(base, address)) ++c.cycles;
        // Indexed stores have no page-crossing cycle added, since the table already charges them
        // the longer time: $9d takes 5, the load $bd 4.
        if (aaa == 4) {
            if (bbb == 2) return fail("unknown opcode");
            write(c, address, c.a);
            return true;
        }
        const uint8_t v = read(c, address);
        switch (aaa) {
        case 0: c.a = flags_nz(c, c.a | v); break;
        case 1: c.a = flags_nz(c, c.a & v); break;
        case 2: c.a = flags_nz(c, c.a ^ v); break;
        case 3: add(c, v); break;
        case 5: c.a = flags_nz(c, v); break;
        case 6: compare(c, c.a, v); break;
        // Subtraction adds the complement: 5 - 3 with carry set is 5 + 252 + 1 = 258, which leaves
        // 2 and sets carry again.
        case 7: add(c, static_cast<uint8_t>(v ^ 0xff)); break;
        }
        return true;
    }
    if (group == 3) return fail("unknown opcode");

    // groups 0 and 2: LDX/LDY/STX/STY/CPX/CPY/BIT, shifts, INC/DEC
    const bool index_y = group == 2 && (aaa == 4 || aaa == 5);
    switch (bbb) {
    case 0:
        // Immediate operands exist here only for LDY, CPY, CPX and LDX.
        if (aaa < 5 || (group == 2 && aaa != 5)) return fail("unknown opcode");
        address = c.pc++;
        break;
    case 1: address = fetch(); break;
    case 3: address = fetch_word(); break;
    case 5: address = (fetch() + (index_y ? c.y : c.x)) & 0xff; break;
    case 7:
        base = fetch_word();
        address = (base + (index_y ? c.y : c.x)) & 0xffff;
        // LDX abs,Y and LDY abs,X read; the others write back.
        if (aaa == 5 && crosses_page(base, address)) ++c.cycles;
        break;
    default: return fail("unknown opcode");
    }
    if (group == 2) {
        switch (aaa) {
        case 4: write(c, address, c.x); return true;
        case 5: c.x = flags_nz(c, read(c, address)); return true;
        // The read is done before the write, and the log gets one entry for the whole instruction.
        case 6: write(c, address, flags_nz(c, read(c, address) - 1)); return true;
        case 7: write(c, address, flags_nz(c, read(c, address) + 1)); return true;
        default: write(c, address, shift(c, aaa, read(c, address))); return true;
        }
    }
    switch (aaa) {
    case 1: {
        const uint8_t v = read(c, address);
        // N and V come from bits 7 and 6 of the memory byte itself; only Z depends on A.
        c.p = static_cast<uint8_t>((c.p & 0x3d) | (v & 0xc0) | ((v & c.a) == 0 ? 0x02 : 0));
        return true;
    }
    case 4: write(c, address, c.y); return true;
    case 5: c.y = flags_nz(c, read(c, address)); return true;
    case 6: compare(c, c.y, read(c, address)); return true;
    case 7: compare(c, c.x, read(c, address)); return true;
    default: return fail("unknown opcode");
    }
}

bool run_to_idle_loop(Mos6502& cpu, long max_steps) {
    for (long i = 0; i < max_steps; ++i) {
        // Tested before stepping, so the idle jump is neither run nor counted and pc stays on it.
        // On false, an empty problem means the limit ran out.
        if (read(cpu, cpu.pc) == 0x4c && word(cpu, cpu.pc + 1) == cpu.pc) return true;
        if (!step(cpu)) return false;
    }
    return false;
}

void kernal_interrupt(Mos6502& cpu) {
    push(cpu, static_cast<uint8_t>(cpu.pc >> 8));
    push(cpu, static_cast<uint8_t>(cpu.pc));
    push(cpu, static_cast<uint8_t>(cpu.p & ~0x10));
    push(cpu, cpu.a);
    push(cpu, cpu.x);
    push(cpu, cpu.y);
    cpu.p |= 0x04;
    cpu.pc = static_cast<uint16_t>(word(cpu, 0x0314));
}

bool run_to(Mos6502& cpu, uint16_t address, long max_steps) {
    for (long i = 0; i < max_steps; ++i) {
        // Returns at once if pc is already there; to reach the same address again, call step
        // first.
        if (cpu.pc == address) return true;
        if (!step(cpu)) return false;
    }
    return false;
}

}  // namespace kolvane_test
