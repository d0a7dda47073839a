; The start of a self-starting picture program: a BASIC line "10 SYS2061",
; then this decruncher, then the packed picture (see pack/crunch.h for the
; stream). RUN starts the decruncher, which unpacks the picture into its
; place, from its last byte down to its first, and jumps to the picture's
; displayer as if the user had loaded the picture and typed SYS 12288.
;
; Unpacking downwards lets the stream stay where LOAD put it: it starts
; below the picture's first byte, and every image byte is written only once
; the stream bytes at its address have been read (the program builder checks
; this against the stream, see pack/program.cpp).
;
; Assembled in eight forms (64tass -D), the builder takes the smallest that fits:
;   CODED  literals come as codes of the stream's own literal table, else
;          as plain bytes
;   HIGH   the picture reaches the BASIC ROM's addresses: unpack with all
;          RAM visible, so that matches may copy from $A000..$BFFF
;   CLASSES offsets come in the stream's offset classes, else as
;          gamma(high + 1) and the low byte
; The builder fills in the words marked "filled in".

        .cpu "6502"

; The next bit into the carry, inline where most bits are read.
next_bit .macro
        asl bits
        bne +
        jsr refill
+
        .endm

; The set-up: the screen off, the ports, the zero page (a segment: its
; labels are the program's own).
set_up_body .segment
        lda #SCREEN_OFF         ; no bad lines: with the screen off the
        sta VIC_CONTROL1        ; VIC takes no cycle from the processor,
                                ; so unpacking takes the cycles counted for
                                ; it (the displayer sets up the VIC anew)
        .if HIGH
        lda #ALL_RAM
        sta PROCESSOR_PORT
        .endif
        ldx #init_end - init - 1
-       lda init,x
        sta bits,x
        dex
        bpl -
        .endsegment

; Zero page. Both displayers work in $F0..$FE themselves and never return
; to BASIC, so these need no saving.
bits            = $f0           ; bit buffer: bits left, then a 1 as end mark
dst             = $f1           ; image, one above the next byte written (2)
offset          = $f3           ; of the last match, minus 1 (2)
length          = $f5           ; (2)
from            = $f7           ; copy source, one above the next byte (2)
; The stream pointer, one above the next byte read, is the operand of the
; load in get_byte, so that reading leaves X and Y alone.
PROCESSOR_PORT  = $01
VIC_CONTROL1    = $d011
SCREEN_OFF      = $0b           ; display off, 25 rows, YSCROLL 3
ALL_RAM         = $34           ; RAM also under BASIC, KERNAL and I/O
ROMS_AND_IO     = $37           ; as BASIC leaves it

; The offset classes: per class its bits, and its base (the first offset
; - 1) low and high, the stream's top 48 bytes, which the builder puts at
; the decruncher's end instead (see pack/program.cpp).
OFFSET_CLASSES  = 16

; The literal table of a CODED stream, built at the start from the code
; lengths in the stream: the literals by code (by length, then by value),
; and per code length the number of codes less one and the literals up to
; the length's last code.
; Above the picture, below the I/O area.
        .if HIGH
symbols         = $ce00
        .else
symbols         = $9e00
        .endif
lengths         = symbols - $100        ; the code lengths, by literal
code_less       = symbols + $100        ; [1..15]
code_next       = symbols + $110        ; [1..15]
MAX_CODE_LENGTH = 15

        * = $0801
basic_line
        .word basic_end, 10     ; link, line number 10
        .byte $9e               ; SYS
        .text format("%d", start)
        .byte 0
basic_end
        .word 0                 ; end of the program

start
        php
        sei                     ; no interrupts while unpacking
        .if CLASSES && !CODED
        jsr set_up              ; (placed after the loop, which then
                                ; starts low enough in its page)
        .else
        #set_up_body
        .if CODED
        jsr build_table
        .endif
        .endif

; The first token is a literal run; after it a bit: 0 repeated match,
; 1 new match; after a match: 0 literal run, 1 new match.
literal_run
        jsr gamma
        .if CODED
        lda dst+1               ; runs into the coded pages come as codes,
        cmp #0                  ; filled in: the lowest coded page
                                ; a part of a page first, then page by page
coded_page = * - 1
        bcc plain_literals
        ldy length              ; as copy does: length's low byte first,
        beq coded_pages         ; then a page at a time
        sec
        lda dst
        sbc length
        sta dst
        bcs coded_bytes
        dec dst+1
; One literal: a canonical code, read a bit at a time. Below the shortest
; length there are no codes: those bits are taken as they come. Then v is
; the code's value among the codes of its length: below their number a
; literal, else it goes on among the longer codes. Every length from the
; shortest to the longest has codes (see literal_code.h), and v stays
; below 128, so that the shift leaves the carry clear and one subtraction
; both tests and steps on.
coded_bytes
        lda #0
        ldx #0                  ; filled in: the shortest length - 1
shortest_1 = * - 1
        beq +
-       #next_bit
        rol a
        dex
        bne -
        ldx #0                  ; filled in: the same
shortest_2 = * - 1
+
-       #next_bit
        rol a
        inx
        sbc code_less,x         ; less the number of codes of this length
        bcs -                   ; no borrow: a longer code
        adc code_next,x         ; v + the codes before this length
        tax
        lda symbols,x
        dey
        sta (dst),y
        bne coded_bytes
coded_pages
        lda length+1
        beq after_literals
        lda dst+1               ; a whole page more: coded while it starts
        cmp #0                  ; in the coded pages (filled in: the same)
coded_page_2 = * - 1
        bcc plain_pages
        dec length+1
        dec dst+1
        bne coded_bytes         ; always: the image lies above page 0
plain_pages
        sty length              ; Y = 0: the rest, whole pages, come plain
plain_literals
        .endif
        lda stream              ; the run's bytes lie in the stream in the
        sta from                ; order they are written, downwards
        lda stream+1
        sta from+1
        jsr copy
        lda from
        sta stream
        lda from+1
        sta stream+1
after_literals
        #next_bit
        bcs new_match
        jsr gamma               ; a repeated match: its length
        bcs match               ; always: a number ends on a 1
        .if CLASSES
; A new match: its offset's class in four bits, then the class's bits:
; from 8 on, the high ones and then the low byte whole.
new_match
        lda #$e0                ; three 1s: the fourth bit shifts out a 0
-       #next_bit
        rol a
        bcs -
        tax
        ldy class_bits,x
        cpy #8
        bcc short_offset
        tya                     ; the carry set: less 8
        sbc #8
        tay
        jsr offset_bits
        sta offset+1
        clc
        jsr get_byte
        bcc add_base            ; always: get_byte leaves the carry clear
short_offset
        jsr offset_bits
        ldy #0
        sty offset+1
add_base                        ; the carry clear
        adc class_base_low,x
        sta offset
        lda offset+1
        adc class_base_high,x
        sta offset+1
        jsr gamma               ; gamma(length - 1)
        inc length
        bne match
        inc length+1
        beq finished            ; 65536: the end of the stream
        .else
new_match
        jsr gamma               ; gamma(high + 1)
        ldx length+1
        bne finished            ; 256: the end of the stream
        ldx length
        dex
        stx offset+1
        clc
        jsr get_byte
        sta offset
        jsr gamma               ; gamma(length - 1)
        inc length
        bne match
        inc length+1
        .endif
match
        sec                     ; from = dst + offset + 1
        lda dst
        adc offset
        sta from
        lda dst+1
        adc offset+1
        sta from+1
        jsr copy
        #next_bit
        bcs new_match
        jmp literal_run

finished
        .if HIGH
        lda #ROMS_AND_IO
        sta PROCESSOR_PORT
        .endif
        plp
        jmp 0                   ; filled in: the displayer's start
entry = * - 2

        .if CODED
; The table from the code lengths, the stream's first numbers: literal v's
; length as gamma(n) of its change d from literal v - 1's (0 before
; literal 0), n = 2d + 1 for d >= 0, -2d below; length 0 for a literal
; that never comes.
build_table
        ldx #0
        stx from                ; the length before: none
decode_length
        jsr gamma
        lda length
        lsr a
        bcs +                   ; odd: up by A
        eor #$ff                ; even: down by A, + ~A + 1
        sec
        .byte $24               ; (bit zp: skips the clc)
+       clc
        adc from
        sta from
        sta lengths,x
        inx
        bne decode_length
        ldy #0                  ; literals placed so far
        lda #1
        sta length              ; the code length placed now
build_length
        sty from                ; the literals before this length
        ldx #0
-       lda lengths,x
        cmp length
        bne +
        txa
        sta symbols,y
        iny
+       inx
        bne -
        ldx length
        tya
        sta code_next,x
        clc
        sbc from
        sta code_less,x
        inx
        stx length
        cpx #MAX_CODE_LENGTH + 1
        bne build_length
        rts
        .endif

; Copies `length` (at least 1) bytes from below `from` to below `dst`,
; downwards, so that a match may overlap the bytes it writes (offset 1
; repeats one byte); leaves both pointers at the last byte copied.
copy
        ldx length+1
        ldy length
        beq next_page
        sec                     ; lower both pointers by length's low byte
        lda from
        sbc length
        sta from
        bcs +
        dec from+1
        sec
+       lda dst
        sbc length
        sta dst
        bcs copy_bytes
        dec dst+1
copy_bytes
        dey
        lda (from),y
        sta (dst),y
        tya
        bne copy_bytes
next_page                       ; then 256 bytes for each page of length
        txa
        beq +
        dex
        dec from+1
        dec dst+1
        bne copy_bytes          ; always: the image lies above page 0
+       rts
copy_end


; A number n >= 1 (see pack/crunch.h) into `length`.
gamma
        lda #1
        sta length
        lsr a
        sta length+1
-       #next_bit
        bcs +                   ; 1: the end
        #next_bit
        rol length
        rol length+1
        bcc -                   ; always: numbers stay below 65536
+       rts

; The bit buffer ran empty: the next 8 bits, the first into the carry.
; Keeps A (the literal being decoded). Shares its read with get_byte: the
; carry set marks a refill.
refill
        pha
        sec

; With the carry clear: the next byte of the stream (downwards) into A.
get_byte
        lda stream
        beq stream_page         ; once a page (not taken: no page crossing
next_in_page                    ; of a taken branch for the count to miss)
        dec stream
        lda $ffff               ; filled in: one above the stream's top byte
stream = * - 2
        bcc +
        rol a                   ; the carry in as the end mark
        sta bits
        pla
+       rts
stream_page
        dec stream+1
        bne next_in_page        ; always: the stream lies above page 0
get_byte_end

        .if CLASSES
; Y bits (below 8) into A, the first the highest; leaves the carry clear
; (the bits shift into a clear A) or as it was (no bits).
offset_bits
        lda #0
        dey
        bmi +
-       #next_bit
        rol a
        dey
        bpl -
+       rts
offset_bits_end
        .endif

        .if CLASSES && !CODED
set_up
        #set_up_body
        rts
        .endif

init                            ; copied to bits, dst, offset
        .byte $80               ; empty: the first bit takes a byte
image_end       .word 0         ; filled in: one above the picture's top byte
        .word 0                 ; the first offset is 1
init_end
        .if CLASSES
class_bits      .fill OFFSET_CLASSES, 0 ; filled in: the offset classes
class_base_low  .fill OFFSET_CLASSES, 0
class_base_high .fill OFFSET_CLASSES, 0
        .endif
end_of_decruncher

; A taken branch to another page takes a cycle more, which the builder's
; count (pack/decrunch.cpp) leaves out: the code run for every token, byte
; and bit lies within a page a routine. The code table's building, run
; once, takes the program's page crossing (some 4000 cycles uncounted).
same_page .function start, end
        .endf start >> 8 == (end - 1) >> 8
        .cerror !same_page(literal_run, finished), "the token loop crosses a page"
        .cerror !same_page(copy, copy_end), "copy crosses a page"
        .cerror !same_page(gamma, refill), "gamma crosses a page"
        .if CLASSES
        .cerror !same_page(offset_bits, offset_bits_end), "offset_bits crosses a page"
        .cerror !same_page(class_bits, class_bits + OFFSET_CLASSES), "the class bits cross a page"
        .cerror !same_page(class_base_low, class_base_high + OFFSET_CLASSES), "the class bases cross a page"
        .endif
        .cerror !same_page(refill, stream_page), "refill crosses a page"

; ============================================================ the layout
; The build turns the labels of this scope (64tass --labels-root=layout)
; into a header for the program builder and the tests: the one region of
; the program, and the addresses it patches or the tests check.
layout  .block
program_start   = basic_line    ; the file's bytes start here
program_end     = end_of_decruncher
program_limit   = end_of_decruncher ; the packed stream follows at once
sys_address     = start         ; where the BASIC line's SYS goes
stream_end_word = stream        ; the words the builder fills in
        .if CLASSES
class_table_start = class_bits ; the offset classes, 48 bytes
        .else
class_table_start = 0
        .endif
image_end_word  = image_end
entry_word      = entry
coded           = CODED
classes         = CLASSES
high            = HIGH
        .if CODED
coded_page_bytes = [coded_page, coded_page_2]
shortest_bytes  = [shortest_1, shortest_2]
        .else
coded_page_bytes = [0, 0]
shortest_bytes  = [0, 0]
        .endif
table_start     = lengths       ; built by CODED forms, above the picture
table_end       = code_next + MAX_CODE_LENGTH + 1
        .bend
