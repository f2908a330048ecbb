// Arbitrary format texts and argument slots through the format engine, with
// ASCII or UTF-16 format and output, in measure mode and into bounded buffers
// of exactly their size: nothing is written at or past Size, the result is
// always terminated, a cut result is a prefix of the whole one, and the
// measured count is the printed count when there is room enough.
//
// Input: byte 0 selects the widths (bit 0 UTF-16 output, bit 1 UTF-16
// format), byte 1 the number of slots (mod 9), bytes 2-3 a buffer size; then
// 8 bytes per slot; the rest is the format text.
//
// Slots that a directive reads as a pointer ("a", "s", "S", "g", "t") get a
// real object instead of the raw value, so that only the engine's own reads
// are tested: NULL for a 0 slot, else a heap block of exactly the bytes the
// engine may read (a text cut off without its terminator where a precision
// allows it). Which slot is read how is found by a scan of the format that
// follows the directive grammar.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "format.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kMostSlots = 8;
// The largest buffer is kFormatMaximumSize cells, so an output of that many
// characters or more cannot be printed whole.
constexpr UINTN kWholeOutputLimit = kFormatMaximumSize;

struct FORMAT_INPUT {
  bool Utf16Output;
  bool Utf16Format;
  UINTN Size;
  std::vector<UINT64> Slots;
  std::vector<CHAR16> Units;  // the format, without its terminator
};

enum SLOT_USE { kSlotNumber, kSlotAscii, kSlotUtf16, kSlotRecord };

struct SLOT_READ {
  SLOT_USE Use = kSlotNumber;
  bool Cut = false;  // a precision bounds the text
  UINTN Precision = 0;
};

UINTN Saturate(UINT64 Value) { return Value > kFormatMaximumSize ? kFormatMaximumSize : Value; }

// How each slot is read, the directive grammar followed step by step.
std::vector<SLOT_READ> ScanSlots(const FORMAT_INPUT &Input) {
  std::vector<SLOT_READ> Reads;
  const std::vector<CHAR16> &F = Input.Units;
  auto Slot = [&](size_t Index) -> UINT64 {
    return Index < Input.Slots.size() ? Input.Slots[Index] : 0;
  };
  size_t At = 0;
  while (At < F.size()) {
    if (F[At++] != u'%') continue;
    bool HasPrecision = false;
    UINTN Precision = 1;
    for (;;) {
      if (At == F.size()) return Reads;
      const CHAR16 C = F[At];
      if (C == u'.') {
        HasPrecision = true;
      } else if (C == u'*') {
        const UINTN Value = Saturate(Slot(Reads.size()));
        Reads.push_back({});
        if (HasPrecision) Precision = Value;
      } else if (C == u'0' && !HasPrecision) {
      } else if (C >= u'0' && C <= u'9') {
        UINTN Value = 0;
        for (; At < F.size() && F[At] >= u'0' && F[At] <= u'9'; ++At) {
          Value = Saturate(Value * 10 + (F[At] - u'0'));
        }
        if (HasPrecision) Precision = Value;
        continue;
      } else if (C != u'-' && C != u'+' && C != u' ' && C != u',' && C != u'l' && C != u'L') {
        ++At;
        SLOT_READ Read;
        Read.Cut = HasPrecision;
        Read.Precision = Precision;
        switch (C) {
          case u'a':
            Read.Use = kSlotAscii;
            break;
          case u's':
          case u'S':
            Read.Use = kSlotUtf16;
            break;
          case u'g':
          case u't':
            Read.Use = kSlotRecord;
            break;
          case u'c':
          case u'd':
          case u'u':
          case u'x':
          case u'X':
          case u'p':
          case u'r':
            break;
          default:
            goto NextDirective;  // reads no slot
        }
        Reads.push_back(Read);
        break;
      }
      ++At;
    }
  NextDirective:;
  }
  return Reads;
}

// The objects behind the pointer slots, and the slot values the engine gets.
struct ARGUMENTS {
  std::vector<std::unique_ptr<UINT8[]>> Objects;
  std::vector<UINT64> Slots;
};

ARGUMENTS MakeArguments(const FORMAT_INPUT &Input, const std::vector<UINT8> &Pool) {
  ARGUMENTS Out;
  Out.Slots = Input.Slots;
  const std::vector<SLOT_READ> Reads = ScanSlots(Input);
  for (size_t Index = 0; Index < Out.Slots.size(); ++Index) {
    const UINT64 Raw = Out.Slots[Index];
    const SLOT_READ Read = Index < Reads.size() ? Reads[Index] : SLOT_READ{};
    if (Read.Use == kSlotNumber || Raw == 0) continue;
    const size_t Start = Pool.empty() ? 0 : (Raw >> 8) % Pool.size();
    std::vector<UINT8> Bytes(Pool.begin() + Start, Pool.end());
    if (Read.Use == kSlotRecord) {
      Bytes.resize(16);
      for (size_t Byte = 0; Byte < 8; ++Byte)
        Bytes[8 + Byte] ^= static_cast<UINT8>(Raw >> 8 * Byte);
    } else {
      const size_t Unit = Read.Use == kSlotUtf16 ? 2 : 1;
      // Raw's low bit asks for a text cut at the precision, without terminator.
      if ((Raw & 1) != 0 && Read.Cut && Read.Precision * Unit <= Bytes.size()) {
        Bytes.resize(Read.Precision * Unit);
      } else {
        Bytes.resize(Bytes.size() - Bytes.size() % Unit);
        // Ends at the first terminator, which must then be a whole unit.
        for (size_t At = 0; At + Unit <= Bytes.size(); At += Unit) {
          if (Bytes[At] == 0 && (Unit == 1 || Bytes[At + 1] == 0)) {
            Bytes.resize(At);
            break;
          }
        }
        Bytes.insert(Bytes.end(), Unit, 0);
      }
    }
    Out.Objects.push_back(ExactCopy(Bytes.data(), Bytes.size()));
    Out.Slots[Index] = reinterpret_cast<UINTN>(Out.Objects.back().get());
  }
  return Out;
}

std::unique_ptr<UINT8[]> FormatBlock(const FORMAT_INPUT &Input, bool Utf16Format) {
  std::vector<UINT8> Bytes;
  for (CHAR16 Unit : Input.Units) {
    Bytes.push_back(static_cast<UINT8>(Unit));
    if (Utf16Format) Bytes.push_back(static_cast<UINT8>(Unit >> 8));
  }
  Bytes.insert(Bytes.end(), Utf16Format ? 2 : 1, 0);
  return ExactCopy(Bytes.data(), Bytes.size());
}

struct PRINTED {
  UINTN Result;
  std::vector<UINT16> Cells;  // the Result characters stored before the 0
};

class Engine {
 public:
  Engine(const FORMAT_INPUT &Input, bool Utf16Format, const ARGUMENTS &Arguments)
      : Width(Input.Utf16Output ? 2 : 1),
        Flags((Input.Utf16Output ? FMT_OUTPUT_UTF16 : 0) | (Utf16Format ? FMT_FORMAT_UTF16 : 0)),
        Format(FormatBlock(Input, Utf16Format)),
        List{Arguments.Slots.data(), Arguments.Slots.size()} {}

  UINTN Measure() const {
    return FormatToBuffer(nullptr, 0, Flags | FMT_MEASURE_ONLY, Format.get(), List);
  }

  // Prints into a block of exactly Size cells.
  PRINTED Print(UINTN Size) const {
    std::unique_ptr<UINT8[]> Buffer(new UINT8[Size * Width]);
    std::memset(Buffer.get(), 0xA5, Size * Width);
    PRINTED Out{FormatToBuffer(Buffer.get(), Size, Flags, Format.get(), List), {}};
    FUZZ_CHECK(Out.Result < Size,
               "result " + std::to_string(Out.Result) + " for size " + std::to_string(Size));
    for (UINTN Index = 0; Index <= Out.Result; ++Index) {
      const UINT16 Cell =
          Width == 2 ? Buffer[2 * Index] | (Buffer[2 * Index + 1] << 8) : Buffer[Index];
      if (Index < Out.Result)
        Out.Cells.push_back(Cell);
      else
        FUZZ_CHECK(Cell == 0, "the result is not terminated");
    }
    return Out;
  }

  // The refusals: nothing is written and 0 comes back.
  void CheckRefusals() const {
    UINT8 Canary[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    FUZZ_CHECK(FormatToBuffer(Canary, 0, Flags, Format.get(), List) == 0, "size 0");
    FUZZ_CHECK(FormatToBuffer(Canary, kFormatMaximumSize + 1, Flags, Format.get(), List) == 0,
               "size above the limit");
    FUZZ_CHECK(Canary[0] == 0xA5 && Canary[1] == 0xA5, "a refused call wrote");
  }

  UINTN Width;

 private:
  UINTN Flags;
  std::unique_ptr<UINT8[]> Format;
  FORMAT_ARGUMENTS List;
};

void CheckPrefix(const PRINTED &Cut, const PRINTED &Whole) {
  FUZZ_CHECK(std::equal(Cut.Cells.begin(), Cut.Cells.end(), Whole.Cells.begin()),
             "a cut result is not a prefix of the whole one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 4) return 0;
  FORMAT_INPUT Input;
  Input.Utf16Output = (Data[0] & 1) != 0;
  Input.Utf16Format = (Data[0] & 2) != 0;
  const size_t SlotCount = std::min<size_t>(Data[1] % (kMostSlots + 1), (Size - 4) / 8);
  Input.Size = Data[2] | (Data[3] << 8);
  size_t At = 4;
  for (size_t Index = 0; Index < SlotCount; ++Index, At += 8) {
    UINT64 Slot = 0;
    std::memcpy(&Slot, Data + At, 8);
    Input.Slots.push_back(Slot);
  }
  const std::vector<UINT8> Rest(Data + At, Data + Size);
  if (Input.Utf16Format) {
    for (size_t Byte = 0; Byte + 1 < Rest.size(); Byte += 2) {
      const CHAR16 Unit = static_cast<CHAR16>(Rest[Byte] | (Rest[Byte + 1] << 8));
      if (Unit == 0) break;
      Input.Units.push_back(Unit);
    }
  } else {
    for (UINT8 Byte : Rest) {
      if (Byte == 0) break;
      Input.Units.push_back(Byte);
    }
  }
  const ARGUMENTS Arguments = MakeArguments(Input, Rest);

  const Engine Main(Input, Input.Utf16Format, Arguments);
  Main.CheckRefusals();
  const UINTN Measured = Main.Measure();
  FUZZ_CHECK(Main.Measure() == Measured, "measuring twice gave two counts");

  if (Input.Size != 0) {
    const PRINTED Bounded = Main.Print(Input.Size);
    FUZZ_CHECK(Bounded.Result == std::min<UINTN>(Measured, Input.Size - 1),
               "bounded result " + std::to_string(Bounded.Result) + ", measured " +
                   std::to_string(Measured));
  }
  if (Measured >= kWholeOutputLimit) return 0;

  const PRINTED Whole = Main.Print(Measured + 1);
  FUZZ_CHECK(Whole.Result == Measured, "printed " + std::to_string(Whole.Result) +
                                           " with room enough, measured " +
                                           std::to_string(Measured));
  if (Input.Size != 0) CheckPrefix(Main.Print(std::min<UINTN>(Input.Size, Measured + 1)), Whole);
  if (Measured != 0) {
    const PRINTED Short = Main.Print(Measured);
    FUZZ_CHECK(Short.Result == Measured - 1, "one cell short");
    CheckPrefix(Short, Whole);
  }
  FUZZ_CHECK(Main.Print(1).Result == 0, "size 1");

  // The same format in the other width gives the same output, when every
  // unit fits a byte.
  if (std::all_of(Input.Units.begin(), Input.Units.end(), [](CHAR16 U) { return U < 0x100; })) {
    const Engine Other(Input, !Input.Utf16Format, Arguments);
    FUZZ_CHECK(Other.Measure() == Measured, "the format's width changed the count");
    FUZZ_CHECK(Other.Print(Measured + 1).Cells == Whole.Cells,
               "the format's width changed the text");
  }
  return 0;
}
