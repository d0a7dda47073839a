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

from            = $f9           ; copy source, one above the next byte
dst             = $fb           ; image, one above the next byte written
src             = $fd           ; stream, one above the next byte read
SAVED_ZP        = from          ; the six bytes restored before the start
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

; Working variables.
length          .word 0
offset          .word 0
bits            .byte 0         ; bit buffer: bits left, then a 1 as end mark
count           .byte 0

decrunch
        php
        sei                     ; no interrupts while the KERNAL is out
        ldx #5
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

literal_run
        jsr gamma
        lda src                 ; the run's bytes lie in the stream in the
        sta from                ; order they are written, downwards
        lda src+1
        sta from+1
        jsr copy
        lda from
        sta src
        lda from+1
        sta src+1
        jsr get_bit
        bcs new_match
        jsr gamma               ; repeated match
        jsr copy_match
next_token
        jsr get_bit
        bcc literal_run
new_match
        jsr gamma               ; high byte of offset - 1, plus 1
        lda length+1
        bne finished            ; 256: the end of the stream
        ldx length
        dex
        stx offset+1
        jsr get_byte
        sta offset              ; offset = high * 256 + low + 1
        inc offset
        bne +
        inc offset+1
+       jsr gamma               ; length - 1
        inc length
        bne +
        inc length+1
+       jsr copy_match
        jmp next_token

finished
        pla
        sta PROCESSOR_PORT
        ldx #5
-       lda saved,x
        sta SAVED_ZP,x
        dex
        bpl -
        plp
        jmp (entry)

; Copies `length` bytes from the image `offset` bytes above the next one.
copy_match
        clc
        lda dst
        adc offset
        sta from
        lda dst+1
        adc offset+1
        sta from+1
        ; fall through

; Copies `length` bytes from below `from` to below `dst`, downwards, and
; leaves both pointers at the last byte copied. Downwards, so a match may
; overlap the bytes it writes (offset 1 repeats one byte).
copy
        lda length
        beq +
        jsr block
+       ldx length+1
        beq +
-       lda #0                  ; 256 bytes
        jsr block
        dex
        bne -
+       rts

; Lowers both pointers by A bytes (0 = 256) and copies those bytes, the
; highest first.
block
        tay
        bne +
        dec from+1
        dec dst+1
        jmp block_copy
+       sta count
        sec
        lda from
        sbc count
        sta from
        bcs +
        dec from+1
+       sec
        lda dst
        sbc count
        sta dst
        bcs block_copy
        dec dst+1
block_copy
-       dey
        lda (from),y
        sta (dst),y
        tya
        bne -
        rts

; A number n >= 1 (see pack/crunch.h) into `length`.
gamma
        lda #1
        sta length
        lda #0
        sta length+1
-       jsr get_bit
        bcs +
        jsr get_bit
        rol length
        rol length+1
        jmp -
+       rts

; The next bit into the carry.
get_bit
        asl bits
        bne +
        jsr get_byte
        sec
        rol a
        sta bits
+       rts

; The next byte of the stream (downwards) into A.
get_byte
        lda src
        bne +
        dec src+1
+       dec src
        ldy #0
        lda (src),y
        rts

saved   .fill 6
end_of_decruncher
