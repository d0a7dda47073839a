; The displayer of a .nuf picture: started with SYS 12288 after the file has
; been loaded to $2000, it shows the picture as a still image, frame after
; frame, on a PAL C64 (6569 VIC-II, 63 cycles per raster line).
;
; Memory map (what the file brings and what this routine sets up):
;
;   $0280-$02A7  copy of row 16 of lower screen 0    (set up here)
;   $03F8-$03FF  copy of the sprite pointers of lower screen 0 (set up here)
;   $07F8-$07FF  sprite pointers $FE: an empty block below the picture
;   $1000-$1F50  display code, one row per line pair (generated here)
;   $2000-$2FFF  lower screens 0..3 with sprite blocks and the six switch
;                columns at $2400,$2480,$2800,$2880,$2C00,$2C80 (rows 0..100)
;   $3000-$31F4  reserved for this routine: start-up, code generator,
;                raster interrupts (it ends at end_of_main)
;   $3200-$32FF  sprite 0 blocks of the lower bank
;   $3300-$33D5  reserved for the row template, the $D018 table (at $334C)
;                and the switch decoder (they end at end_of_data)
;   $33D8-$33FF  copy of the end of bitmap row 15 (set up here)
;   $3400-$3F3F  bitmap rows 16..24 (lower bank, bitmap at $2000)
;   $3FC0-$3FEF  initial values of the VIC registers $D000-$D02F
;   $3FF0/1/6/7  initial colours of the bug sprites
;   $4000-$5FFF  upper screens 0..7 with sprite blocks
;   $6000-$73FF  bitmap rows 0..15 (upper bank)
;   $7400-$79FF  sprite 6, 7 and 0 blocks of the upper bank
;   $7FF8-$7FFF  sprite pointers 0 (set up here)
;   $3A          the value $3A, loaded by the rows that precede pair 4r+1
;   $F7-$FE      variables of the code generator
;
; Picture line y is raster line 48 + y. Line pair p (lines 2p, 2p+1) is
; shown through its own screen; the rows of a character row are
;   pair 4r   a normal bad line (YSCROLL 0 written on the line before it),
;   pair 4r+1, 4r+2, 4r+3  bad lines forced by writing YSCROLL 2, 4, 6 in
;             cycle 14 of their first line, which keeps the row counter
;             running and leaves the first three c-accesses reading $FF
;             (the FLI bug, x 0..23).
; All eight sprites fetch data on every line, so the CPU is halted from
; cycle 55 to cycle 10 of every line, and from cycle 12 (or 15) to 54 of
; every bad line. The display code resynchronises on those halts: every
; row restarts in cycle 11 of the second line of its pair.

        .cpu "6502"

; ---------------------------------------------------------------- VIC-II
VIC             = $d000
SPRITE_Y        = $d001         ; +2n for sprite n
SPRITE_X_MSB    = $d010
VIC_CONTROL1    = $d011         ; YSCROLL, RSEL, DEN, BMM, ECM, raster bit 8
VIC_RASTER      = $d012
SPRITE_ENABLE   = $d015
VIC_CONTROL2    = $d016
SPRITE_Y_EXPAND = $d017
VIC_MEMORY      = $d018         ; screen (bits 4-7) and bitmap (bit 3)
VIC_IRQ_FLAGS   = $d019
VIC_IRQ_ENABLE  = $d01a
BORDER_COLOUR   = $d020
SPRITE_MULTI0   = $d025
SPRITE_MULTI1   = $d026
SPRITE_COLOUR   = $d027         ; +n for sprite n

; ---------------------------------------------------------------- CIAs
CIA1_IRQ        = $dc0d
CIA2_PORT_A     = $dd00         ; bits 0-1: VIC bank, inverted
CIA2_DDR_A      = $dd02

; ---------------------------------------------------------------- system
IRQ_VECTOR      = $0314
KERNAL_IRQ_EXIT = $ea81         ; pulls Y, X, A and returns from interrupt

; ---------------------------------------------------------------- file data
SWITCH_ROW0     = [$2400, $2480, $2800, $2880, $2c00, $2c80]
BUG_MULTI1      = $3ff0         ; -> $D026
BUG_MULTI0      = $3ff1         ; -> $D025
BUG_COLOUR7     = $3ff6         ; -> $D02E
BUG_COLOUR0     = $3ff7         ; -> $D027

; The screen (0..7 in the upper bank, 0..3 in the lower one) that shows
; line pair p: the upper part cycles through screens 7, 6, .., 0 every 16
; lines, the lower part through 0..3, shifted by one from pair 84 on (pair
; 64 is fetched through the screen at the start of the lower bank, see the
; start-up, so pairs 64..67 take screens 0..3 and pair 84 starts at 1).
PAIR_SCREEN    := []
        .for p = 0, p < 100, p += 1
          .if p < 64
PAIR_SCREEN    ..= [7 - p % 8]
          .elsif p < 84
PAIR_SCREEN    ..= [(p - 64) % 4]
          .else
PAIR_SCREEN    ..= [(p - 63) % 4]
          .endif
        .next

; The first data byte of picture line y in its sprite block, as the $D017
; writes of the second interrupt make the sprites read their data: offset 5
; on line 0, every data row on two lines, wrapping inside the 64-byte block
; (the counter has 6 bits), where 63 ends a run and the next starts at 0.
SPRITE_OFFSET  := []
sprite_o       := 5
        .for y = 0, y < 200, y += 1
SPRITE_OFFSET  ..= [sprite_o]
          .if y % 2 == 0
sprite_o       := sprite_o + 3
          .endif
          .if sprite_o > 63
sprite_o       := sprite_o % 64
          .endif
          .if sprite_o == 63
sprite_o       := 0
          .endif
        .next

; ---------------------------------------------------------------- work areas
DISPLAY_CODE    = $1000
column_ptr      = $fd           ; the switch column being decoded
row             = $f7           ; generator: row 0..100 (100 = the tail)
template_pos    = $f8           ; generator: index into the template
token           = $f9           ; generator: the part 1..9 of a template byte
switch_value    = $fa           ; decoded switch: value to load
switch_register = $fb           ; decoded switch: VIC register low byte
ZP_YSCROLL2     = $3a           ; holds $3A: a three-cycle load of $D011 value

; $D011 values: bitmap mode, display on, 25 rows, YSCROLL as named.
D011_YSCROLL0   = $38
D011_YSCROLL2   = $3a
D011_YSCROLL4   = $3c
D011_YSCROLL6   = $3e
D011_TAIL       = $10           ; text mode, 24 rows, written in raster 248:
                                ; the border comparisons (247 for 24 rows,
                                ; 251 for 25) never match, the border stays
                                ; open and the lines 48..50 stay visible

; Cycles the second interrupt waits before its synchronising store, so that
; the store writes in cycle 54 or 55 of raster 43 (measured on a cycle-exact
; emulation: the routine is entered about 40 cycles into raster 42).
SYNC_CYCLES     = 53

FIRST_IRQ_LINE  = 41
SECOND_IRQ_LINE = 42
SPRITE_Y_FIRST  = 43            ; first run, shown from raster 44
SPRITE_Y_SECOND = 170           ; second run, from picture line 123
SPRITE_Y_THIRD  = 212           ; third run, from line 165: the re-arm writes
PICTURE_RASTER  = 48            ; raster line of picture line 0
D018_FIRST_PAIR = $78           ; upper screen 7, bitmap at $6000

; Opcodes the generator writes.
OP_LDY_IMM      = $a0
OP_LDY_ZP       = $a4
OP_STY_ABS      = $8c
OP_STA_ABS      = $8d
OP_STX_ABS      = $8e
OP_RTS          = $60
END             = $ff           ; ends a row of the template
TOKEN_BASE      = $f0           ; $F1..$F9: parts taken from the file
TK              = TOKEN_BASE

; Length of the generated rows by x mod 4 (see the row template below); the
; bank switch of row 63 is patched at a fixed place.
ROW_LENGTH      = [37, 40, 40, 39]
ROW_GROUP       = ROW_LENGTH[0] + ROW_LENGTH[1] + ROW_LENGTH[2] + ROW_LENGTH[3]
ROW63_START     = DISPLAY_CODE + 15 * ROW_GROUP + ROW_LENGTH[0] + ROW_LENGTH[1] + ROW_LENGTH[2]
ROW63_BANK_VALUE = ROW63_START + 3 + 3 + 5 * 5 + 1  ; operand of its LDY #
ROW63_BANK_STORE = ROW63_BANK_VALUE + 2             ; address of its STY

; ============================================================ $3000: start-up
        * = $3000
start
        sei
        lda #$7f                ; no CIA 1 timer interrupts; drop a pending one
        sta CIA1_IRQ
        lda CIA1_IRQ
        lda CIA2_DDR_A          ; bank bits of CIA 2 are outputs
        ora #$03
        sta CIA2_DDR_A
        lda #<first_irq
        sta IRQ_VECTOR
        lda #>first_irq
        sta IRQ_VECTOR+1
        ldx #$2f
-       lda vic_table,x         ; sprites, raster line 41, screen blanked
        sta VIC,x
        dex
        bpl -
        lda #D011_YSCROLL2
        sta ZP_YSCROLL2

        jsr generate_display_code

        ; Pair 64 is fetched right after the bank switch of row 63 with the
        ; $D018 value of pair 63 (screen at +$0000, bitmap at +$2000), so
        ; the lower bank needs its screen row and sprite pointers at $0000;
        ; columns 35..39 of line 127 are fetched after the switch, so the
        ; lower bitmap gets a copy of the end of bitmap row 15.
        ldx #39
-       lda $2280,x
        sta $0280,x
        lda $73d8,x
        sta $33d8,x
        dex
        bpl -
        ldx #7
-       lda $23f8,x
        sta $03f8,x
        lda #0
        sta $7ff8,x
        lda #$fe                ; $3F80: an empty sprite block
        sta $07f8,x
        dex
        bpl -

        asl VIC_IRQ_FLAGS       ; acknowledge whatever is pending
        cli
-       jmp -

; ------------------------------------------------------------ code generator
; Writes the 100 display rows and the tail to $1000 by interpreting the row
; template (at $3300) of each row's type x mod 4. Row x runs in the second
; line of pair x and performs the six switches of switch row x + 1 and the
; $D018 write for pair x + 1; around them sit the $D011 writes that force
; the bad lines. Template bytes TK+1..TK+9 ($F1..$F9) are the parts taken
; from the file:
;   TK+1..6  LDY #value / STY register of switch 0..5 of switch row x + 1
;   TK+7     STY register of switch 0 of row x + 1 (Y loaded by the row before)
;   TK+8     LDY #d / STY $D018, d the $D018 value of pair x + 1
;   TK+9     LDY #value of switch 0 of switch row x + 2
; END ($FF) ends a row; every other byte is copied.
generate_display_code
        lda #<DISPLAY_CODE
        sta emit_target
        lda #>DISPLAY_CODE
        sta emit_target+1
        lda #0
        sta row
row_loop
        lda row
        and #3
        tax
        ldy template_start,x
        lda row
        cmp #100
        bne next_token
        ldy #template_tail - template_rows
next_token
        lda template_rows,y
        cmp #END
        beq row_done
        iny
        sty template_pos
        cmp #TOKEN_BASE
        bcc literal
        and #$0f
        sta token
        cmp #8
        bne decode
        ldx row                 ; 8: the $D018 write
        lda d018_table,x
        sta switch_value
        lda #<VIC_MEMORY
        sta switch_register
        bne emit_load
decode  ldx #0
        ldy row
        iny
        cmp #7
        bcs +
        tax                     ; 1..6: switch token - 1
        dex
+       cmp #9
        bne +
        iny                     ; 9: switch row x + 2
+       jsr decode_switch
        lda token
        cmp #7
        beq emit_store
emit_load
        lda #OP_LDY_IMM
        jsr emit
        lda switch_value
        jsr emit
        lda token
        cmp #9
        beq token_done
emit_store
        lda #OP_STY_ABS
        jsr emit
        lda switch_register
        jsr emit
        lda #>VIC
literal jsr emit
token_done
        ldy template_pos
        bne next_token          ; always: the index never wraps to 0
row_done
        inc row
        lda row
        cmp #101
        bne row_loop

        lda #<CIA2_PORT_A       ; row 63 switches the bank instead of $D018
        sta ROW63_BANK_STORE
        lda #>CIA2_PORT_A
        sta ROW63_BANK_STORE+1
        rts

; Writes A to the next byte of the display code. Keeps X and Y.
emit
emit_target = * + 1
        sta DISPLAY_CODE
        inc emit_target
        bne +
        inc emit_target+1
+       rts

; Decodes switch X (0..5) of switch row Y into the value to load and the
; low byte of the VIC register to store it in:
;   $00-$0F  colour of sprite X + 1   ($D028 + X := value)
;   $10-$1F  sprite Y coordinate      ($D000 + value - $10 := 212)
;   $20-$2F  border colour            ($D020 := value)
;   $h0-$hF  VIC register $D020 + h   := value, h = 3..15
decode_switch
        lda switch_column_low,x
        sta column_ptr
        lda switch_column_high,x
        sta column_ptr+1
        lda (column_ptr),y
        sta switch_value
        cmp #$10
        bcs +
        txa
        adc #<SPRITE_COLOUR+1
        sta switch_register
        rts
+       cmp #$20
        bcs +
        and #$0f
        sta switch_register
        lda #SPRITE_Y_THIRD
        sta switch_value
        rts
+       lsr a
        lsr a
        lsr a
        lsr a
        tax
        lda register_of_nibble,x
        sta switch_register
        rts

; ------------------------------------------------------------ raster interrupts
; First interrupt, raster 41, entered through the KERNAL ($FF48 and the
; vector) about 40 cycles into the line with up to 2 cycles of jitter from
; the main loop. It arms the second interrupt at raster 42 and waits in a
; chain of NOPs, so the second one is taken with at most 1 cycle of jitter.
first_irq
        lda #<second_irq        ; 2
        sta IRQ_VECTOR          ; 4
        lda #SECOND_IRQ_LINE    ; 2
        sta VIC_RASTER          ; 4
        asl VIC_IRQ_FLAGS       ; 6  acknowledge raster 41
        cli                     ; 2  about cycle 60 of raster 41
        .fill 16, $ea           ; NOPs: raster 42 interrupts in here
        jmp KERNAL_IRQ_EXIT     ; not reached

; Second interrupt, raster 42, about cycle 40, jitter 1 cycle.
second_irq
        asl VIC_IRQ_FLAGS       ; 6  acknowledge raster 42
        tsx                     ; 2  drop this interrupt's stack frame: the
        txa                     ; 2  exit returns through the first one's
        clc                     ; 2
        adc #6                  ; 2
        tax                     ; 2
        txs                     ; 2  = 18
        ; wait SYNC_CYCLES cycles
        .if (SYNC_CYCLES - 1) % 5 == 1
        nop
        nop
        nop
        .elsif (SYNC_CYCLES - 1) % 5 == 2
        nop
        .elsif (SYNC_CYCLES - 1) % 5 == 3
        bit $ea
        .elsif (SYNC_CYCLES - 1) % 5 == 4
        nop
        nop
        .endif
        ldx #(SYNC_CYCLES - 1 - [0, 6, 2, 3, 4][(SYNC_CYCLES - 1) % 5]) / 5
-       dex                     ; 5 per round, 4 in the last
        bne -
        .cerror (>*) != (>(*-2)), "the delay loop must not cross a page"
        ; Synchronisation: the sprite DMA halts the CPU at its first read
        ; from cycle 55 on. This store writes in cycle 54 or, one cycle
        ; later, in 55 (writes are not halted); either way the next opcode
        ; fetch waits for cycle 11 of raster 44, from which all is counted.
        lda SWITCH_ROW0[0]      ; 4
        sta SPRITE_COLOUR+1     ; 4  write in cycle 54/55 of raster 43

        ; ---- raster 44, cycles 11..54 (44 cycles)
        lda SWITCH_ROW0[1]      ; 4  main sprite colours of lines 0..
        sta SPRITE_COLOUR+2     ; 4
        lda SWITCH_ROW0[2]      ; 4
        sta SPRITE_COLOUR+3     ; 4
        lda SWITCH_ROW0[3]      ; 4
        sta SPRITE_COLOUR+4     ; 4
        lda SWITCH_ROW0[4]      ; 4
        sta SPRITE_COLOUR+5     ; 4
        lda SWITCH_ROW0[5]      ; 4
        sta SPRITE_COLOUR+6     ; 4  = 40
        lda #0                  ; 2  for the crunch write in raster 46
        nop                     ; 2  = 44

        ; ---- raster 45, cycles 11..54
        ; The sprites' first run started in raster 43 with MCBASE 0; Y
        ; expansion was off, so the expansion flip-flop is set and MCBASE
        ; grows by 3 in rasters 44 and 45, to 6.
        ldx #SPRITE_Y_SECOND    ; 2  the first run has started: the Y
        stx SPRITE_Y+0          ; 4  coordinate of the second run
        stx SPRITE_Y+2          ; 4
        stx SPRITE_Y+4          ; 4
        stx SPRITE_Y+6          ; 4
        stx SPRITE_Y+8          ; 4
        stx SPRITE_Y+10         ; 4
        stx SPRITE_Y+12         ; 4
        stx SPRITE_Y+14         ; 4  = 34
        ldy #$ff                ; 2  Y expansion on (after raster 44's
        sty SPRITE_Y_EXPAND     ; 4  cycle 55): the flip-flop toggles to
        nop                     ; 2  clear in cycle 55 of raster 45
        nop                     ; 2  = 44

        ; ---- raster 46
        ; Y expansion off in cycle 15 while the flip-flop is clear (the
        ; sprite crunch): MC, 9 after the three fetches, becomes
        ; ($2A & (MCBASE & MC)) | ($15 & (MCBASE | MC)) = 5 and MCBASE
        ; follows it in cycle 16. Expansion on again at once: the
        ; flip-flop, set by the write, toggles to clear in cycle 55, so
        ; raster 47 repeats offset 5 and line 0 (raster 48) shows it; from
        ; then on every data row shows on two lines, 5, 8, 8, 11, 11, ...,
        ; which wraps inside the block (the counter has 6 bits) and reaches
        ; 63, the end of the run, at raster 170, where the second run
        ; starts (Y 170), and again at 212 for the third.
        sta SPRITE_Y_EXPAND-$ff,y ; 5  opcode in cycle 11, write (A = 0) in 15
        sty SPRITE_Y_EXPAND     ; 4  = 9, on again
        lda BUG_MULTI1          ; 4  the bug sprites' colours
        sta SPRITE_MULTI1       ; 4
        lda BUG_MULTI0          ; 4
        sta SPRITE_MULTI0       ; 4
        lda BUG_COLOUR0         ; 4
        sta SPRITE_COLOUR+0     ; 4
        lda BUG_COLOUR7         ; 4
        sta SPRITE_COLOUR+7     ; 4  = 41
        bit $ea                 ; 3  = 44

        ; ---- raster 47
        lda CIA2_PORT_A         ; 4
        and #$fc                ; 2
        ora #$02                ; 2  upper bank ($4000)
        tay                     ; 2
        ora #$03                ; 2  lower bank ($0000), written by row 63
        sta ROW63_BANK_VALUE    ; 4  = 16
        sty CIA2_PORT_A         ; 4  upper bank from here on
        lda #D018_FIRST_PAIR    ; 2
        sta VIC_MEMORY          ; 4  = 26: before the sprite pointers of
                                ;    line 0 are fetched (cycle 58)
        ldx #D011_YSCROLL0      ; 2  YSCROLL 0: raster 48 becomes a
        stx VIC_CONTROL1        ; 4  normal bad line
        lda #D011_YSCROLL6      ; 2  A: YSCROLL 6, X: YSCROLL 0, as the
                                ;    rows of pairs 4r+3 use them
        nop                     ; 2
        nop                     ; 2  = 38
        ; JSR takes cycles 49..54; the first opcode of the display code is
        ; read in cycle 11 of raster 48, after the sprite DMA.
        jsr DISPLAY_CODE        ;    the display code, raster 48..248

        ; Ready for the next frame: the first run starts at raster 43 (the
        ; third run still fetches, so its DMA is not restarted now). Until
        ; raster 47 the sprites show the empty block of the lower bank's
        ; pointers at $07F8, so nothing shows in the open border above.
        lda #SPRITE_Y_FIRST
        ldx #14
-       sta SPRITE_Y,x
        dex
        dex
        bpl -
        asl VIC_IRQ_FLAGS       ; (the tail re-armed the first interrupt)
        jmp KERNAL_IRQ_EXIT

end_of_main
        .cerror end_of_main > layout.main_limit, "main routine too long: ", end_of_main - start
        .cerror (>first_irq) != (>second_irq), "both interrupts must share a page"

; ============================================================ $3300: data
        * = $3300
; Row template, by x mod 4. A row is: prefix (the $D011 store that forces
; the bad line of its own pair in cycle 14), the six switches, the $D018
; write, suffix (the load for the next row's $D011 store, or the store
; itself for a normal bad line).
;   x mod 4 = 0:                6 switches, $D018, LDY $3A        (37 bytes)
;   x mod 4 = 1:  STY $D011,    6 switches, $D018, LDY #$3C       (40)
;   x mod 4 = 2:  STY $D011,    6 switches, $D018, LDY #switch 0  (40)
;   x mod 4 = 3:  STA $D011, STY switch 0, 5 switches, $D018, STX $D011 (39)
; Cycles: rows restart in cycle 11 of the pair's second line (after the
; halts of the bad line and the sprite DMA); the six switches take 36
; cycles and the $D018 write 6, which with the suffix fills cycles 11..54
; exactly, so that the next $D011 store starts in cycle 11 of the next bad
; line and writes in cycle 14. Row 4r starts one cycle early (its LDY
; opcode is read in cycle 11 of its normal bad line), hence the three-cycle
; LDY $3A. Row 4r+3 cannot fit six loads, the $D018 write and the YSCROLL 0
; store for the next row into its 44 cycles, so row 4r+2 ends by loading
; Y with row 4r+3's first switch value, which row 4r+3 only stores.
; Switch j writes in cycle 16 + 6j (15 + 6j in rows 4r, 14 + 6j in rows
; 4r+3), ahead of the beam, which reaches strip j (sprite j + 1 at X 48 +
; 48j) three to five cycles later; switches 1..5 write after the beam has
; passed the FLI-bug area (x 0..23), so a bug colour they change shows from
; the next line on, while switch 0 would split that area.
template_start
        .byte row_type0 - template_rows, row_type1 - template_rows
        .byte row_type2 - template_rows, row_type3 - template_rows
template_rows
row_type0
        .byte TK+1, TK+2, TK+3, TK+4, TK+5, TK+6, TK+8, OP_LDY_ZP, ZP_YSCROLL2, END
row_type1
        .byte OP_STY_ABS, <VIC_CONTROL1, >VIC_CONTROL1
        .byte TK+1, TK+2, TK+3, TK+4, TK+5, TK+6, TK+8, OP_LDY_IMM, D011_YSCROLL4, END
row_type2
        .byte OP_STY_ABS, <VIC_CONTROL1, >VIC_CONTROL1
        .byte TK+1, TK+2, TK+3, TK+4, TK+5, TK+6, TK+8, TK+9, END
row_type3
        .byte OP_STA_ABS, <VIC_CONTROL1, >VIC_CONTROL1
        .byte TK+7, TK+2, TK+3, TK+4, TK+5, TK+6, TK+8, OP_STX_ABS, <VIC_CONTROL1, >VIC_CONTROL1, END
template_tail                   ; after row 99 (raster 248): text mode and
        .byte OP_LDY_IMM, D011_TAIL     ; 24 rows, so that the bottom border
        .byte OP_STY_ABS, <VIC_CONTROL1, >VIC_CONTROL1  ; never closes; no
        .byte OP_LDY_IMM, 0             ; double height until the next frame
        .byte OP_STY_ABS, <SPRITE_Y_EXPAND, >SPRITE_Y_EXPAND
        .byte OP_LDY_IMM, <first_irq    ; re-arms the first interrupt
        .byte OP_STY_ABS, <IRQ_VECTOR, >IRQ_VECTOR
        .byte OP_LDY_IMM, FIRST_IRQ_LINE
        .byte OP_STY_ABS, <VIC_RASTER, >VIC_RASTER
        .byte OP_RTS, END
        .cerror (<first_irq) >= TOKEN_BASE, "the template takes bytes $F0..$FF for itself"

        .cerror * > $334c, "row template too long"
        * = $334c
; $D018 value for pair q = x + 1 (entry x): upper screens 7, 6, .. 0 for
; pairs below 64, lower screens 0..3 (shifted by one from pair 84) above,
; bitmap at +$2000; entry 63 is not used ($DD00 is written instead), entry
; 99 selects the screen whose pointers show an empty block below the picture.
d018_table
        .for q = 1, q <= 100, q += 1
          .if q < 64
            .byte 16 * PAIR_SCREEN[q] + 8
          .elsif q == 64
            .byte 0
          .elsif q < 100
            .byte 16 * (PAIR_SCREEN[q] + 8) + 8
          .else
            .byte $18
          .endif
        .next
; Switch decoder: low byte of the VIC register for a value $h0..$hF.
register_of_nibble
        .byte 0, 0, <BORDER_COLOUR
        .for h = 3, h <= 15, h += 1
          .byte <BORDER_COLOUR + h
        .next
switch_column_low
        .byte <SWITCH_ROW0
switch_column_high
        .byte >SWITCH_ROW0
end_of_data
        .cerror end_of_data > layout.data_limit, "data block too long"

; ============================================================ $3FC0: VIC table
        * = $3fc0
vic_table
        .byte 24, SPRITE_Y_FIRST                ; sprite 0: FLI bug, hires
        .for s = 1, s <= 6, s += 1              ; sprites 1..6: the strips
          .byte (48 * s) & $ff, SPRITE_Y_FIRST
        .next
        .byte 24, SPRITE_Y_FIRST                ; sprite 7: FLI bug, multicolour
        .byte $40                               ; $D010: sprite 6 at 288
        .byte $78                               ; $D011: blank (invalid mode)
        .byte FIRST_IRQ_LINE                    ; $D012
        .byte 0, 0                              ; $D013, $D014
        .byte $ff                               ; $D015: all sprites on
        .byte $08                               ; $D016: hires, 40 columns
        .byte $00                               ; $D017
        .byte $14                               ; $D018
        .byte $00                               ; $D019
        .byte $01                               ; $D01A: raster interrupt
        .byte $ff                               ; $D01B: sprites behind the bitmap
        .byte $80                               ; $D01C: sprite 7 multicolour
        .byte $7e                               ; $D01D: sprites 1..6 double width
        .fill $30 - ($d01e - $d000), 0          ; collisions, colours: black
end_of_vic_table
        .cerror * != layout.vic_table_limit, "register table must end at $3FEF"

; ============================================================ the layout
; What the converter lays a picture out by, and where this routine's three
; regions lie: the build exports this scope's labels (64tass -l
; --labels-root=layout) into a header that the converter and the tests
; read, and checks each region's end against its limit. A region is
; <name>_start up to <name>_limit (reserved; the bytes between <name>_end,
; where the assembled code or data end, and the limit are zero).
layout  .block
image_start     = $2000         ; the load address: the file's bytes start here
image_end       = $7a00         ; .. and end before here
entry           = start         ; SYS 12288
main_start      = start
main_end        = end_of_main
main_limit      = $31f5
data_start      = template_start
data_end        = end_of_data
data_limit      = $33d6
vic_table_start = vic_table
vic_table_end   = end_of_vic_table
vic_table_limit = $3ff0
d018_table      = d018_table
; The switch columns: switch j of row k (0..100) at switch_columns[j] + k.
switch_columns  = SWITCH_ROW0
switch_rows     = 101
; Initial colours of the bug sprites, copied into $D026, $D025, $D02E, $D027.
bug_multi1      = BUG_MULTI1
bug_multi0      = BUG_MULTI0
bug_colour7     = BUG_COLOUR7
bug_colour0     = BUG_COLOUR0
; Pairs below upper_bank_pairs are shown from the upper VIC bank, the rest
; from the lower one; each bank has its screens (1 KB each), its bitmap
; (rows 0..15 upper, 16..24 lower, at the row's place in a full bitmap)
; and the data blocks of its eight sprites.
upper_bank_pairs = 64
upper_bank      = $4000
lower_bank      = $0000
screen_size     = $400
upper_screens   = $4000         ; upper screen n at upper_screens + $400 n
lower_screens   = $2000
upper_bitmap    = $6000
lower_bitmap    = $2000
pair_screens    = PAIR_SCREEN
sprite_offsets  = SPRITE_OFFSET
; A sprite whose Y coordinate is Y shows from raster Y + 1: the main sprites'
; second run starts on picture line second_run_line, and a sprite shows
; its third run from third_run_line on only if a switch has written its Y
; coordinate (SPRITE_Y_THIRD) in between.
second_run_line = SPRITE_Y_SECOND + 1 - PICTURE_RASTER
third_run_line  = SPRITE_Y_THIRD + 1 - PICTURE_RASTER
sprite_pointers = $3f8          ; in every screen: the blocks of sprites 0..7
; The data block of sprite s for screen n: *_sprite_block[s] + n *
; *_sprite_block_step[s]. Sprites 1..5 (1..6 below) live in the unused rows
; of their screen, sprites 0, 6 and 7 in rows of blocks of their own.
upper_sprite_block      = [$7800, $4280, $42c0, $4300, $4340, $4380, $7400, $7600]
upper_sprite_block_step = [64, $400, $400, $400, $400, $400, 64, 64]
lower_sprite_block      = [$3200, $2100, $2140, $2180, $21c0, $2200, $2240, $2000]
lower_sprite_block_step = [64, $400, $400, $400, $400, $400, $400, 64]
        .bend
