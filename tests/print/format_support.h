// Runs one format through every format/output width pair and checks that
// measuring counts exactly what printing with room stores.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format.h"

namespace format_test {

inline std::u16string Widen(const std::string &Text) {
  std::u16string Out;
  for (unsigned char Character : Text) Out.push_back(Character);
  return Out;
}

template <typename... T>
std::vector<UINT64> Slots(T... Arguments) {
  return {FormatSlot(Arguments)...};
}

inline FORMAT_ARGUMENTS List(const std::vector<UINT64> &Values) {
  return FORMAT_ARGUMENTS{Values.data(), Values.size()};
}

// The expansion of Format (given as bytes) with the format read as ASCII or
// UTF-16 and written as ASCII or UTF-16; every output unit is returned as one
// char (its low byte), after checking that the four runs agree and that the
// measured count equals the printed one.
inline std::string Render(const std::string &Format, const std::vector<UINT64> &Arguments) {
  const std::u16string WideFormat = Widen(Format);
  std::string First;
  bool HaveFirst = false;
  for (UINTN FormatFlag : {UINTN{0}, FMT_FORMAT_UTF16}) {
    const VOID *Text = FormatFlag != 0 ? static_cast<const VOID *>(WideFormat.c_str())
                                       : static_cast<const VOID *>(Format.c_str());
    for (UINTN OutputFlag : {UINTN{0}, FMT_OUTPUT_UTF16}) {
      const UINTN Width = OutputFlag != 0 ? 2 : 1;
      const UINTN Cells = 4096;
      std::vector<UINT8> Buffer((Cells + 1) * Width, 0xA5);
      const UINTN Printed =
          FormatToBuffer(Buffer.data(), Cells, FormatFlag | OutputFlag, Text, List(Arguments));
      const UINTN Measured = FormatToBuffer(nullptr, 0, FormatFlag | OutputFlag | FMT_MEASURE_ONLY,
                                            Text, List(Arguments));
      EXPECT_EQ(Measured, Printed) << Format;
      std::string Out;
      for (UINTN Index = 0; Index < Printed; ++Index) {
        Out.push_back(static_cast<char>(Buffer[Index * Width]));
        if (Width == 2) {
          EXPECT_EQ(Buffer[Index * Width + 1], 0) << Format << " at " << Index;
        }
      }
      for (UINTN Byte = Printed * Width; Byte < (Printed + 1) * Width; ++Byte) {
        EXPECT_EQ(Buffer[Byte], 0) << "terminator of " << Format;
      }
      EXPECT_EQ(Buffer[(Printed + 1) * Width], 0xA5) << "written past the terminator";
      if (!HaveFirst) {
        First = Out;
        HaveFirst = true;
      } else {
        EXPECT_EQ(Out, First) << Format << " with flags " << (FormatFlag | OutputFlag);
      }
    }
  }
  return First;
}

}  // namespace format_test
