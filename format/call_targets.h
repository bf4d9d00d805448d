// The literal bytes of x86 code, made to compress better: a CALL (E8) names
// its target relative to where the instruction ends, so calls to one
// function from a thousand places are a thousand different operands.
// Written as the target's position in the rebuilt file instead, they are the
// same four bytes each time. (JMP, E9, gained less: near jumps mostly stay
// within a function, and its false matches cost more than they gave.)
//
// Within one literal run, scanned from its first byte: an E8 whose four
// operand bytes lie in the run is passed with its operand, which is turned
// when it is near (its high byte 00 or FF: no call reaches 16 MiB away);
// any other byte is passed alone. A near operand is a 25-bit signed value,
// and it is turned modulo 2^25 into another near one:
//
//   to absolute:  a = sign-extend-25((r + end) mod 2^25)
//   to relative:  r = sign-extend-25((a - end) mod 2^25)
//
// where end is the position in the rebuilt file just past the operand. The
// scan decides by an opcode byte, which is never turned, and by whether its
// own operand is near, which turning keeps; no operand byte is scanned as
// an opcode, so no turned byte can change a decision taken before it. The
// undoing scan thus takes exactly the steps of the turning one.
// Portable: no Windows header.
#pragma once

#include <stdint.h>

enum { CallOpcode = 0xE8, CallSize = 5 };

// Turns the calls in count bytes of one literal run: bytes[0] stands at
// position `at` of the rebuilt file and the run ends at position runEnd
// (at + count when the rest of the run is given whole). toAbsolute: the
// builder's way; else the applier's. Returns how many bytes are settled:
// all, except from a call among the last four bytes whose operand the run
// holds but count does not yet; the caller hands those bytes again, with
// the ones that follow, to the next call.
uint32_t TurnCallTargets(uint8_t* bytes, uint32_t count, uint32_t at, uint32_t runEnd,
                         int toAbsolute);
