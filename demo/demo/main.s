; Mirvak's demo cartridge, two scenes that take turns every few seconds and on START.
; The picture: a sky that fades from night blue to dusk, a field of diamonds drifting behind
; rolling hills, the title in front. The floor: a plaza in mode 7 turning and gliding away to
; the horizon, dark but for a spotlight around the star. In both, eight balls ride a sine
; wave, the joypad moves the star, and a little tune plays from the sound CPU.
;
; Video memory (word addresses):
;   $0000  mode 7 floor: map in the low bytes of $0000-$3FFF, tiles in the high bytes
;   $4000  sprite tiles
;   $5000  background tiles, 4 bits per pixel (near and far layers)
;   $6000  near layer map (BG1), $6400 far layer map (BG2), $6800 text map (BG3)
;   $7000  text tiles, 2 bits per pixel
;
; Work RAM (bank $7E, seen at $0000-$1FFF in bank $00):
;   $0000  frame counter (16-bit)
;   $0002  joypad 1 as read after the frame's automatic read (16-bit)
;   $0004  star x, $0006 star y (16-bit each)
;   $0020  scene state and the floor's camera (see below)
;   $0200  sprite table copy, 544 bytes, sent to the PPU in every vertical blank
;   $0800  the floor's HDMA tables, two sets: the one being shown and the one being filled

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

scene       = $0020       ; 0 the picture, 1 the floor (8-bit)
shown_scene = $0021       ; the scene the PPU registers are set up for (8-bit)
scene_timer = $0022       ; frames since the last change (16-bit)
last_pad    = $0024       ; pad of the frame before, for START presses (16-bit)
cam_x       = $0026       ; floor camera, map pixels in 10.6 fixed point (16-bit each)
cam_y       = $0028
m7_x        = $002A       ; centre of the floor's rotation, map pixels (16-bit each)
m7_y        = $002C
angle       = $002E       ; heading of the tables being filled (8-bit)
floor_phase = $002F       ; 0: A, D and the spotlight go in next, 1: B and C (8-bit)
tables_full = $0030       ; the tables being filled are complete (8-bit)
front       = $0031       ; table set being shown, 0 or 1 (8-bit)
mul_m       = $0032       ; multiplier of scale_line, 0-127 (16-bit)
mul_neg     = $0034       ; 0, or $FFFF when the product is negated (16-bit)
mul_lo      = $0036       ; (16-bit)
back_ab     = $0038       ; the table set being filled: M7A/M7B, M7C/M7D, window (16-bit each)
back_cd     = $003A
back_win    = $003C
spot_x      = $003E       ; spotlight centre (16-bit each)
spot_y      = $0040
spot_w      = $0042

SCENE_FRAMES = 480        ; eight seconds a scene

; The floor's HDMA tables: M7A/M7B and M7C/M7D, FLOOR_TOP flat lines then one entry per line
; in two runs of 76, and the colour window, one entry per line in two runs of 112.
MAT_AB0 = $0800
MAT_CD0 = $0A80
MAT_AB1 = $0D00
MAT_CD1 = $0F80
WIN0    = $1200
WIN1    = $1400
MAT_RUN = 76
MAT_RUN2 = 6 + 4 * MAT_RUN      ; offset of the second run's count byte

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
  NATIVE_RESET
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
  VRAM_AT $5000
  DMA0 $01, <VMDATAL, bg_tiles, bg_tiles_end - bg_tiles
  VRAM_AT $7000
  DMA0 $01, <VMDATAL, font_tiles, font_tiles_end - font_tiles
  VRAM_AT $4000
  DMA0 $01, <VMDATAL, sprite_tiles_top, sprite_tiles_bottom - sprite_tiles_top
  VRAM_AT $4100
  DMA0 $01, <VMDATAL, sprite_tiles_bottom, sprite_tiles_end - sprite_tiles_bottom

  jsr build_maps
  jsr build_floor_vram
  jsr init_floor_tables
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
  lda #$55
  sta BG12NBA
  lda #$07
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
  jsr check_scene
  lda scene
  and #$00FF
  beq :+
  jsr build_floor
: sep #$20
  .a8
  bra main_loop

; START, or SCENE_FRAMES frames in one scene, changes the scene. The floor's tables are filled
; before it is shown, so that its first frame is whole.
check_scene:
  .a16
  lda last_pad
  eor #$FFFF
  and pad                 ; buttons pressed since the frame before
  ldx pad
  stx last_pad
  and #PAD_START
  bne @change
  inc scene_timer
  lda scene_timer
  cmp #SCENE_FRAMES
  bcs @change
  rts
@change:
  stz scene_timer
  lda scene
  and #$00FF
  beq @to_floor
  sep #$20
  .a8
  stz scene
  rep #$20
  .a16
  rts
@to_floor:
  sep #$20
  .a8
  stz floor_phase
  rep #$20
  .a16
  jsr build_floor         ; both halves of the tables
  jsr build_floor
  sep #$20
  .a8
  lda #1
  sta scene
  rep #$20
  .a16
  rts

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
  APU_SEND_AND_RUN tune_program, tune_program_end, $0200
  rts

; The floor's video memory: tiles into the high bytes from tile 1 on (tile 0 stays clear), then
; the 128 map rows into the low bytes.
build_floor_vram:
  .a8
  lda #$80
  sta VMAIN
  ldx #64
  stx VMADDL
  DMA0 $00, <VMDATAH, floor_tiles, floor_tiles_end - floor_tiles
  stz VMAIN               ; step after each low byte
  ldx #$0000
  stx VMADDL
  ldy #0                  ; map row
@row:
  rep #$20
  .a16
  tya
  and #$000F
  bne @squares
  lda #.loword(floor_row_line)
  bra @send
@squares:
  tya
  and #$0003
  asl a
  tax
  lda floor_row_kinds,x
@send:
  sta A1T0L
  sep #$20
  .a8
  stz DMAP0
  lda #<VMDATAL
  sta BBAD0
  lda #^floor_row_line
  sta A1B0
  ldx #128
  stx DAS0L
  lda #$01
  sta MDMAEN
  iny
  cpy #128
  bne @row
  rts

; The fixed parts of both table sets: counts, the flat matrix above the floor, the end marks.
.macro MAT_HEADER base, first, second
  lda #FLOOR_TOP
  sta base
  ldx #first
  stx base + 1
  ldx #second
  stx base + 3
  lda #$80 | MAT_RUN
  sta base + 5
  sta base + MAT_RUN2
  stz base + MAT_RUN2 + 1 + 4 * MAT_RUN
.endmacro
.macro WIN_HEADER base
  lda #$80 | 112
  sta base
  sta base + 225
  stz base + 450
.endmacro
init_floor_tables:
  .a8
  MAT_HEADER MAT_AB0, $0100, $0000
  MAT_HEADER MAT_CD0, $0000, $0100
  MAT_HEADER MAT_AB1, $0100, $0000
  MAT_HEADER MAT_CD1, $0000, $0100
  WIN_HEADER WIN0
  WIN_HEADER WIN1
  rts

; One frame of the floor: the camera moves every frame; the next table set is filled in two
; frames (A, D and the spotlight, then B and C), as the heading turns every other frame, and
; is shown from the vertical blank after it is complete.
build_floor:
  .a16
  lda angle
  and #$00FF
  tax
  jsr sine_signed
  cmp #$8000
  ror a                   ; half: the camera glides up to a pixel a frame
  eor #$FFFF
  sec
  adc cam_x               ; forward is -(sin, cos) on the map
  sta cam_x
  txa
  clc
  adc #64
  and #$00FF
  tax
  jsr sine_signed
  cmp #$8000
  ror a
  eor #$FFFF
  sec
  adc cam_y
  sta cam_y
  ldx #6
  lda cam_x
: lsr a
  dex
  bne :-
  sta m7_x
  ldx #6
  lda cam_y
: lsr a
  dex
  bne :-
  sta m7_y

  lda tables_full
  and #$00FF
  beq :+
  rts                     ; the last set is not shown yet
: lda floor_phase
  and #$00FF
  beq @phase0
  jmp @phase1
@phase0:
  lda frame
  lsr a
  sep #$20
  .a8
  sta angle
  rep #$20
  .a16
  jsr select_back
  lda angle
  clc
  adc #64                 ; cosine
  and #$00FF
  jsr set_mul
  ldx #0                  ; floor line, times two
  ldy #6                  ; table offset
@ad:
  jsr scale_line
  sta (back_ab),y         ; A
  iny
  iny
  sta (back_cd),y         ; D
  iny
  iny
  inx
  inx
  cpx #2 * MAT_RUN
  bne :+
  iny                     ; the second run's count
: cpx #2 * FLOOR_LINES
  bne @ad
  jsr build_spot
  sep #$20
  .a8
  lda #1
  sta floor_phase
  rep #$20
  .a16
  rts
@phase1:
  lda angle
  and #$00FF
  jsr set_mul
  ldx #0
  ldy #6
@bc:
  jsr scale_line
  iny
  iny
  sta (back_ab),y         ; B
  dey
  dey
  eor #$FFFF
  inc a
  sta (back_cd),y         ; C = -B
  iny
  iny
  iny
  iny
  inx
  inx
  cpx #2 * MAT_RUN
  bne :+
  iny
: cpx #2 * FLOOR_LINES
  bne @bc
  sep #$20
  .a8
  stz floor_phase
  lda #1
  sta tables_full
  rep #$20
  .a16
  rts

; A = sine127[X], sign extended.
sine_signed:
  .a16
  lda sine127,x
  and #$00FF
  cmp #$0080
  bcc :+
  ora #$FF00
: rts

; mul_m and mul_neg from sine127[A] (A 0-255).
set_mul:
  .a16
  tax
  lda sine127,x
  and #$00FF
  cmp #$0080
  bcc @positive
  eor #$00FF
  inc a
  sta mul_m
  lda #$FFFF
  sta mul_neg
  rts
@positive:
  sta mul_m
  stz mul_neg
  rts

; A = floor_scale[X / 2] * sine / 127, signed, from two 8 x 8 products of the CPU's multiplier:
; (high byte * m) * 2 + (low byte * m) / 128.
scale_line:
  .a16
  sep #$20
  .a8
  lda mul_m
  sta WRMPYA
  lda floor_scale,x
  sta WRMPYB
  nop                     ; eight cycles for the product
  nop
  nop
  nop
  rep #$20
  .a16
  lda RDMPYL
  asl a
  xba
  and #$00FF
  sta mul_lo
  sep #$20
  .a8
  lda mul_m
  sta WRMPYA
  lda floor_scale + 1,x
  sta WRMPYB
  nop
  nop
  nop
  nop
  rep #$20
  .a16
  lda RDMPYL
  asl a
  clc
  adc mul_lo
  eor mul_neg             ; negated when the sine is
  sec
  sbc mul_neg
  rts

; The table set not being shown.
select_back:
  .a16
  lda front
  and #$00FF
  bne @set0
  lda #MAT_AB1
  sta back_ab
  lda #MAT_CD1
  sta back_cd
  lda #WIN1
  sta back_win
  rts
@set0:
  lda #MAT_AB0
  sta back_ab
  lda #MAT_CD0
  sta back_cd
  lda #WIN0
  sta back_win
  rts

; Window 1 per line: a disc of SPOT_RADIUS around the star, clipped to the picture; lines it
; misses get left 255, right 0, an empty window.
build_spot:
  .a16
  lda star_x
  clc
  adc #8
  sta spot_x
  lda star_y
  clc
  adc #8
  sta spot_y
  ldx #0                  ; line
  ldy #1                  ; table offset
@line:
  txa
  sec
  sbc spot_y
  bpl :+
  eor #$FFFF
  inc a
: cmp #SPOT_RADIUS
  bcs @none
  phx
  tax
  lda spot_half_width,x
  and #$00FF
  plx
  sta spot_w
  lda spot_x
  sec
  sbc spot_w
  bpl :+
  lda #0
: sep #$20
  .a8
  sta (back_win),y        ; left
  rep #$20
  .a16
  lda spot_x
  clc
  adc spot_w
  cmp #256
  bcc :+
  lda #255
: sep #$20
  .a8
  iny
  sta (back_win),y        ; right
  rep #$20
  .a16
  bra @next
@none:
  lda #$00FF
  sta (back_win),y
  iny
@next:
  iny
  inx
  cpx #112
  bne :+
  iny                     ; the second run's count
: cpx #224
  bne @line
  rts

; Vertical blank: the PPU set up for the scene now shown.
apply_scene:
  .a8
  lda shown_scene
  bne @floor
  lda #$09
  sta BGMODE
  lda #$17
  sta TM
  lda #$02
  sta CGWSEL
  lda #$42
  sta CGADSUB
  stz WOBJSEL
  lda #$E0                ; fixed colour black
  sta COLDATA
  stz BG1VOFS
  stz BG1VOFS
  ldx #.loword(sky_hdma)
  stx A1T0L + $10
  lda #$02
  sta HDMAEN
  rts
@floor:
  lda #$07
  sta BGMODE
  stz M7SEL               ; the map repeats, no flips
  lda #$20                ; maths outside the colour window only, with the fixed colour
  sta CGWSEL
  lda #$81                ; subtract, on the floor only
  sta CGADSUB
  lda #$20                ; the colour window is window 1
  sta WOBJSEL
  ldx #.loword(sky7_hdma)
  stx A1T0L + $10
  ; Channels 2 and 3: the matrix, two registers written twice; 4: window 1's edges.
  lda #$03
  sta DMAP0 + $20
  sta DMAP0 + $30
  lda #<M7A
  sta BBAD0 + $20
  lda #<M7C
  sta BBAD0 + $30
  lda #$01
  sta DMAP0 + $40
  lda #<WH0
  sta BBAD0 + $40
  lda #$7E
  sta A1B0 + $20
  sta A1B0 + $30
  sta A1B0 + $40
  jsr point_tables
  ; Channel 5: the layers above and on the floor; 6: its fade.
  stz DMAP0 + $50
  lda #<TM
  sta BBAD0 + $50
  ldx #.loword(floor_tm_hdma)
  stx A1T0L + $50
  lda #^floor_tm_hdma
  sta A1B0 + $50
  stz DMAP0 + $60
  lda #<COLDATA
  sta BBAD0 + $60
  ldx #.loword(floor_fade_hdma)
  stx A1T0L + $60
  lda #^floor_fade_hdma
  sta A1B0 + $60
  lda #$7E
  sta HDMAEN
  rts

; HDMA channels 2-4 read the table set now shown.
point_tables:
  .a8
  lda front
  bne @set1
  ldx #MAT_AB0
  stx A1T0L + $20
  ldx #MAT_CD0
  stx A1T0L + $30
  ldx #WIN0
  stx A1T0L + $40
  rts
@set1:
  ldx #MAT_AB1
  stx A1T0L + $20
  ldx #MAT_CD1
  stx A1T0L + $30
  ldx #WIN1
  stx A1T0L + $40
  rts

; Vertical blank on the floor: a complete table set goes on show, and the camera is placed
; with screen point (128, 224) over it.
floor_vblank:
  .a8
  lda tables_full
  beq @camera
  stz tables_full
  lda front
  eor #1
  sta front
  jsr point_tables
@camera:
  lda m7_x
  sta M7X
  lda m7_x + 1
  sta M7X
  lda m7_y
  sta M7Y
  lda m7_y + 1
  sta M7Y
  rep #$20
  .a16
  lda m7_x
  sec
  sbc #128
  sep #$20
  .a8
  sta BG1HOFS
  xba
  sta BG1HOFS
  rep #$20
  .a16
  lda m7_y
  sec
  sbc #224
  sep #$20
  .a8
  sta BG1VOFS
  xba
  sta BG1VOFS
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

  lda scene
  cmp shown_scene
  beq :+
  sta shown_scene
  jsr apply_scene
: lda shown_scene
  beq @picture
  jsr floor_vblank
  bra @done
@picture:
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

@done:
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
  ; 64-72: the floor (light square, lit, shaded; dark square, lit, shaded; gold, stud)
  .word 0, RGB(9, 15, 18), RGB(16, 24, 26), RGB(5, 9, 12)
  .word RGB(4, 6, 12), RGB(8, 11, 18), RGB(2, 3, 7), RGB(24, 18, 6), RGB(31, 28, 14)
  .res 55 * 2
  ; 128-143: balls
  .word 0, RGB(12, 1, 2), RGB(24, 4, 4), RGB(31, 16, 6), RGB(31, 31, 28)
  .res 11 * 2
  ; 144-159: star
  .word 0, RGB(20, 12, 0), RGB(31, 26, 4), RGB(31, 31, 24)
  .res 12 * 2
palette_end:

.include "art.inc"
.include "tune.inc"
.include "floor.inc"

; Text last: the character map below turns letters into font tile numbers (a space is tile 0,
; so strings end in TEXT_END).
TEXT_END = $FF
FONT_CHARMAP
title_text:
  .byte "MIRVAK", TEXT_END
subtitle_text:
  .byte "SUPER NES EMULATOR", TEXT_END
