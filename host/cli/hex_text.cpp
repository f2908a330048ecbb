#include "host/cli/hex_text.h"

#include <cstdio>

namespace {

int HexValue(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\r' || Character == '\n';
}

std::string Printable(char Character) {
  const auto Code = static_cast<unsigned char>(Character);
  if (Code >= 0x20 && Code < 0x7F) return std::string("'") + Character + "'";
  char Escaped[8];
  std::snprintf(Escaped, sizeof Escaped, "0x%02X", Code);
  return Escaped;
}

}  // namespace

bool DecodeHexInto(std::string_view Input, std::vector<uint8_t> *Bytes, std::string *Error) {
  // At most a byte for two characters, so the bytes never move once sized.
  Bytes->resize(Input.size() / 2);
  uint8_t *const First = Bytes->data();
  uint8_t *Out = First;
  int High = -1;
  size_t HighOffset = 0;
  for (size_t Offset = 0; Offset < Input.size(); ++Offset) {
    const char Character = Input[Offset];
    if (IsBlank(Character)) continue;
    const int Value = HexValue(Character);
    if (Value < 0) {
      *Error = "character " + Printable(Character) + " at text offset " + std::to_string(Offset) +
               " (byte offset " + std::to_string(Out - First) + ") is not a hexadecimal digit";
      return false;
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
    *Error = "odd number of hexadecimal digits: byte offset " + std::to_string(Out - First) +
             " (text offset " + std::to_string(HighOffset) + ") has only one digit";
    return false;
  }
  Bytes->resize(static_cast<size_t>(Out - First));
  return true;
}

std::optional<std::vector<uint8_t>> DecodeHex(std::string_view Input, std::string *Error) {
  std::vector<uint8_t> Bytes;
  if (!DecodeHexInto(Input, &Bytes, Error)) return std::nullopt;
  // Exactly the input's size, so that a read past it is a read past the heap block.
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

void AppendHexText(const uint8_t *Bytes, size_t Size, std::string *Out) {
  static const char kDigits[] = "0123456789ABCDEF";
  const size_t Start = Out->size();
  Out->resize(Start + 2 * Size);
  char *Digit = Out->data() + Start;
  for (size_t Index = 0; Index < Size; ++Index) {
    *Digit++ = kDigits[Bytes[Index] >> 4];
    *Digit++ = kDigits[Bytes[Index] & 0xF];
  }
}

std::string HexText(const uint8_t *Bytes, size_t Size) {
  std::string Out;
  AppendHexText(Bytes, Size, &Out);
  return Out;
}
