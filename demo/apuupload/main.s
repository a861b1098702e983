; Sound upload: sends a small sound-CPU program through the boot program's port protocol and
; waits for its reply.
;
; The sound program (at sound RAM $0200) copies the text "MIRVAK SOUND CPU" to sound RAM
; $0400-$040F, stores 7 x 6 = $2A at $0410, switches the boot ROM off and answers $5A/$A5 on
; ports 0/1.
;
; Work RAM layout (bank $7E):
;   $0000  "SPOK"   magic, written when the reply came
;   $0004  port 0   reply byte ($5A)
;   $0005  port 1   reply byte ($A5)

.p816
.smart

.include "snes.inc"
.include "header.inc"

CART_HEADER "MIRVAK APUUPLOAD", $20, $00, $05, $00
CART_VECTORS ignore, ignore, reset, ignore

RESULT    = $0000
SPC_DEST  = $0200

.segment "CODE"

reset:
  NATIVE_RESET
  QUIET_MACHINE
  pha
  plb                 ; data bank 0: work RAM mirror at $0000-$1FFF
  stz RESULT
  stz RESULT+1
  stz RESULT+2
  stz RESULT+3

  ; The boot program is ready when ports 0/1 read $AA/$BB.
  rep #$20
  lda #$BBAA
: cmp APUIO0
  bne :-

  APU_SEND_AND_RUN spc_program, spc_program_end, SPC_DEST

  ; The program's reply.
  rep #$20
  lda #$A55A
: cmp APUIO0
  bne :-
  sep #$20
  lda APUIO0
  sta RESULT+4
  lda APUIO1
  sta RESULT+5
  rep #$20
  lda #$5053          ; "SP"
  sta RESULT
  lda #$4B4F          ; "OK"
  sta RESULT+2
  sep #$20
done:
  bra done

ignore:
  rti

.segment "RODATA"

; SPC700 code, assembled by hand (ca65 has no SPC700 mode). Addresses are sound RAM.
spc_program:
  .byte $CD, $00              ; 0200 mov x,#$00
  .byte $F5, $30, $02         ; 0202 mov a,!$0230+x
  .byte $D5, $00, $04         ; 0205 mov !$0400+x,a
  .byte $3D                   ; 0208 inc x
  .byte $C8, $10              ; 0209 cmp x,#$10
  .byte $D0, $F5              ; 020B bne $0202
  .byte $E8, $07              ; 020D mov a,#$07
  .byte $8D, $06              ; 020F mov y,#$06
  .byte $CF                   ; 0211 mul ya
  .byte $C5, $10, $04         ; 0212 mov !$0410,a
  .byte $8F, $00, $F1         ; 0215 mov $F1,#$00      boot ROM off
  .byte $8F, $5A, $F4         ; 0218 mov $F4,#$5A
  .byte $8F, $A5, $F5         ; 021B mov $F5,#$A5
  .byte $2F, $FE              ; 021E bra $021E
  .res 16, $00                ; 0220
  .byte "MIRVAK SOUND CPU"    ; 0230
spc_program_end:
