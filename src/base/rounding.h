#pragma once
// The three rules by which a number becomes a whole number, each named so
// that a reader sees which one a place uses.

namespace zalto {

// Halves to the even neighbour: whole numbers read from text or worked out
// from one (counts, grain numbers, codes, charges).
double roundHalfEven(double value);
// Halves upward (floor of value + 0.5, formed in double so that a float just
// below a half never rounds up): a rotation position to its index.
float roundHalfUp(float value);
// Halves away from zero: a value scaled to whole units (hundredths of a
// second, thousandths of a volt) and values from outside (roundedInteger).
double roundHalfAway(double value);

}  // namespace zalto
