// Numbers as settings files store them: floats in hundredths or in 1/65536 steps, and the
// integer arithmetic that brings stored words of older files up to date. Stored words come
// from outside, so nothing here overflows or converts a float out of range.
#pragma once
#include <cstdint>

// The word of a float kept in hundredths: value x 100 truncated toward zero, except that a
// value that reads back from the nearest word exactly is stored as that word (0.83, held as
// 0.829999983, is 83, not 82), so that saving what was loaded stores the same word again.
// Saturates at +-2147483600, the largest words that read back to themselves; NaN is 0.
int32_t hundredthsWord(float value);
// The float of a word kept in hundredths: word x 0.01, rounded once.
float hundredthsValue(int32_t word);

// The word of a float kept in 1/65536 steps: value x 65536 truncated toward zero, saturated
// to the int32 range; NaN is 0.
int32_t fixed16Word(float value);
float fixed16Value(int32_t word);

// A 64-bit result brought into the int32 range.
inline int32_t saturatedInt32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}
// value truncated toward zero and brought into the int32 range; NaN is 0.
int32_t truncatedInt32(double value);
