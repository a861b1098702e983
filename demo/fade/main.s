; Fade: the master brightness written as fast as the CPU can, a picture on screen throughout.
;
; BG1 (mode 0) shows a grid of 8x8 tiles in all 32 of its colours over a back-drop, the other
; colours of the palette filled too. Then, with the direct page on the PPU registers, the
; program writes $2100 in a loop of its own, full brightness and half brightness in turn
; (sta $00; stx $00; bra), some hundred times a line, for ever: the benchmark's brightness
; workload.

.p816
.smart

.include "snes.inc"
.include "header.inc"
.include "tiles.inc"

CART_HEADER "MIRVAK FADE", $20, $00, $05, $00
CART_VECTORS ignore, ignore, reset, ignore

MAP_WORD = $0400   ; BG1 map at VRAM word $0400, tiles from word $1000

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb

  ; The palette: colour i = i * $0111 (15 bits), every one of the 256 entries.
  stz CGADD
  ldx #$0000
  rep #$20
  .a16
  lda #$0000
palette:
  sep #$20
  .a8
  sta CGDATA
  xba
  sta CGDATA
  xba
  rep #$20
  .a16
  clc
  adc #$0111
  and #$7FFF
  inx
  cpx #256
  bne palette
  sep #$20
  .a8

  ; Tile 1 at word $1008 (2-bit tiles are eight words): its four colours in quarters.
  lda #$80
  sta VMAIN
  ldx #$1008
  stx VMADDL
  ldx #$0000
: lda tile,x
  sta VMDATAL
  inx
  lda tile,x
  sta VMDATAH
  inx
  cpx #tile_end - tile
  bne :-

  ; The map: tile 1 everywhere, its palette (0-7) stepping along the row.
  ldx #MAP_WORD
  stx VMADDL
  rep #$20
  .a16
  ldy #$0000
: tya
  and #$0007
  xba
  asl
  asl
  ora #$0001
  sta VMDATAL
  iny
  cpy #1024
  bne :-
  sep #$20
  .a8

  lda #(MAP_WORD >> 8) & $FC
  sta BG1SC
  lda #$01
  sta BG12NBA
  stz BGMODE
  lda #$01
  sta TM

  ; The loop: D on the PPU registers, A and X the two brightness values.
  rep #$20
  .a16
  lda #$2100
  tcd
  sep #$30
  .a8
  .i8
  lda #$0F
  ldx #$07
loop:
  sta $00
  stx $00
  bra loop

ignore:
  rti

.segment "RODATA"

tile:
  TILE2 "11112222", "11112222", "11112222", "11112222", "33330000", "33330000", "33330000", "33330000"
tile_end:
