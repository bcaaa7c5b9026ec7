#pragma once

namespace qib2::gen {

// sin(2 pi * turns) from additions, multiplications and divisions only, so
// every IEEE-754 platform computes the same bits (libm's sin need not agree
// to the last bit, and a last bit can tip a rounded telemetry count).
double TurnSine(double turns);
inline double TurnCosine(double turns) { return TurnSine(turns + 0.25); }

}  // namespace qib2::gen
