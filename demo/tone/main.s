; Tone: one voice playing a known wave at a known pitch, then keyed off.
;
; The sound program (uploaded to sound RAM $0200 through the boot program's port protocol) sets
; up voice 0 with a looping one-block BRR wave of 16 samples (one sine period), pitch $0400
; (8192 samples per second, so a 512 Hz tone), direct gain $7F and no echo, and keys it on.
; When port 0 reads $77 it keys the voice off. The main program sends $77 after 90 frames.
;
; Work RAM (bank $7E): $0000 frame counter (16-bit).

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK TONE", $20, $00, $05, $00
CART_VECTORS ignore, ignore, reset, ignore

FRAMES    = $0000
SPC_DEST  = $0200
TONE_FRAMES = 90

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb

  ; Boot program ready: $AA/$BB on ports 0/1.
  rep #$20
  lda #$BBAA
: cmp APUIO0
  bne :-

  APU_SEND_AND_RUN spc_program, spc_program_end, SPC_DEST

  ; The program answers $5A on port 0 once the voice is keyed on.
  lda #$5A
: cmp APUIO0
  bne :-
  stz APUIO0

  ; Count frames by the vertical-blank flag, then ask for key-off.
  rep #$20
  stz FRAMES
  sep #$20
frame:
  lda RDNMI           ; clears the flag
: lda RDNMI
  bpl :-
  rep #$20
  inc FRAMES
  lda FRAMES
  cmp #TONE_FRAMES
  sep #$20
  bne frame
  lda #$77
  sta APUIO0
done:
  bra done

ignore:
  rti

.segment "RODATA"

; SPC700 code, assembled by hand. Addresses are sound RAM.
spc_program:
  .byte $CD, $00              ; 0200 mov x,#$00
  .byte $F5, $40, $02         ; 0202 mov a,!$0240+x    register number
  .byte $C4, $F2              ; 0205 mov $F2,a
  .byte $3D                   ; 0207 inc x
  .byte $F5, $40, $02         ; 0208 mov a,!$0240+x    value
  .byte $C4, $F3              ; 020B mov $F3,a
  .byte $3D                   ; 020D inc x
  .byte $C8, regs_end - regs  ; 020E cmp x,#count
  .byte $D0, $F0              ; 0210 bne $0202
  .byte $8F, $4C, $F2         ; 0212 mov $F2,#$4C      KON voice 0
  .byte $8F, $01, $F3         ; 0215 mov $F3,#$01
  .byte $8F, $5A, $F4         ; 0218 mov $F4,#$5A      tell the main program
  .byte $78, $77, $F4         ; 021B cmp $F4,#$77
  .byte $D0, $FB              ; 021E bne $021B
  .byte $8F, $5C, $F2         ; 0220 mov $F2,#$5C      KOFF voice 0
  .byte $8F, $01, $F3         ; 0223 mov $F3,#$01
  .byte $2F, $FE              ; 0226 bra $0226
  .res $0240 - $0228, $00
regs:                         ; 0240 register, value
  .byte $6C, $20              ; FLG: sound on, echo writes off, noise clock 0
  .byte $0C, $7F, $1C, $7F    ; MVOL
  .byte $2C, $00, $3C, $00    ; EVOL
  .byte $4D, $00, $2D, $00, $3D, $00  ; EON, PMON, NON
  .byte $5C, $00              ; KOFF
  .byte $5D, $03              ; DIR: directory at $0300
  .byte $00, $50, $01, $50    ; voice 0 VOL L/R
  .byte $02, $00, $03, $04    ; pitch $0400
  .byte $04, $00              ; SRCN 0
  .byte $05, $00              ; ADSR1: GAIN mode
  .byte $07, $7F              ; GAIN: direct, full
regs_end:
  .res $0300 - ($0240 + regs_end - regs), $00
  .word $0310, $0310          ; 0300 source 0: start and loop
  .res 12, $00
  ; 0310 one block, range 12, filter 0, END + LOOP: 16 samples of one sine period.
  .byte $C3, $03, $56, $76, $53, $0D, $BA, $9A, $BD
spc_program_end:
