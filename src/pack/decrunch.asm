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
; The builder fills in the three words of the parameter block.

        .cpu "6502"

; The next bit into the carry, inline where every token passes.
next_bit .macro
        asl bits
        bne +
        jsr refill
+
        .endm

; Zero page, saved at the start and restored before the displayer starts.
bits            = $f5           ; bit buffer: bits left, then a 1 as end mark
length          = $f6           ; 2 bytes
count           = $f8
from            = $f9           ; copy source, one above the next byte
dst             = $fb           ; image, one above the next byte written
src             = $fd           ; stream, one above the next byte read
SAVED_ZP        = bits
SAVED_SIZE      = $ff - SAVED_ZP
PROCESSOR_PORT  = $01
ALL_RAM         = $34           ; RAM also under BASIC, KERNAL and I/O
ROMS_AND_IO     = $37           ; as BASIC leaves it

        * = $0801
basic_line
        .word basic_end, 10     ; link, line number 10
        .byte $9e               ; SYS
        .text format("%d", start)
        .byte 0
basic_end
        .word 0                 ; end of the program

start
        jmp decrunch
; Parameter block, filled by the program builder.
parameters
stream_end      .word 0         ; one above the packed stream's top byte
image_end       .word 0         ; one above the picture's top byte
entry           .word 0         ; the displayer's start
        .cerror <entry == $ff, "JMP (entry) must not cross a page"

offset          .word 0         ; of the last match

decrunch
        php
        sei                     ; no interrupts while the KERNAL is out
        ldx #SAVED_SIZE - 1
-       lda SAVED_ZP,x
        sta saved,x
        dex
        bpl -
        lda PROCESSOR_PORT
        pha
        lda #ALL_RAM            ; matches may copy from $A000..$BFFF
        sta PROCESSOR_PORT
        lda stream_end
        sta src
        lda stream_end+1
        sta src+1
        lda image_end
        sta dst
        lda image_end+1
        sta dst+1
        lda #1                  ; the first repeated offset
        sta offset
        lda #0
        sta offset+1
        lda #$80                ; empty: the first bit takes a byte
        sta bits

; Each gamma number's first bit is tested inline: most runs hold one
; literal, most offsets are below 257 and most matches are 2 bytes long.
literal_run
        #next_bit
        bcc literals            ; 1: a single literal
        jsr get_byte            ; Y = 0
        tax
        lda dst
        bne +
        dec dst+1
+       dec dst
        txa
        sta (dst),y
        jmp after_literals
literals
        jsr gamma_more
        lda src                 ; the run's bytes lie in the stream in the
        sta from                ; order they are written, downwards
        lda src+1
        sta from+1
        jsr copy
        lda from
        sta src
        lda from+1
        sta src+1
after_literals
        #next_bit
        bcs new_match
        jsr gamma               ; repeated match
        jsr copy_match
next_token
        #next_bit
        bcc literal_run
new_match
        #next_bit               ; gamma(high + 1)
        bcc +
        ldx #0                  ; 1: high 0
        beq low_byte
+       jsr gamma_more
        lda length+1
        bne finished            ; 256: the end of the stream
        ldx length
        dex
low_byte
        stx offset+1
        jsr get_byte
        clc                     ; offset = high * 256 + low + 1
        adc #1
        sta offset
        bcc +
        inc offset+1
+       #next_bit               ; gamma(length - 1)
        bcc +
        lda #2                  ; 1: length 2
        sta length
        lda #0
        sta length+1
        beq ++
+       jsr gamma_more
        inc length
        bne +
        inc length+1
+       jsr copy_match
        jmp next_token

finished
        pla
        sta PROCESSOR_PORT
        ldx #SAVED_SIZE - 1
-       lda saved,x
        sta SAVED_ZP,x
        dex
        bpl -
        plp
        jmp (entry)

; Copies `length` bytes from the image `offset` bytes above the next one.
; Matches shorter than 256 bytes (nearly all) lower the image pointer first
; and copy from `offset` above it with Y alone; longer ones go through copy.
copy_match
        ldy length
        lda length+1
        bne +
        sec
        lda dst
        sbc length
        sta dst
        bcs +
        dec dst+1
+       clc
        lda dst
        adc offset
        sta from
        lda dst+1
        adc offset+1
        sta from+1
        lda length+1
        bne copy
-       dey
        lda (from),y
        sta (dst),y
        tya
        bne -
        rts

; Copies `length` bytes from below `from` to below `dst`, downwards, and
; leaves both pointers at the last byte copied. Downwards, so a match may
; overlap the bytes it writes (offset 1 repeats one byte).
copy
        ldy length
        beq whole_pages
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
        bcs +
        dec dst+1
+
-       dey
        lda (from),y
        sta (dst),y
        tya
        bne -
whole_pages
        ldx length+1
        beq +
-       dec from+1              ; 256 bytes each
        dec dst+1
        ldy #0
        jsr copy_down
        dex
        bne -
+       rts

; Copies bytes Y - 1 down to 0 (Y = 0: all 256) from (from) to (dst).
copy_down
-       dey
        lda (from),y
        sta (dst),y
        tya
        bne -
        rts

; A number n >= 1 (see pack/crunch.h) into `length`; gamma_more when its
; first bit, a 0, has been read.
gamma_more
        lda #1
        sta length
        lsr a
        sta length+1
        beq gamma_data          ; always
gamma
        lda #1
        sta length
        lsr a
        sta length+1
-       #next_bit
        bcs +                   ; 1: the end
gamma_data
        #next_bit
        rol length
        rol length+1
        bcc -                   ; always: lengths stay below 65536
+       rts

; The bit buffer ran empty: the next 8 bits, the first into the carry.
refill  jsr get_byte
        sec
        rol a
        sta bits
        rts

; The next byte of the stream (downwards) into A.
get_byte
        lda src
        bne +
        dec src+1
+       dec src
        ldy #0
        lda (src),y
        rts

saved   .fill SAVED_SIZE, 0
end_of_decruncher

; ============================================================ the layout
; The build turns the labels of this scope (64tass --labels-root=layout)
; into a header for the program builder and the tests: the one region of
; the program, and the addresses it patches or the tests check.
layout  .block
program_start   = basic_line    ; the file's bytes start here
program_end     = end_of_decruncher
program_limit   = end_of_decruncher ; the packed stream follows at once
sys_address     = start         ; where the BASIC line's SYS goes
stream_end_word = stream_end    ; the three words the builder fills in
image_end_word  = image_end
entry_word      = entry
saved_zero_page = SAVED_ZP      ; $F5..$FE, restored before the displayer
        .bend
