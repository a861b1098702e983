; Mirvak's demo cartridge: a sky that fades from night blue to dusk, a field of diamonds
; drifting behind rolling hills, the title in front, eight balls riding a sine wave, a star that
; the joypad moves, and a little tune from the sound CPU.
;
; Video memory (word addresses):
;   $0000  background tiles, 4 bits per pixel (near and far layers)
;   $2000  text tiles, 2 bits per pixel
;   $4000  sprite tiles
;   $6000  near layer map (BG1), $6400 far layer map (BG2), $6800 text map (BG3)
;
; Work RAM (bank $7E, seen at $0000-$1FFF in bank $00):
;   $0000  frame counter (16-bit)
;   $0002  joypad 1 as read after the frame's automatic read (16-bit)
;   $0004  star x, $0006 star y (16-bit each)
;   $0200  sprite table copy, 544 bytes, sent to the PPU in every vertical blank

.p816
.smart

.include "snes.inc"
.include "header.inc"
.include "tiles.inc"

CART_HEADER "MIRVAK DEMO", $20, $00, $07, $00
CART_VECTORS nmi, ignore, reset, ignore

frame     = $0000
pad       = $0002
star_x    = $0004
star_y    = $0006
scratch   = $0010
oam_copy  = $0200
OAM_SIZE  = 544
BALLS     = 8

; DMA channel 0 from ROM bank 0 into a PPU port: mode, port (low byte of $21xx), source, length.
.macro DMA0 mode, port, source, length
  lda #mode
  sta DMAP0
  lda #port
  sta BBAD0
  ldx #.loword(source)
  stx A1T0L
  lda #^source
  sta A1B0
  ldx #length
  stx DAS0L
  lda #$01
  sta MDMAEN
.endmacro

; Sets the VRAM word address, incrementing after each high-byte write.
.macro VRAM_AT address
  lda #$80
  sta VMAIN
  ldx #address
  stx VMADDL
.endmacro

.segment "CODE"

reset:
  sei
  clc
  xce                     ; native mode
  rep #$38                ; 16-bit A, X, Y; binary arithmetic
  .a16
  .i16
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  sep #$20
  .a8
  pha
  plb                     ; data bank 0
  lda #$80
  sta INIDISP             ; forced blank while video memory is filled
  stz NMITIMEN
  stz HDMAEN
  stz MDMAEN

  ; Every PPU register from $2101 to $2133 starts at 0 (scroll registers get two writes).
  ldx #$2101
: stz a:$0000,x
  stz a:$0000,x
  inx
  cpx #$2134
  bne :-

  ; Work RAM $0000-$1FFF cleared (the stack at the top is empty at this point).
  rep #$20
  .a16
  ldx #$0000
: stz a:$0000,x
  inx
  inx
  cpx #$1F00
  bne :-
  sep #$20
  .a8

  ; Video memory and colours cleared from a zero byte.
  VRAM_AT $0000
  DMA0 $09, <VMDATAL, zero, $0000   ; 64 KB, fixed source, low/high ports
  stz CGADD
  DMA0 $0A, <CGDATA, zero, 512       ; fixed source, one port twice

  ; Graphics and colours.
  stz CGADD
  DMA0 $02, <CGDATA, palette, palette_end - palette
  VRAM_AT $0000
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $2000
  DMA0 $01, <VMDATAL, font_tiles, font_tiles_end - font_tiles
  VRAM_AT $4000
  DMA0 $01, <VMDATAL, sprite_tiles_top, sprite_tiles_bottom - sprite_tiles_top
  VRAM_AT $4100
  DMA0 $01, <VMDATAL, sprite_tiles_bottom, sprite_tiles_end - sprite_tiles_bottom

  jsr build_maps
  jsr init_sprites
  jsr start_tune

  ; Mode 1 with the text layer in front; layers at the addresses above.
  lda #$09
  sta BGMODE
  lda #$60
  sta BG1SC
  lda #$64
  sta BG2SC
  lda #$68
  sta BG3SC
  lda #$00
  sta BG12NBA
  lda #$02
  sta BG34NBA
  lda #$02                ; sprites 8x8 / 16x16, tiles at $4000
  sta OBSEL
  lda #$17                ; BG1, BG2, BG3 and sprites on the main screen
  sta TM
  ; The diamonds glow half into the sky behind them: the sub screen holds only the backdrop.
  stz TS
  lda #$02                ; colour maths with the sub screen
  sta CGWSEL
  lda #$42                ; add, halved, on BG2
  sta CGADSUB
  ; Text four pixels lower than its map row.
  lda #$FC
  sta BG3VOFS
  lda #$FF
  sta BG3VOFS

  ; The sky: HDMA channel 1 rewrites colour 0 every eight lines.
  lda #$03
  sta DMAP0 + $10
  lda #<CGADD
  sta BBAD0 + $10
  ldx #.loword(sky_hdma)
  stx A1T0L + $10
  lda #^sky_hdma
  sta A1B0 + $10
  lda #$02
  sta HDMAEN

  rep #$20
  .a16
  lda #120
  sta star_x
  lda #150
  sta star_y
  sep #$20
  .a8

  lda #$81                ; NMI and the automatic joypad read
  sta NMITIMEN
  lda #$0F
  sta INIDISP             ; full brightness

main_loop:
  wai
  ; The joypad, once the automatic read is over.
: lda HVBJOY
  and #$01
  bne :-
  rep #$20
  .a16
  lda JOY1L
  sta pad
  inc frame
  jsr move_star
  jsr move_balls
  sep #$20
  .a8
  bra main_loop

; The star follows the D-pad, two pixels per frame, inside the picture.
move_star:
  .a16
  lda pad
  bit #PAD_LEFT
  beq :+
  dec star_x
  dec star_x
: bit #PAD_RIGHT
  beq :+
  inc star_x
  inc star_x
: bit #PAD_UP
  beq :+
  dec star_y
  dec star_y
: bit #PAD_DOWN
  beq :+
  inc star_y
  inc star_y
:
  ; Keep x in 0-240 and y in 16-192 (negative values wrap to large ones first).
  lda star_x
  cmp #$8000
  bcc :+
  lda #0
: cmp #241
  bcc :+
  lda #240
: sta star_x
  lda star_y
  cmp #16
  bcs :+
  lda #16
: cmp #193
  bcc :+
  lda #192
: sta star_y

  ; Sprite 8 is the star; A flips it, B spins its palette to the ball's.
  sep #$20
  .a8
  lda star_x
  sta oam_copy + 8 * 4
  lda star_y
  sta oam_copy + 8 * 4 + 1
  lda #$02
  sta oam_copy + 8 * 4 + 2
  lda #$32                ; priority 3, palette 1
  bit pad
  bpl :+                  ; pad bit 7: A
  ora #$40                ; flipped left to right
: bit pad + 1
  bpl :+                  ; pad bit 15: B
  and #$F1                ; palette 0
: sta oam_copy + 8 * 4 + 3
  rep #$20
  .a16
  rts

; Ball i rides x = frame + 32 i, y = 88 + sine (3 frame + 24 i).
move_balls:
  .a16
  ldx #0                  ; sprite table offset
  ldy #0                  ; ball number
@ball:
  sep #$20
  .a8
  tya
  asl a
  asl a
  asl a
  asl a
  asl a                   ; 32 i
  clc
  adc frame
  sta oam_copy,x          ; x
  tya
  asl a
  asl a
  asl a
  sta scratch             ; 8 i
  asl a
  clc
  adc scratch             ; 24 i
  sta scratch
  lda frame
  asl a
  clc
  adc frame               ; 3 frame
  clc
  adc scratch
  rep #$20
  .a16
  and #$00FF
  phx
  tax
  sep #$20
  .a8
  lda sine,x
  plx
  clc
  adc #88
  sta oam_copy + 1,x      ; y
  stz oam_copy + 2,x      ; tile 0
  lda #$30                ; priority 3, palette 0
  sta oam_copy + 3,x
  rep #$20
  .a16
  inx
  inx
  inx
  inx
  iny
  cpy #BALLS
  bne @ball
  rts

; Far layer: a diamond in every other cell. Near layer: hills along the bottom. Text: the
; title and a line under it.
build_maps:
  .a8
  ; BG2 map at $6400.
  VRAM_AT $6400
  rep #$20
  .a16
  ldy #0
@row:
  ldx #0
@cell:
  txa
  sta scratch
  tya
  eor scratch
  and #$0001
  beq :+
  lda #$0C01              ; tile 1, palette 3
: sta VMDATAL
  inx
  cpx #32
  bne @cell
  iny
  cpy #32
  bne @row

  ; BG1 map at $6000: rows 0-19 empty, 20 hill tops, 21-31 hill bodies; every fourth column
  ; one row taller, so the skyline rolls.
  sep #$20
  .a8
  VRAM_AT $6000
  rep #$20
  .a16
  ldy #0
@hrow:
  ldx #0
@hcell:
  txa
  and #$0004
  beq @low
  ; Taller column: its top is one row higher.
  cpy #19
  bcc @empty
  beq @top
  bra @body
@low:
  cpy #20
  bcc @empty
  beq @top
@body:
  lda #$0803              ; tile 3, palette 2
  bra @put
@top:
  lda #$0802              ; tile 2, palette 2
  bra @put
@empty:
  lda #$0000
@put:
  sta VMDATAL
  inx
  cpx #32
  bne @hcell
  iny
  cpy #32
  bne @hrow

  ; BG3 text rows.
  sep #$20
  .a8
  VRAM_AT $6800 + 4 * 32 + 13
  ldx #0
: lda title_text,x
  cmp #TEXT_END
  beq :+
  sta VMDATAL
  lda #$24                ; palette 1, in front
  sta VMDATAH
  inx
  bra :-
:
  VRAM_AT $6800 + 6 * 32 + 7
  ldx #0
: lda subtitle_text,x
  cmp #TEXT_END
  beq :+
  sta VMDATAL
  lda #$24
  sta VMDATAH
  inx
  bra :-
:
  rts

; Sends the tune to the sound CPU through its boot program's port protocol and starts it.
; Without an answering sound CPU the demo goes on silently.
start_tune:
  .a8
  rep #$20
  .a16
  ldy #0
: lda APUIO0              ; ports 0/1 read $AA/$BB when the boot program waits
  cmp #$BBAA
  beq @ready
  dey
  bne :-
  sep #$20
  .a8
  rts
@ready:
  .a16
  ; A block to $0200: the address on ports 2/3, non-zero on port 1, $CC on port 0.
  ldx #$0200
  stx APUIO2
  sep #$20
  .a8
  lda #$01
  sta APUIO1
  lda #$CC
  sta APUIO0
: cmp APUIO0
  bne :-
  ; Each byte on port 1 with its index on port 0, echoed back when taken.
  ldy #0
@send:
  lda tune_program,y
  sta APUIO1
  tya
  sta APUIO0
: cmp APUIO0
  bne :-
  iny
  cpy #tune_program_end - tune_program
  bne @send
  ; Run from $0200: the address on ports 2/3, 0 on port 1, the index plus two on port 0.
  ldx #$0200
  stx APUIO2
  stz APUIO1
  tya
  inc a
  sta APUIO0
  rts

; Every sprite off screen, sprites 0-8 large.
init_sprites:
  .a8
  ldx #0
: stz oam_copy,x          ; x
  lda #$F0
  sta oam_copy + 1,x      ; y below the picture
  stz oam_copy + 2,x
  stz oam_copy + 3,x
  inx
  inx
  inx
  inx
  cpx #512
  bne :-
  lda #$AA                ; sprites 0-3 and 4-7 large
  sta oam_copy + 512
  sta oam_copy + 513
  lda #$02                ; sprite 8 large
  sta oam_copy + 514
  ldx #515
: stz oam_copy,x
  inx
  cpx #OAM_SIZE
  bne :-
  rts

; Vertical blank: the sprite table and the scroll positions.
nmi:
  rep #$30
  .a16
  .i16
  pha
  phx
  phy
  sep #$20
  .a8
  lda RDNMI               ; acknowledge
  stz OAMADDL
  stz OAMADDH
  lda #$00
  sta DMAP0
  lda #<OAMDATA
  sta BBAD0
  ldx #oam_copy
  stx A1T0L
  stz A1B0
  ldx #OAM_SIZE
  stx DAS0L
  lda #$01
  sta MDMAEN

  ; Far layer: half speed across, quarter speed down. Near layer: one pixel per frame.
  rep #$20
  .a16
  lda frame
  lsr a
  sep #$20
  .a8
  sta BG2HOFS
  xba
  sta BG2HOFS
  rep #$20
  .a16
  lda frame
  lsr a
  lsr a
  sep #$20
  .a8
  sta BG2VOFS
  xba
  sta BG2VOFS
  lda frame
  sta BG1HOFS
  lda frame + 1
  sta BG1HOFS

  rep #$30
  .a16
  .i16
  ply
  plx
  pla
ignore:
  rti

.segment "RODATA"

zero:
  .byte 0

; Colours, BGR 5-5-5.
.define RGB(r, g, b) ((r) | ((g) << 5) | ((b) << 10))
palette:
  .word RGB(1, 2, 10)                                   ; 0: sky (redrawn by HDMA)
  .word 0, 0, 0
  .word 0, RGB(31, 31, 31), RGB(4, 2, 8), RGB(31, 28, 8) ; 4-7: text
  .res 24 * 2
  ; 32-47: hills
  .word 0, RGB(2, 8, 3), RGB(4, 14, 5), RGB(8, 20, 6), RGB(14, 24, 8)
  .res 11 * 2
  ; 48-63: diamonds
  .word 0, RGB(6, 4, 16), RGB(10, 8, 22), RGB(18, 16, 28)
  .res 12 * 2
  .res 64 * 2
  ; 128-143: balls
  .word 0, RGB(12, 1, 2), RGB(24, 4, 4), RGB(31, 16, 6), RGB(31, 31, 28)
  .res 11 * 2
  ; 144-159: star
  .word 0, RGB(20, 12, 0), RGB(31, 26, 4), RGB(31, 31, 24)
  .res 12 * 2
palette_end:

.include "art.inc"
.include "tune.inc"

; Text last: the character map below turns letters into font tile numbers (a space is tile 0,
; so strings end in TEXT_END).
TEXT_END = $FF
FONT_CHARMAP
title_text:
  .byte "MIRVAK", TEXT_END
subtitle_text:
  .byte "SUPER NES EMULATOR", TEXT_END
