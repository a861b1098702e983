; HDMA beside DMA: channel 1 runs HDMA to INIDISP while every frame starts a general DMA on
; channels 0 and 1. Channel 0 copies 10 KB to video RAM, long enough to run from the NMI past
; the start of the next frame; the HDMA on channel 1 starts there and cuts off the waiting
; general DMA on its own channel, so the table alone sets the picture:
;   lines   0-59   forced blank (black)
;   lines  60-159  the backdrop colour, full brightness (white)
;   lines 160-223  forced blank
; A general DMA that ran on channel 1 would copy 64 KB of bank 0 into INIDISP, ending with the
; byte just before the table ($0F: lit), which would light the rows the table blanks.
;
; Work RAM (bank $7E): $0000 "HDMA", $0004 frame counter (16-bit, counts NMIs).

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK HDMA DMA", $20, $00, $07, $00
CART_VECTORS nmi, ignore, reset, ignore

RESULT = $0000

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb                 ; data bank 0

  rep #$20
  lda #$4448          ; "HD"
  sta RESULT
  lda #$414D          ; "MA"
  sta RESULT+2
  stz RESULT+4
  sep #$20

  stz CGADD           ; backdrop white
  lda #$FF
  sta CGDATA
  lda #$7F
  sta CGDATA
  stz TM              ; no layers: the backdrop only
  stz TS

  ; Channel 1: HDMA, one byte a line to INIDISP.
  stz DMAP0 + $10
  stz BBAD0 + $10
  ldx #table
  stx A1T0L + $10
  stz A1B0 + $10
  lda #$02
  sta HDMAEN

  ; Channel 0: 10 KB from bank 0 to the video RAM data port, a word at a time.
  lda #$80
  sta VMAIN
  lda #$01
  sta DMAP0
  lda #<VMDATAL
  sta BBAD0
  stz A1B0

  lda #$80            ; NMI on
  sta NMITIMEN
: wai
  bra :-

nmi:
  rep #$20
  pha
  inc RESULT+4
  sep #$20
  lda RDNMI           ; acknowledge
  rep #$20
  stz VMADDL
  lda #$8000
  sta A1T0L
  lda #$2800
  sta DAS0L
  sep #$20
  lda #$03            ; channels 0 and 1
  sta MDMAEN
  rep #$20
  pla
ignore:
  rti

.segment "RODATA"

  .byte $0F           ; the last byte a 64 KB copy of bank 0 from the table would write
table:
  .byte 60, $80       ; 60 lines blank
  .byte 100, $0F      ; 100 lines lit
  .byte 1, $80        ; blank from line 160 on
  .byte 0
