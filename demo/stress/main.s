; Mirvak's stress cartridge: loads the machine the way a demanding game does, for the benchmark
; and the determinism test. Two scenes take turns every 128 frames:
;   scene 0: mode 0, four scrolling layers, BG1 bent line by line, a window on BG1 and on the
;            colour maths, BG3/BG4 added in from the sub screen, a colour-0 gradient and a
;            fixed-colour fade by HDMA, 128 moving sprites;
;   scene 1: mode 7, the plane turning and zooming, fixed colour added, the same sprites.
; Sound: all eight voices play on two looping samples, every voice feeding the echo, one voice
; re-keyed at a new pitch every step.
;
; Video memory (word addresses):
;   $0000  mode 7 map (low bytes) and characters (high bytes)
;   $4000  BG tiles, 2 bits per pixel (tiles from 256 on are blank)
;   $5000  BG1 map, $5400 BG2, $5800 BG3, $5C00 BG4
;   $6000  sprite tiles
;
; Work RAM (bank $7E, seen at $0000-$1FFF in bank $00):
;   $0000  frame counter (16-bit)
;   $0002  scene (0 or 1)
;   $0200  sprite table copy, 544 bytes, sent to the PPU in every vertical blank

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK STRESS", $20, $00, $07, $00
CART_VECTORS nmi, ignore, reset, ignore

frame     = $0000
scene     = $0002
scratch   = $0010
layer     = $0014
oam_copy  = $0200
OAM_SIZE  = 544
SPRITES   = 128

; DMA channel 0 from bank 0 into a PPU port: mode, port (low byte of $21xx), source, length.
.macro DMA0 mode, port, source, length
  lda #mode
  sta DMAP0
  lda #port
  sta BBAD0
  ldx #.loword(source)
  stx A1T0L
  lda #^(source)
  sta A1B0
  ldx #length
  stx DAS0L
  lda #$01
  sta MDMAEN
.endmacro

; Sets the VRAM word address and the increment mode ($80: after the high byte, $00: low).
.macro VRAM_AT address, mode
  lda #mode
  sta VMAIN
  ldx #address
  stx VMADDL
.endmacro

; HDMA channel n: mode, port, table.
.macro HDMA_CHANNEL n, mode, port, table
  lda #mode
  sta DMAP0 + $10 * n
  lda #port
  sta BBAD0 + $10 * n
  ldx #.loword(table)
  stx A1T0L + $10 * n
  lda #^(table)
  sta A1B0 + $10 * n
.endmacro

.segment "CODE"

reset:
  NATIVE_RESET
  pha
  plb
  lda #$80
  sta INIDISP             ; forced blank while video memory is filled
  stz NMITIMEN
  stz HDMAEN
  stz MDMAEN

  ldx #$2101
: stz a:$0000,x
  stz a:$0000,x
  inx
  cpx #$2134
  bne :-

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

  VRAM_AT $0000, $80
  DMA0 $09, <VMDATAL, zero, $0000   ; all 64 KB cleared
  ; Tiles for the layers (64, seen four times over as tiles 0-255) and the sprites.
  VRAM_AT $4000, $80
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $4200, $80
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $4400, $80
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $4600, $80
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $6000, $80
  DMA0 $01, <VMDATAL, sprite_tiles, sprite_tiles_end - sprite_tiles

  jsr build_palette
  jsr build_maps
  jsr build_mode7
  jsr init_sprites
  jsr start_sound

  ; Registers that stay for both scenes.
  lda #$50
  sta BG1SC
  lda #$54
  sta BG2SC
  lda #$58
  sta BG3SC
  lda #$5C
  sta BG4SC
  lda #$44
  sta BG12NBA
  sta BG34NBA
  lda #$03                ; sprites 8x8 / 16x16, tiles at $6000
  sta OBSEL
  lda #$02                ; window 1 on BG1
  sta W12SEL
  stz W34SEL
  lda #$20                ; window 1 for the colour window
  sta WOBJSEL
  stz TSW
  stz WBGLOG
  stz WOBJLOG
  lda #$80                ; mode 7 centre (128, 128)
  sta M7X
  stz M7X
  sta M7Y
  stz M7Y

  ; HDMA: 1 colour 0 gradient, 2 BG1 bend, 3 window edges, 4 fixed-colour fade.
  HDMA_CHANNEL 1, $03, <CGADD, gradient_hdma
  HDMA_CHANNEL 2, $02, <BG1HOFS, bend_hdma
  HDMA_CHANNEL 3, $01, <WH0, window_hdma
  HDMA_CHANNEL 4, $00, <COLDATA, fade_hdma

  jsr set_scene

  lda #$81                ; NMI and the automatic joypad read
  sta NMITIMEN
  lda #$0F
  sta INIDISP

main_loop:
  wai
  rep #$20
  .a16
  inc frame
  sep #$20
  .a8
  jsr move_sprites
  bra main_loop

; Sprite i: x = 2 i + frame (i + 1 for odd i), y = 96 + sine (5 i + 2 frame) / 2; four tile
; pairs, eight palettes, every second group of eight flipped.
move_sprites:
  .a8
  ldx #0                  ; table offset
  ldy #0                  ; sprite number
@next:
  tya
  asl a
  clc
  adc frame
  sta scratch
  tya
  and #$01
  beq :+
  lda scratch
  clc
  adc frame
  sta scratch
: lda scratch
  sta oam_copy,x
  tya
  asl a
  asl a
  sta scratch
  tya
  clc
  adc scratch             ; 5 i
  clc
  adc frame
  clc
  adc frame
  rep #$20
  .a16
  and #$00FF
  phx
  tax
  sep #$20
  .a8
  lda sine,x
  plx
  cmp #$80
  ror a                   ; signed halving
  clc
  adc #96
  sta oam_copy + 1,x
  tya
  and #$03
  asl a
  sta oam_copy + 2,x      ; tile 0, 2, 4, 6
  tya
  and #$07
  asl a
  ora #$20                ; priority 2, palette i mod 8
  sta scratch
  tya
  and #$08
  asl a
  asl a
  asl a                   ; $40: flipped left to right
  ora scratch
  sta oam_copy + 3,x
  inx
  inx
  inx
  inx
  iny
  cpy #SPRITES
  bne @next
  rts

; The registers of the current scene.
set_scene:
  .a8
  lda scene
  bne @mode7
  lda #$00                ; mode 0: four 2-bit layers
  sta BGMODE
  lda #$17                ; BG1-BG3 and sprites on the main screen
  sta TM
  lda #$0C                ; BG3 and BG4 on the sub screen
  sta TS
  lda #$12                ; no maths outside the window; add the sub screen
  sta CGWSEL
  lda #$63                ; add halved on BG1, BG2 and the backdrop
  sta CGADSUB
  lda #$01                ; BG1 masked by the window on the main screen
  sta TMW
  lda #$1E
  sta HDMAEN
  rts
@mode7:
  lda #$07
  sta BGMODE
  lda #$11                ; the plane and the sprites
  sta TM
  stz TS
  stz M7SEL
  stz CGWSEL              ; add the fixed colour everywhere
  lda #$01                ; on the plane
  sta CGADSUB
  stz TMW                 ; no window on the plane
  lda #$12
  sta HDMAEN
  rts

; Vertical blank: sprites, scroll positions, the scene and its animation.
nmi:
  rep #$30
  .a16
  .i16
  pha
  phx
  phy
  sep #$20
  .a8
  lda RDNMI
  stz OAMADDL
  stz OAMADDH
  stz DMAP0
  lda #<OAMDATA
  sta BBAD0
  ldx #oam_copy
  stx A1T0L
  stz A1B0
  ldx #OAM_SIZE
  stx DAS0L
  lda #$01
  sta MDMAEN

  ; The scene changes every 128 frames.
  lda frame
  asl a
  lda #0
  rol a
  cmp scene
  beq :+
  sta scene
  jsr set_scene
:
  lda scene
  beq :+
  jmp @mode7
:
  ; The bend moves one line a frame: its table start walks through 64 entries.
  rep #$20
  .a16
  lda frame
  and #$003F
  sta scratch
  asl a
  clc
  adc scratch             ; 3 bytes an entry
  clc
  adc #.loword(bend_hdma)
  tax
  sep #$20
  .a8
  stx A1T0L + $20
  ; BG2 across at the frame rate, BG3 down, BG4 both ways at half speed.
  lda frame
  sta BG2HOFS
  lda frame + 1
  sta BG2HOFS
  lda frame
  sta BG3VOFS
  lda frame + 1
  sta BG3VOFS
  rep #$20
  .a16
  lda frame
  lsr a
  sep #$20
  .a8
  sta BG4HOFS
  xba
  sta BG4HOFS
  xba
  sta BG4VOFS
  xba
  sta BG4VOFS
  lda frame
  sta BG1VOFS
  stz BG1VOFS
  jmp @done

@mode7:
  ; a = d = 2 cos t, b = -c = 2 sin t, with t = frame in 256ths of a turn.
  rep #$20
  .a16
  lda frame
  clc
  adc #64                 ; cosine
  and #$00FF
  tax
  sep #$20
  .a8
  lda sine,x
  jsr signed_to_a16
  sta M7A
  xba
  sta M7A
  xba
  sta M7D
  xba
  sta M7D
  rep #$20
  .a16
  lda frame
  and #$00FF
  tax
  sep #$20
  .a8
  lda sine,x
  jsr signed_to_a16
  sta M7B
  xba
  sta M7B
  xba
  rep #$20
  .a16
  eor #$FFFF
  inc a
  sep #$20
  .a8
  sta M7C
  xba
  sta M7C
  ; The plane drifts.
  lda frame
  sta BG1HOFS
  lda frame + 1
  and #$1F
  sta BG1HOFS
  lda frame
  sta BG1VOFS
  lda frame + 1
  and #$1F
  sta BG1VOFS

@done:
  rep #$30
  .a16
  .i16
  ply
  plx
  pla
ignore:
  rti

; The signed byte in A (8-bit) as a 16-bit 8.8 value, doubled: A holds the low byte, B the high.
signed_to_a16:
  .a8
  rep #$20
  .a16
  and #$00FF
  cmp #$0080
  bcc :+
  ora #$FF00
: asl a
  sep #$20
  .a8
  rts

; 256 colours: a spread over red, green and blue.
build_palette:
  .a8
  stz CGADD
  rep #$20
  .a16
  ldy #0
@colour:
  tya
  and #$001F
  sta scratch             ; red from the low bits
  tya
  and #$00F8
  asl a
  asl a                   ; green: i / 8 in bits 5-9
  ora scratch
  sta scratch
  tya
  eor #$00FF
  and #$00F8
  xba
  lsr a                   ; blue: (255 - i) / 8 in bits 10-14
  and #$7C00
  ora scratch
  sep #$20
  .a8
  sta CGDATA
  xba
  sta CGDATA
  rep #$20
  .a16
  iny
  cpy #256
  bne @colour
  sep #$20
  .a8
  rts

; Four 32x32 maps: entry i is tile i mod 256 with palette (row mod 8); a quarter of the cells
; (where column + row + layer is 3 mod 4) hold a blank tile so the layers behind show.
; BG2 and BG4 have their cells in front.
build_maps:
  .a8
  VRAM_AT $5000, $80
  rep #$20
  .a16
  stz layer
@layer:
  ldy #0
@cell:
  tya
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  clc
  adc layer
  sta scratch             ; row + layer
  tya
  and #$001F
  clc
  adc scratch
  and #$0003
  cmp #$0003
  bne :+
  lda #300                ; blank
  bra @put
: tya
  and #$00E0
  asl a
  asl a
  asl a
  asl a
  asl a                   ; palette = row mod 8
  sta scratch
  tya
  and #$00FF
  ora scratch
  sta scratch
  lda layer
  and #$0001
  beq :+
  lda #$2000              ; in front
: ora scratch
@put:
  sta VMDATAL
  iny
  cpy #1024
  bne @cell
  inc layer
  lda layer
  cmp #4
  bne @layer
  sep #$20
  .a8
  rts

; Mode 7: the map bytes (increment after the low byte) and the character bytes (after the
; high byte), each 16 KB from ROM.
build_mode7:
  .a8
  VRAM_AT $0000, $00
  DMA0 $00, <VMDATAL, mode7_map, $4000
  VRAM_AT $0000, $80
  DMA0 $00, <VMDATAH, mode7_chars, $4000
  rts

; Every sprite on screen; sprites 0-63 large.
init_sprites:
  .a8
  ldx #0
: stz oam_copy,x
  inx
  cpx #512
  bne :-
  lda #$AA
: sta oam_copy,x
  inx
  cpx #512 + 16
  bne :-
: stz oam_copy,x
  inx
  cpx #OAM_SIZE
  bne :-
  rep #$20
  .a16
  stz frame
  sep #$20
  .a8
  jmp move_sprites

; Sends the sound program through the sound CPU's boot protocol and starts it. Without an
; answering sound CPU the cartridge goes on silently.
start_sound:
  .a8
  rep #$20
  .a16
  ldy #0
: lda APUIO0
  cmp #$BBAA
  beq @ready
  dey
  bne :-
  sep #$20
  .a8
  rts
@ready:
  .a16
  APU_SEND_AND_RUN sound_program, sound_program_end, $0200
  rts

.segment "RODATA"

zero:
  .byte 0

.define RGB(r, g, b) ((r) | ((g) << 5) | ((b) << 10))

; Colour 0 from deep blue to orange, four lines a step (CGADD twice, then the colour).
gradient_hdma:
  .repeat 56, i
    .byte 4, 0, 0
    .word RGB(i / 2, i / 4, 27 - i / 3)
  .endrepeat
  .byte 0

; BG1 across, one line an entry: 64 entries more than the picture, so the start can walk.
bend_hdma:
  .repeat 288, i
    .byte 1
    .word (24 + (24 * (((i * 5) .mod 64) - 32)) / 32) & $3FF
  .endrepeat
  .byte 0

; Window 1: a diamond in the middle of the picture, two lines an entry.
window_hdma:
  .repeat 112, i
    .if i < 56
      .byte 2, 128 - 2 * i, 128 + 2 * i
    .else
      .byte 2, 128 - 2 * (111 - i), 128 + 2 * (111 - i)
    .endif
  .endrepeat
  .byte 0

; The fixed colour: red and blue rise and fall over the picture, eight lines an entry.
fade_hdma:
  .repeat 28, i
    .if i < 14
      .byte 8, $A0 | i
    .else
      .byte 8, $A0 | (27 - i)
    .endif
  .endrepeat
  .byte 0

.include "sine.inc"
.include "sound.inc"
.include "art.inc"


; The mode 7 plane, made at assembly time: a 128x128 map of 4x4-cell checks over characters
; 1-4, and 256 characters of 8x8 bytes, character n in colours 16 n to 16 n + 15 in a swirl.
.segment "MODE7MAP"
mode7_map:
  .repeat $4000, i
    .byte ((((i & 127) >> 2) ^ (i >> 9)) & 3) + 1
  .endrepeat
.segment "MODE7CHARS"
mode7_chars:
  .repeat $4000, i
    .byte ((i >> 2) & $F0) | ((i ^ (i >> 3)) & $0F)
  .endrepeat
