; GSU plot: the SuperFX plots a whole 256 x 160 screen of 16 colours, opaque and dithered,
; every frame, its colours moving on by one each frame. A plotting workload for the benchmark;
; what the GSU wrote is in its RAM (the battery RAM), 32 bytes per character, characters down
; the columns. Nothing is shown: the screen stays in forced blank.
;
; Work RAM (bank $7E): $0000 frame counter (16-bit).

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK GSU PLOT", $20, $15, $07, $05
CART_VECTORS ignore, ignore, reset, ignore

FRAMES = $0000

GSU_R3  = GSU_R0 + 6
GSU_R15 = GSU_R0 + 30

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb

  lda #$01
  sta GSU_CLSR        ; 21 MHz
  lda #$80
  sta GSU_CFGR        ; no IRQ at STOP
  stz GSU_SCBR
  stz GSU_PBR
  stz GSU_RAMBR
  lda #$1D
  sta GSU_SCMR        ; RON, RAN, 160 lines, 16 colours

  rep #$20
  stz FRAMES
frame:
  sep #$20
  lda FRAMES
  sta GSU_R3          ; colour offset
  stz GSU_R3 + 1
  rep #$20
  lda #gsu_program
  sta GSU_R15         ; the high byte's write starts the GSU
  sep #$20
: lda GSU_SFR
  and #$20
  bne :-
  lda RDNMI           ; clears the flag
: lda RDNMI
  bpl :-
  rep #$20
  inc FRAMES
  bra frame

ignore:
  rti

; GSU code, assembled by hand. Addresses are GSU bank $00.
.segment "GSUCODE"
gsu_program:
  .byte $A0, $03            ; 9000 ibt r0,#3
  .byte $3D, $4E            ; 9002 cmode         opaque, dither
  .byte $A2, $00            ; 9004 ibt r2,#0     y
  .byte $F4, $A0, $00       ; 9006 iwt r4,#160   rows left
  ; 9009 row: colour y + frame
  .byte $B2, $10, $53       ; 9009 from r2; to r0; add r3
  .byte $4E                 ; 900C color
  .byte $A1, $00            ; 900D ibt r1,#0     x
  .byte $AC, $20            ; 900F ibt r12,#32   8 pixels a turn
  .byte $FD, $14, $90       ; 9011 iwt r13,#$9014
  .byte $4C, $4C, $4C, $4C  ; 9014 plot x 8
  .byte $4C, $4C, $4C, $4C
  .byte $3C                 ; 901C loop
  .byte $01                 ; 901D nop
  .byte $D2                 ; 901E inc r2
  .byte $E4                 ; 901F dec r4
  .byte $08, $E7            ; 9020 bne row
  .byte $01                 ; 9022 nop
  .byte $00                 ; 9023 stop
  .byte $01                 ; 9024 nop
