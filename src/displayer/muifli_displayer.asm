; The displayer of a .mui picture: started with SYS 12288 after the file has
; been loaded to $2100, it shows the picture's two frames alternately, one
; per video frame, on a PAL C64 (6569 VIC-II, 63 cycles per raster line),
; so that the eye sees the average of the two.
;
; Two parts: part 1 at $3000..$32FF (the start-up, the code generator's
; main loop, the register table at $31D0 and frame 0's interrupts at $3200)
; and part 2 at $B000..$B2FF (frame 1's set-up, the generator's helpers and
; frame 1's interrupts at $B200, built from the same macro as frame 0's).
; Frame 1 has the memory map of frame 0 moved up by $8000.
;
; Memory map of frame 0 (what the file brings and what is set up here):
;
;   $0280-$02A7  copy of row 16 of lower screen 0         (set up here)
;   $03F8-$03FF  copy of the sprite pointers of lower screen 0  (set up here)
;   $1000-$209F  display program, one block per line pair (generated here;
;                the VIC sees the character ROM at $1000-$1FFF, not this)
;   $2000-$2FFF  lower screens 0..3 with sprite blocks and the six sprite
;                colour tables at $2400,$2480,$2800,$2880,$2C00,$2C80
;   $3000-$32FF  part 1; $31D0-$31FF the VIC register table
;   $3300-$3364  sprite multicolour value per record (all 0)
;   $3400-$3F3F  bitmap rows 16..24 (lower bank, bitmap at $2000)
;   $3F40-$3F7F  solid sprite block of the lower bank
;   $3FF0/$3FF1  sprite multicolours for $D026/$D025
;   $3FF8-$3FFF  sprite pointers of the screen shown below the picture
;   $4000-$5FFF  upper screens 0..7 with sprite blocks
;   $4FE0-$4FEF  re-arm slots: record and block offset of each
;   $6000-$73FF  bitmap rows 0..15 (upper bank)
;   $7400-$75FF  sprite blocks of strip 5 of the upper bank
;   $7600-$763F  solid sprite block of the upper bank
;   $7700-$A0FF  in the file: frame 1's $CD00-$F6FF, moved back at start-up
;   $7FF8-$7FFF  sprite pointers 0 above the picture       (set up here)
;   $02          $F8
;   $F0-$FE      variables of the set-up and the code generator
;   $0340-$034F  generator: copy of the frame's re-arm slots
;
; Picture line y is raster line 48 + y. Sprites 0..6 are on in every line
; of the picture: sprite 0, a solid block in colour bug_colour, lies under
; the FLI bug (x 0..23), sprites 1..6 under the six strips. Their DMA halts
; the CPU from cycle 55 to cycle 8 of every line, so the CPU runs in cycles
; 9..54 (and may finish a write in 55..57). Each line pair x is:
;   line 2x (bad line)  the display program's $D011 store makes it the bad
;           line that fetches the pair's screen row; for x mod 4 = 1..3 the
;           write lands in cycle 14 (a forced bad line: the row counter runs
;           on, and the first three columns read $FF: ink 15, paper hidden
;           by sprite 0), for x mod 4 = 0 in cycle 12 (the row's first line:
;           the bad line is there in cycle 14, when the row counter resets)
;   line 2x+1           the block of record x + 1 runs in cycles 9..54: the
;           sprite colours of lines 2x+1 and 2x+2, each written ahead of the
;           beam (strip k in cycle 14 + 6k, the beam reaches it at about
;           cycle 20 + 6k), and the screen of pair x + 1 ($D018), whose
;           sprite pointers the VIC fetches from cycle 58 on.

        .cpu "6502i"            ; SAX (A AND X -> memory)

; ---------------------------------------------------------------- VIC-II
SPRITE_Y        = $d001         ; +2n for sprite n
VIC_CONTROL1    = $d011         ; YSCROLL, RSEL, BMM, ECM, raster bit 8
VIC_RASTER      = $d012
SPRITE_Y_EXPAND = $d017
VIC_MEMORY      = $d018         ; screen (bits 4-7) and bitmap (bit 3)
VIC_IRQ_FLAGS   = $d019
SPRITE_MULTI    = $d01c
SPRITE_MULTI0   = $d025
SPRITE_MULTI1   = $d026
SPRITE_COLOUR   = $d027         ; +n for sprite n

; ---------------------------------------------------------------- CIAs
CIA1_IRQ        = $dc0d
CIA2_PORT_A     = $dd00         ; bits 0-1: VIC bank, inverted
CIA2_DDR_A      = $dd02

; ---------------------------------------------------------------- system
CPU_PORT        = $01
IRQ_VECTOR      = $0314
KERNAL_IRQ_EXIT = $ea81         ; pulls Y, X, A and returns from interrupt
ALL_RAM         = $34           ; $01: RAM everywhere, also at $D000-$DFFF
KERNAL_AND_IO   = $36           ; $01: I/O and KERNAL ROM, RAM at $A000

; ---------------------------------------------------------------- file data
; (frame 0; frame 1's are $8000 higher)
COLOUR_TABLES   = [$2400, $2480, $2800, $2880, $2c00, $2c80]
MULTI_TABLE     = $3300         ; $D01C value per record
SPRITE_MULTIS   = $3ff0         ; $D026, $D025
REARM_LINE      = $4fe0         ; 7 slots: the record whose block re-arms
REARM_OFFSET    = $4fe8         ; 7 slots: 6 + 5k for strip k, 0 = no slot
PROGRAM         = $1000         ; the display program

slots           = $0340         ; generator: the frame's re-arm slots (16)

; ---------------------------------------------------------------- zero page
ZP_F8           = $02           ; holds $F8
pair            = $f7           ; generator: line pair 0..99
strip           = $f8           ; generator: strip 0..5
value           = $f9           ; generator: the value the next LDA loads
register        = $fa           ; generator: the VIC register it goes to
out             = $fb           ; generator: where the next byte goes (2)
column          = $fd           ; generator: a colour table (2)
frame_high      = $f2           ; generator: $00 for frame 0, $80 for frame 1
multis          = $f0           ; generator: the frame's multicolour table (2)
slot_offset     = $f4           ; generator: 6 + 5k for strip k
record          = $f5           ; generator: q = pair + 1
unarmed         = $f6           ; generator: bit e = sprite e has no slot yet
source          = $fb           ; set-up: page copy (2)
target          = $fd           ; set-up: page copy (2)

; $D011 values: bitmap mode, display on, 25 rows, YSCROLL 2 * (x mod 4).
D011_PAIR       = $38
D011_TAIL       = $10           ; text mode, 24 rows, written in raster 248:
                                ; the border comparisons (247 for 24 rows,
                                ; 251 for 25) never match, the border stays
                                ; open and the lines 48..50 stay visible

FIRST_IRQ_LINE  = 41
SECOND_IRQ_LINE = 42
SPRITE_Y_FIRST  = 43            ; first run, shown from raster 44
SPRITE_Y_SECOND = 170           ; second run, from picture line 123
SPRITE_Y_THIRD  = 212           ; third run, from picture line 165
D018_ABOVE      = $f8           ; screen at +$3C00: empty pointers, idle byte 0
D018_FIRST_PAIR = $78           ; upper screen 7, bitmap at +$2000
STRIP5_MASK     = $f7           ; X during the display program (SAX)

; Opcodes the generator writes.
OP_LDA_IMM      = $a9
OP_STA_ABS      = $8d
OP_STY_ABS      = $8c
OP_SAX_ABS      = $8f
OP_INC_ABS      = $ee
OP_RTS          = $60

; The re-arm slots give the third run to the sprites they name; a sprite
; without a slot gets its Y coordinate from the multicolour store of a block
; of records 62..82 whose multicolour value repeats the previous one (always
; so in the files the converter writes: the table is all 0). Otherwise the
; DMA of the last sprites would end after their second run, the CPU would
; no longer be halted until cycle 9 and the display program would lose its
; timing from line 165 on.
FIRST_REARM_RECORD = 62
LAST_REARM_RECORD  = 82

; ============================================================ interrupts
; First stage, raster 41, entered through the KERNAL ($FF48 and the vector)
; about 40 cycles into the line with up to 2 cycles of jitter from the idle
; loop. It arms the second stage at raster 42 and waits in NOPs, so that the
; second one starts with at most 1 cycle of jitter.
;
; Second stage, raster 42, entered in cycle 39 or 40. The sprite DMA of the
; first run, switched on in cycle 55 of raster 43, removes the last cycle:
; the store that ends in cycle 54 or 55 is followed by an opcode fetch that
; waits until cycle 9 of raster 44. From there every cycle is counted.
interrupts .macro base, bank, other
FRAME   = \base
first_stage
        lda #<second_stage      ; 2
        sta IRQ_VECTOR          ; 4
        lda #SECOND_IRQ_LINE    ; 2
        sta VIC_RASTER          ; 4
        asl VIC_IRQ_FLAGS       ; 6  acknowledge raster 41
        cli                     ; 2  about cycle 60 of raster 41
        .fill 20, $ea           ; NOPs: raster 42 interrupts in here
        jmp KERNAL_IRQ_EXIT     ; not reached

second_stage
        tsx                     ; 2  drop this interrupt's stack frame: the
        txa                     ; 2  exit returns through the first one's
        clc                     ; 2
        adc #6                  ; 2
        tax                     ; 2
        txs                     ; 2  = 12
        lda #\bank              ; 2  the frame's upper bank
        sta CIA2_PORT_A         ; 4  = 18
        lda #D018_ABOVE         ; 2
        sta VIC_MEMORY          ; 4  = 24
        lda #SPRITE_Y_FIRST     ; 2
        sta SPRITE_Y+0          ; 4
        sta SPRITE_Y+2          ; 4
        sta SPRITE_Y+4          ; 4
        sta SPRITE_Y+6          ; 4
        sta SPRITE_Y+8          ; 4
        sta SPRITE_Y+10         ; 4
        sta SPRITE_Y+12         ; 4  = 54
        ldy #$ff                ; 2  for the $D017 writes
        ldx #SPRITE_Y_SECOND    ; 2
        bit $ea                 ; 3
        nop                     ; 2
        nop                     ; 2
        nop                     ; 2
        nop                     ; 2
        nop                     ; 2  = 71
        lda COLOUR_TABLES[0] + FRAME ; 4  record 0, strip 0
        sta SPRITE_COLOUR+1     ; 4  = 79: writes in cycle 54 or 55 of
                                ;    raster 43; the next fetch waits

        ; ---- raster 44, cycles 9..54 (46 cycles)
        lda COLOUR_TABLES[1] + FRAME ; 4 record 0: the colours of line 0
        sta SPRITE_COLOUR+2     ; 4
        lda COLOUR_TABLES[2] + FRAME ; 4
        sta SPRITE_COLOUR+3     ; 4
        lda COLOUR_TABLES[3] + FRAME ; 4
        sta SPRITE_COLOUR+4     ; 4
        lda COLOUR_TABLES[4] + FRAME ; 4
        sta SPRITE_COLOUR+5     ; 4
        lda COLOUR_TABLES[5] + FRAME ; 4
        sta SPRITE_COLOUR+6     ; 4  = 40
        stx SPRITE_Y+0          ; 4  the first run has started: Y of the
        nop                     ; 2  second run = 46

        ; ---- raster 45, cycles 9..54
        ; The first run started in raster 43 with MCBASE 0; Y expansion
        ; was off, so the expansion flip-flop is set and MCBASE grows by 3
        ; in rasters 44 and 45, to 6.
        stx SPRITE_Y+2          ; 4
        stx SPRITE_Y+4          ; 4
        stx SPRITE_Y+6          ; 4
        stx SPRITE_Y+8          ; 4
        stx SPRITE_Y+10         ; 4
        stx SPRITE_Y+12         ; 4  = 24
        lda MULTI_TABLE + FRAME     ; 4  record 0's multicolour value
        sta SPRITE_MULTI        ; 4  = 32
        sty SPRITE_Y_EXPAND     ; 4  Y expansion on: the flip-flop toggles
                                ;    to clear in cycle 55
        lda #FIRST_IRQ_LINE     ; 2
        sta VIC_RASTER          ; 4  = 42
        ldx #STRIP5_MASK        ; 2
        nop                     ; 2  = 46

        ; ---- raster 46
        ; Y expansion off in cycle 15 while the flip-flop is clear (the
        ; sprite crunch): MC, 9 after the three fetches, becomes
        ; ($2A & (MCBASE & MC)) | ($15 & (MCBASE | MC)) = 5 and MCBASE
        ; follows it in cycle 16. Expansion on again at once: the
        ; flip-flop, set by the write, toggles to clear in cycle 55, so
        ; raster 47 repeats offset 5 and line 0 (raster 48) shows it; from
        ; then on every data row shows on two lines, 5, 8, 8, 11, 11, ...
        lda #0                  ; 2
        sta SPRITE_Y_EXPAND-$ff,y ; 5  write (A = 0) in cycle 15
        sty SPRITE_Y_EXPAND     ; 4  = 11, on again
        sta IRQ_VECTOR          ; 4  the other frame's first stage at $xx00
        lda #\other             ; 2
        sta IRQ_VECTOR+1        ; 4  = 21
        lda SPRITE_MULTIS + FRAME   ; 4
        sta SPRITE_MULTI1       ; 4
        lda SPRITE_MULTIS + FRAME + 1 ; 4
        sta SPRITE_MULTI0       ; 4  = 37
        bit $ea                 ; 3
        nop                     ; 2
        nop                     ; 2
        nop                     ; 2  = 46

        ; ---- raster 47
        lda #D018_FIRST_PAIR    ; 2
        sta VIC_MEMORY          ; 4  before the sprite pointers of line 0
                                ;    are fetched (cycle 58)
        ldy #D011_PAIR          ; 2  = 8, Y: $38 for the rows' first lines
        lda #4                  ; 2
-       sec                     ; 2
        sbc #1                  ; 2
        bne -                   ; 3, 2 when done: 4 * 7 - 1 = 27
        .cerror (>*) != (>(*-2)), "the delay loop must not cross a page"
        bit $ea                 ; 3  = 40
        ; JSR takes cycles 49..54; the first opcode of the display program
        ; is fetched in cycle 55 and waits for cycle 9 of raster 48.
        jsr PROGRAM + FRAME         ;    the display program, raster 48..248

        lda #0
        sta SPRITE_Y_EXPAND
        asl VIC_IRQ_FLAGS       ; acknowledge raster 42
        jmp KERNAL_IRQ_EXIT
        .cerror (>first_stage) != (>*), "both stages must share a page"
        .endmacro


; ============================================================ part 1: $3000
        * = $3000
start
        sei
        lda #ALL_RAM
        sta CPU_PORT
        jsr setup               ; frame 1; returns with I/O and KERNAL in
        lda #>part1_irq.first_stage
        sta IRQ_VECTOR+1        ; (the low byte, $00, set by part 2)
        ldx #$2f
-       lda register_table,x    ; sprites, raster line 41, screen blanked
        sta $d000,x
        dex
        bpl -
        lda CIA2_DDR_A          ; bank bits of CIA 2 are outputs
        ora #$03
        sta CIA2_DDR_A

        lda #$00
        sta frame_high
        jsr generate            ; frame 0's display program at $1000

        ; Pair 64 is fetched right after the bank switch of pair 63 with the
        ; $D018 value of pair 63 (screen at +$0000), so the lower bank needs
        ; its screen row and sprite pointers at $0000.
        ldx #39
-       lda $2280,x
        sta $0280,x
        dex
        bpl -
        ldx #7
-       lda $23f8,x
        sta $03f8,x
        lda #0
        sta $7ff8,x             ; pointers of the screen above the picture
        dex
        bpl -

        lda #D018_ABOVE
        sta ZP_F8
        lda CIA1_IRQ            ; acknowledge whatever is pending
        asl VIC_IRQ_FLAGS
        cli
-       jmp -

; ============================================================ code generator
; Writes the display program of frame f (`frame_high` = $00 or $80, the
; high byte of $8000 f) from the frame's tables: for each line pair x = 0..99
;   x mod 4 = 0:   STY $D011                          (Y = $38)
;   x mod 4 = 1-3: LDA #$38 + 2 (x mod 4) / STA $D011
;   the block of record q = x + 1 (38 bytes):
;     LDA #colour of strip k / STA $D028 + k           for k = 0..4
;     LDA #colour of strip 5 | screen of pair q
;     SAX $D02D (colour below 8: X = $F7 clears bit 3) or STA $D02D
;     STA $D018                                      the screen of pair q
;     LDA #multicolour / STA $D01C
;   in the block of record 64 (during pair 63) the bank switch replaces the
;   $D018 store, moved to the end: LDA #mc / STA $D01C / INC $DD00
;   a re-arm slot (record q, offset 6 + 5k) of sprite e makes strip k's
;   pair LDA #212 / STA $D001 + 2e
; and after pair 99: LDA #$10 / STA $D011 / RTS.
; The main loop lies in part 1, its helpers in part 2.
generate
        lda #<PROGRAM
        sta out
        lda #>PROGRAM
        ora frame_high
        sta out+1
        lda #<MULTI_TABLE
        sta multis
        lda #>MULTI_TABLE
        ora frame_high
        sta multis+1
        ; the frame's re-arm slots, and the sprites that no slot names
        lda #<REARM_LINE
        sta column
        lda #>REARM_LINE
        ora frame_high
        sta column+1
        ldy #15
-       lda (column),y
        sta slots,y
        dey
        bpl -
        lda #0
        ldx #6
-       ldy slots+8,x
        cpy #1                  ; C set: a slot
        rol a
        dex
        bpl -
        eor #$7f
        sta unarmed

        lda #0
        sta pair
pair_loop
        lda pair
        and #3
        bne forced
        lda #OP_STY_ABS         ; the row's first line: Y = $38
        jsr emit
        jmp d011_address
forced  asl a
        adc #D011_PAIR          ; C clear
        pha
        lda #OP_LDA_IMM
        jsr emit
        pla
        jsr emit
        lda #OP_STA_ABS
        jsr emit
d011_address
        lda #<VIC_CONTROL1
        jsr emit_address

        ; the block of record q = pair + 1, strips 0..4
        lda #0
        sta strip
strip_loop
        ldx strip
        jsr colour_of_strip     ; A: the colour, Y: q, C clear
        sta value
        txa
        adc #<SPRITE_COLOUR+1
        sta register
        txa                     ; the slot offset of this strip: 6 + 5k
        asl a
        asl a
        adc strip
        adc #6
        sta slot_offset
        sty record
        ldx #6
-       lda slots+8,x
        cmp slot_offset
        bne +
        lda slots,x
        cmp record
        bne +
        lda #SPRITE_Y_THIRD     ; slot e = X re-arms sprite e here
        sta value
        txa
        asl a
        adc #<SPRITE_Y          ; C clear: X < 128
        sta register
+       dex
        bpl -
        jsr emit_pair
        inc strip
        lda strip
        cmp #5
        bne strip_loop

        ; strip 5, with the screen selection of pair q in its upper bits
        ldx #5
        jsr colour_of_strip
        sta register            ; (the colour, for the moment)
        jsr screen_of_pair
        ora register
        sta value
        lda #OP_LDA_IMM
        jsr emit
        lda value
        jsr emit
        lda register
        cmp #8
        lda #OP_SAX_ABS         ; colour below 8: store A AND $F7
        bcc +
        lda #OP_STA_ABS
+       jsr emit
        lda #<SPRITE_COLOUR+6
        jsr emit_address

        ; the multicolour store, or a spare re-arm
        ldy pair
        iny
        lda (multis),y
        sta value
        lda #<SPRITE_MULTI
        sta register
        cpy #FIRST_REARM_RECORD
        bcc no_spare
        cpy #LAST_REARM_RECORD+1
        bcs no_spare
        dey
        lda (multis),y
        iny
        cmp value
        bne no_spare
        lda unarmed
        beq no_spare
        ldx #$ff                ; the lowest sprite without a slot
-       inx
        lsr a
        bcc -
        lda bit_of_sprite,x
        eor unarmed
        sta unarmed
        lda #SPRITE_Y_THIRD
        sta value
        txa
        asl a
        adc #<SPRITE_Y          ; C clear
        sta register
no_spare
        cpy #64
        beq bank_switch
        lda #OP_STA_ABS
        jsr emit
        lda #<VIC_MEMORY
        jsr emit_address
        jsr emit_pair
        jmp pair_done
bank_switch
        jsr emit_pair
        lda #OP_INC_ABS
        jsr emit
        lda #<CIA2_PORT_A
        jsr emit
        lda #>CIA2_PORT_A
        jsr emit
pair_done
        inc pair
        lda pair
        cmp #100
        beq tail
        jmp pair_loop

tail    lda #D011_TAIL
        sta value
        lda #<VIC_CONTROL1
        sta register
        jsr emit_pair
        lda #OP_RTS
        jmp emit
        .cerror * > $31d0, "part 1 too long: ", * - $3000

        * = layout.register_table
; The values the start-up copies to $D000-$D02F. The picture is shown with
; horizontal scroll 0, so that all 320 columns lie inside the display
; window; sprite 0 at X 0 (double width: x 0..23 of the picture, under the
; FLI bug) and sprites 1..6 at X 48, 96, .. 288 (strips 0..5). The entries
; of $D021 and $D027-$D02F are bug_colour, written by the converter.
register_table
        .byte 0, SPRITE_Y_FIRST                 ; sprite 0: the FLI bug
        .for s = 1, s <= 6, s += 1              ; sprites 1..6: the strips
          .byte (48 * s) & $ff, SPRITE_Y_FIRST
        .next
        .byte 0, SPRITE_Y_FIRST                 ; sprite 7 (off)
        .byte $40                               ; $D010: sprite 6 at 288
        .byte $78                               ; $D011: blank (invalid mode)
        .byte FIRST_IRQ_LINE                    ; $D012
        .byte 0, 0                              ; $D013, $D014
        .byte $7f                               ; $D015: sprites 0..6 on
        .byte $08                               ; $D016: hires, 40 columns
        .byte $00                               ; $D017
        .byte $14                               ; $D018
        .byte $00                               ; $D019
        .byte $01                               ; $D01A: raster interrupt
        .byte $ff                               ; $D01B: sprites behind the bitmap
        .byte $00                               ; $D01C: single colour
        .byte $ff                               ; $D01D: double width
        .byte 0, 0                              ; $D01E, $D01F
        .byte 0                                 ; $D020: border black
        .byte 0                                 ; $D021: bug_colour
        .byte 0, 0, 0, 0, 0                     ; $D022-$D026
        .fill 9, 0                              ; $D027-$D02F: bug_colour
        .cerror * != layout.register_table + $30, "register table must end at $31FF"

        * = $3200
part1_irq #interrupts $0000, $02, >part2_irq.first_stage
end_of_part1
        .cerror * > layout.part1_limit, "part 1's interrupts too long"

; ============================================================ part 2: $B000
        * = $b000
; Called by part 1 with RAM everywhere ($01 = $34).
setup
        ; Frame 1's $CD00-$F6FF travels in the file at $7700-$A0FF.
        ldy #0
        sty source
        sty target
        lda #>layout.moved_to
        sta source+1
        lda #>layout.moved_from
        sta target+1
        ldx #layout.moved_length / 256
-       lda (source),y
        sta (target),y
        iny
        bne -
        inc source+1
        inc target+1
        dex
        bne -
        lda #<part2_irq.first_stage
        sta IRQ_VECTOR

        lda #$80
        sta frame_high
        jsr generate            ; frame 1's display program at $9000

        ldx #39                 ; pair 64's screen row and pointers, as in
-       lda $a280,x             ; part 1
        sta $8280,x
        dex
        bpl -
        ldx #7
-       lda $a3f8,x
        sta $83f8,x
        lda #0
        sta $fff8,x
        dex
        bpl -
        lda #KERNAL_AND_IO
        sta CPU_PORT
        lda #$01                ; no timer interrupts from CIA 1
        sta CIA1_IRQ
        rts

; ------------------------------------------------------------ generator helpers
; Writes A to the next byte of the display program. Keeps X.
emit    ldy #0
        sta (out),y
        inc out
        bne +
        inc out+1
+       rts

; Writes A and $D0: the rest of an absolute store into the VIC.
emit_address
        jsr emit
        lda #>VIC_MEMORY
        jmp emit

; Writes LDA #value / STA $D0xx (xx = register). Keeps X.
emit_pair
        lda #OP_LDA_IMM
        jsr emit
        lda value
        jsr emit
        lda #OP_STA_ABS
        jsr emit
        lda register
        jmp emit_address

; A := the colour of strip X in record q = pair + 1, Y := q, C clear.
colour_of_strip
        lda colour_table_low,x
        sta column
        lda colour_table_high,x
        ora frame_high
        sta column+1
        ldy pair
        iny
        lda (column),y
        and #$0f
        clc
        rts

; A := the $D018 value of pair q = pair + 1 (bitmap at +$2000, the screen
; in bits 4..7): upper screen 7 - (q mod 8) for q < 64; none for q = 64
; (the bank switch); lower screen q mod 4 (from 84 on (q + 1) mod 4) at
; +$2000 + $400n; $F8 for q = 100, below the picture.
screen_of_pair
        ldy pair
        iny
        tya
        cmp #64
        bcs +
        and #7
        eor #7
        asl a
        asl a
        asl a
        asl a
        ora #$08
        rts
+       beq upper_none
        cmp #100
        bcs below
        cmp #84
        bcc +
        adc #0                  ; C set: q + 1
+       and #3
        asl a
        asl a
        asl a
        asl a
        ora #$88
        rts
upper_none
        lda #$08
        rts
below   lda #D018_ABOVE
        rts

colour_table_low
        .byte <COLOUR_TABLES
colour_table_high
        .byte >COLOUR_TABLES
bit_of_sprite
        .byte 1, 2, 4, 8, 16, 32, 64
        .cerror * > $b200, "part 2 too long: ", * - $b000

        * = $b200
part2_irq #interrupts $8000, $00, >part1_irq.first_stage
end_of_part2
        .cerror * > layout.part2_limit, "part 2's interrupts too long"

        .cerror (<part1_irq.first_stage) != 0 || (<part2_irq.first_stage) != 0, "first stages at $xx00"
        .cerror (<part1_irq.second_stage) != (<part2_irq.second_stage), "second stages at the same offset"

; ============================================================ the layout
; The addresses the converter lays a .mui out by, exported at build time
; (64tass --labels-root=layout) into a header for the converter and the
; tests. Frame 1's are those of frame 0 plus frame_offset.
layout  .block
image_start     = $2100         ; the load address: the file's bytes start here
image_end       = $cd00         ; .. and end before here
entry           = start         ; SYS 12288
frame_offset    = $8000
part1_start     = $3000
part1_end       = end_of_part1
part1_limit     = $3300
part2_start     = $b000
part2_end       = end_of_part2
part2_limit     = $b300
; The values for $D000..$D02F; bug_colour goes to the entries of $D021 and
; $D027..$D02F.
register_table  = $31d0
; Sprite colour of strip s in record r (0..100) at colour_tables[s] + r, the
; $D01C value of record r at multicolour_table + r.
colour_tables   = COLOUR_TABLES
multicolour_table = MULTI_TABLE
sprite_multicolours = SPRITE_MULTIS
rearm_line      = REARM_LINE
rearm_offset    = REARM_OFFSET
; Frame 1's $CD00..$F6FF travels in the file at $7700..$A0FF.
moved_from      = $cd00
moved_to        = $7700
moved_length    = 42 * 256
        .bend
