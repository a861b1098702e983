; Pad test: after every frame's automatic joypad read, copies the pad words into work RAM.
;
; Work RAM layout (bank $7E):
;   $0000  "PADT"          magic, written once the copying runs
;   $0004  frame counter   16-bit, counts NMIs
;   $0006  pad 1           16-bit, JOY1 ($4218/$4219)
;   $0008  pad 2           JOY2
;   $000A  pad 3           JOY3 (multitap)
;   $000C  pad 4           JOY4 (multitap)
;   $000E  pad 1 serial    16-bit, pad 1 read bit by bit through $4016 (B first)

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK PADTEST", $20, $00, $07, $00
CART_VECTORS nmi, ignore, reset, ignore

RESULT = $0000

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb                 ; data bank 0: work RAM mirror at $0000-$1FFF

  rep #$20
  ldx #$0000
: stz RESULT,x        ; clear the result area
  inx
  inx
  cpx #$0010
  bne :-
  lda #$4150          ; "PA"
  sta RESULT
  lda #$5444          ; "DT"
  sta RESULT+2
  sep #$20

  lda #$81            ; NMI on, automatic joypad read on
  sta NMITIMEN
main:
  wai
  bra main

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda RDNMI           ; acknowledge
: lda HVBJOY          ; wait for the automatic read to finish
  and #$01
  bne :-
  rep #$20
  inc RESULT+4
  lda JOY1L
  sta RESULT+6
  lda JOY2L
  sta RESULT+8
  lda JOY3L
  sta RESULT+10
  lda JOY4L
  sta RESULT+12

  ; The same pad 1 word through the serial port: strobe, then 16 reads, B first.
  sep #$20
  lda #$01
  sta JOYSER0
  stz JOYSER0
  rep #$20
  stz RESULT+14
  ldx #16
: sep #$20
  lda JOYSER0
  lsr a               ; bit 0 into carry
  rep #$20
  rol RESULT+14
  dex
  bne :-

  plx
  pla
ignore:
  rti
