#include "host/cli/hex_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Above every digit value, so an OR of two values is below 16 only for two digits.
constexpr uint8_t kBlank = 0xFE, kNotHex = 0xFF;

// Per byte: its digit's value, kBlank for what is skipped, kNotHex otherwise.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> Values{};
  for (uint8_t &Value : Values) Value = kNotHex;
  for (int Digit = 0; Digit < 10; ++Digit) Values['0' + Digit] = static_cast<uint8_t>(Digit);
  for (int Digit = 0; Digit < 6; ++Digit) {
    Values['a' + Digit] = Values['A' + Digit] = static_cast<uint8_t>(10 + Digit);
  }
  for (const char Blank : {' ', '\t', '\r', '\n'})
    Values[static_cast<unsigned char>(Blank)] = kBlank;
  return Values;
}();

// Each byte's two digits as one 16-bit unit that holds them in memory order.
constexpr std::array<uint16_t, 256> kHexPairUnits = [] {
  const unsigned char Digits[] = "0123456789ABCDEF";
  std::array<uint16_t, 256> Units{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    const uint16_t First = Digits[Byte >> 4];
    const uint16_t Second = Digits[Byte & 0xF];
    Units[Byte] = std::endian::native == std::endian::little
                      ? static_cast<uint16_t>(First | Second << 8)
                      : static_cast<uint16_t>(First << 8 | Second);
  }
  return Units;
}();

std::string Printable(char Character) {
  const auto Code = static_cast<unsigned char>(Character);
  if (Code >= 0x20 && Code < 0x7F) return std::string("'") + Character + "'";
  char Escaped[8];
  std::snprintf(Escaped, sizeof Escaped, "0x%02X", Code);
  return Escaped;
}

}  // namespace

std::optional<uint64_t> ReadWrittenNumber(std::string_view Text, int Base) {
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  }
  if (Text.empty() || Text.size() > 20) return std::nullopt;
  const auto Radix = static_cast<uint64_t>(Base);
  uint64_t Value = 0;
  for (const char C : Text) {
    const int Digit = DigitValue(C, Base);
    if (Digit < 0 || Value > (UINT64_MAX - static_cast<uint64_t>(Digit)) / Radix) {
      return std::nullopt;
    }
    Value = Value * Radix + static_cast<uint64_t>(Digit);
  }
  return Value;
}

STATUS DecodeHexInto(std::string_view Input, std::vector<uint8_t> *Bytes) {
  // At most a byte for two characters, so the bytes never move once sized.
  Bytes->resize(Input.size() / 2);
  uint8_t *const First = Bytes->data();
  uint8_t *Out = First;
  int High = -1;
  size_t HighOffset = 0;
  for (size_t Offset = 0; Offset < Input.size(); ++Offset) {
    // Eight digits in a row, as in nearly all of a line, make four bytes at once.
    if (High < 0 && Offset + 8 <= Input.size()) {
      const auto Value = [&](size_t Index) {
        return kHexValues[static_cast<unsigned char>(Input[Offset + Index])];
      };
      const int V0 = Value(0), V1 = Value(1), V2 = Value(2), V3 = Value(3);
      const int V4 = Value(4), V5 = Value(5), V6 = Value(6), V7 = Value(7);
      if ((V0 | V1 | V2 | V3 | V4 | V5 | V6 | V7) < 16) {
        Out[0] = static_cast<uint8_t>(V0 << 4 | V1);
        Out[1] = static_cast<uint8_t>(V2 << 4 | V3);
        Out[2] = static_cast<uint8_t>(V4 << 4 | V5);
        Out[3] = static_cast<uint8_t>(V6 << 4 | V7);
        Out += 4;
        Offset += 7;
        continue;
      }
    }
    // Two digits side by side, nearly every byte, make the byte at once.
    if (High < 0 && Offset + 1 < Input.size()) {
      const int Left = kHexValues[static_cast<unsigned char>(Input[Offset])];
      const int Right = kHexValues[static_cast<unsigned char>(Input[Offset + 1])];
      if ((Left | Right) < 16) {
        *Out++ = static_cast<uint8_t>(Left << 4 | Right);
        ++Offset;
        continue;
      }
    }
    const char Character = Input[Offset];
    const int Value = kHexValues[static_cast<unsigned char>(Character)];
    if (Value == kBlank) continue;
    if (Value == kNotHex) {
      return MakeError(ERROR_KIND::Malformed,
                       "character " + Printable(Character) + " at text offset " +
                           std::to_string(Offset) + " (byte offset " + std::to_string(Out - First) +
                           ") is not a hexadecimal digit",
                       Offset);
    }
    if (High < 0) {
      High = Value;
      HighOffset = Offset;
    } else {
      *Out++ = static_cast<uint8_t>(High << 4 | Value);
      High = -1;
    }
  }
  if (High >= 0) {
    return MakeError(ERROR_KIND::Malformed,
                     "odd number of hexadecimal digits: byte offset " +
                         std::to_string(Out - First) + " (text offset " +
                         std::to_string(HighOffset) + ") has only one digit",
                     HighOffset);
  }
  Bytes->resize(static_cast<size_t>(Out - First));
  return {};
}

RESULT<std::vector<uint8_t>> DecodeHex(std::string_view Input) {
  std::vector<uint8_t> Bytes;
  if (STATUS Decoded = DecodeHexInto(Input, &Bytes); !Decoded) return std::move(Decoded).Error();
  // Exactly the input's size, so that a read past it is a read past the heap block.
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

void AppendHexText(const uint8_t *Bytes, size_t Size, std::string *Out) {
  const size_t Start = Out->size();
  Out->resize(Start + 2 * Size);
  char *Digit = Out->data() + Start;
  size_t Index = 0;
  // Four bytes' digits stored as one 8-byte unit.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  for (; Index + 4 <= Size; Index += 4, Digit += 8) {
    const auto Pair = [&](size_t Byte) {
      return static_cast<uint64_t>(kHexPairUnits[Bytes[Index + Byte]])
             << (16 * (kLittle ? Byte : 3 - Byte));
    };
    const uint64_t Unit = Pair(0) | Pair(1) | Pair(2) | Pair(3);
    std::memcpy(Digit, &Unit, sizeof Unit);
  }
  for (; Index < Size; ++Index, Digit += 2) std::memcpy(Digit, &kHexPairUnits[Bytes[Index]], 2);
}

std::string HexText(const uint8_t *Bytes, size_t Size) {
  std::string Out;
  AppendHexText(Bytes, Size, &Out);
  return Out;
}
