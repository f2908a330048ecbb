// The one digit reader of the host's numbers, for every library that reads
// hexadecimal or decimal text.
#pragma once

// The value of digit C in Base (at most 16; letters either case), or -1.
[[nodiscard]] constexpr int DigitValue(char C, int Base) {
  int Value = Base;
  if (C >= '0' && C <= '9') {
    Value = C - '0';
  } else if (C >= 'a' && C <= 'f') {
    Value = C - 'a' + 10;
  } else if (C >= 'A' && C <= 'F') {
    Value = C - 'A' + 10;
  }
  return Value < Base ? Value : -1;
}
