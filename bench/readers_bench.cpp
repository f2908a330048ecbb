// The text readers against the C library: TextToUintn against strtoull (base
// chosen by prefix, as "0x" does for both), the address readers against
// inet_pton, and TextToGuid against libuuid's uuid_parse (and, for scale, a
// sscanf of the same fields). Each case checks first that both sides read the
// same value.
#include <arpa/inet.h>
#include <uuid/uuid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "devpath/from_text/text_scan.h"
#include "uefi_status.h"

namespace {

// One input in both spellings, kept in place for the lambdas.
struct INPUT {
  // Read by the C library's functions.
  std::string Narrow;
  // The same characters as UTF-16, read by the library's own readers.
  std::u16string Wide;
};

// Widens character by character, which is right for ASCII input such as the texts here. The list
// is static and holds pointers, so an input keeps its address for the rest of the run.
const INPUT *Keep(const std::string &Text) {
  static std::vector<std::unique_ptr<INPUT>> Inputs;
  Inputs.push_back(std::make_unique<INPUT>(INPUT{Text, std::u16string(Text.begin(), Text.end())}));
  return Inputs.back().get();
}

void AddNumber(const std::string &Label, const std::string &Text) {
  const INPUT *Input = Keep(Text);
  // Base 0 takes hex from a "0x" prefix, but would read a plain leading zero as octal, so a
  // decimal input here must not start with one.
  const unsigned long long Theirs = std::strtoull(Input->Narrow.c_str(), nullptr, 0);
  const UINTN Ours = TextToUintn(Input->Wide.c_str());
  if (Ours != Theirs) BenchFailure("TextToUintn of " + Text + " differs from strtoull");
  AddComparison(
      "readers/uintn-" + Label, "strtoull",
      [Input] { benchmark::DoNotOptimize(TextToUintn(Launder(Input->Wide.c_str()))); },
      [Input] {
        benchmark::DoNotOptimize(std::strtoull(Launder(Input->Narrow.c_str()), nullptr, 0));
      },
      "\"" + Text + "\"");
}

// Bytes is the length of the address, 4 for IPv4 and 16 for IPv6, and limits the comparison; the
// buffers have room for the longer one. Reader is copied into the lambda.
template <typename OURS>
void AddAddress(const std::string &Label, const std::string &Text, int Family, UINTN Bytes,
                OURS Reader) {
  const INPUT *Input = Keep(Text);
  UINT8 Ours[16] = {}, Theirs[16] = {};
  // The two return conventions differ: inet_pton reports success as 1, and 0 means text it cannot
  // read.
  if (Reader(Input->Wide.c_str(), Ours) != EFI_SUCCESS ||
      inet_pton(Family, Input->Narrow.c_str(), Theirs) != 1 ||
      std::memcmp(Ours, Theirs, Bytes) != 0) {
    BenchFailure(Label + " of " + Text + " differs from inet_pton");
  }
  AddComparison(
      "readers/" + Label, "inet_pton",
      [Input, Reader] {
        UINT8 Address[16];
        benchmark::DoNotOptimize(Reader(Launder(Input->Wide.c_str()), Address));
        benchmark::DoNotOptimize(Address);
      },
      [Input, Family] {
        UINT8 Address[16];
        benchmark::DoNotOptimize(inet_pton(Family, Launder(Input->Narrow.c_str()), Address));
        benchmark::DoNotOptimize(Address);
      },
      "\"" + Text + "\"");
}

// The 16 bytes of a GUID in text order, as uuid_parse stores them: the first
// three groups of an EFI_GUID are little-endian.
void GuidTextOrder(const EFI_GUID &Guid, UINT8 (&Bytes)[16]) {
  // Shifting the values gives text order whatever the byte order in memory: a Data1 of 0x7CE88FB3
  // becomes 7C E8 8F B3, though a little-endian machine stores it as B3 8F E8 7C.
  Bytes[0] = static_cast<UINT8>(Guid.Data1 >> 24);
  Bytes[1] = static_cast<UINT8>(Guid.Data1 >> 16);
  Bytes[2] = static_cast<UINT8>(Guid.Data1 >> 8);
  Bytes[3] = static_cast<UINT8>(Guid.Data1);
  Bytes[4] = static_cast<UINT8>(Guid.Data2 >> 8);
  Bytes[5] = static_cast<UINT8>(Guid.Data2);
  Bytes[6] = static_cast<UINT8>(Guid.Data3 >> 8);
  Bytes[7] = static_cast<UINT8>(Guid.Data3);
  // Data4 is a plain byte array and already in text order.
  std::memcpy(Bytes + 8, Guid.Data4, 8);
}

// Returns the number of fields read, 11 for a whole GUID. The widths split the digits that have no
// dash between them, and the h and hh modifiers keep each store within its 2-byte or 1-byte field.
int ScanGuid(const char *Text, EFI_GUID *Guid) {
  return std::sscanf(Text, "%8x-%4hx-%4hx-%2hhx%2hhx-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx", &Guid->Data1,
                     &Guid->Data2, &Guid->Data3, &Guid->Data4[0], &Guid->Data4[1], &Guid->Data4[2],
                     &Guid->Data4[3], &Guid->Data4[4], &Guid->Data4[5], &Guid->Data4[6],
                     &Guid->Data4[7]);
}

// Checks the three readers against each other, then registers two comparisons that share the same
// side of our own.
void AddGuid(const std::string &Text) {
  const INPUT *Input = Keep(Text);
  EFI_GUID Ours{}, Scanned{};
  uuid_t Theirs;
  UINT8 OursInTextOrder[16];
  // Success is 0 for uuid_parse but 11 fields for sscanf. Each reader has filled its value once
  // this check is passed.
  if (TextToGuid(Input->Wide.c_str(), &Ours) != EFI_SUCCESS ||
      uuid_parse(Input->Narrow.c_str(), Theirs) != 0 ||
      ScanGuid(Input->Narrow.c_str(), &Scanned) != 11) {
    BenchFailure("a GUID reader refused " + Text);
  }
  GuidTextOrder(Ours, OursInTextOrder);
  // uuid_parse yields bytes in text order, so our GUID is converted for that comparison; the
  // scanned one has the same layout and is compared directly.
  if (std::memcmp(OursInTextOrder, Theirs, 16) != 0 || !GuidEquals(Ours, Scanned)) {
    BenchFailure("TextToGuid of " + Text + " differs from uuid_parse or sscanf");
  }
  // Copied into both comparisons below, so each measures the same code for our side.
  auto Ours16 = [Input] {
    EFI_GUID Guid;
    benchmark::DoNotOptimize(TextToGuid(Launder(Input->Wide.c_str()), &Guid));
    benchmark::DoNotOptimize(Guid);
  };
  AddComparison(
      "readers/guid", "uuid_parse", Ours16,
      [Input] {
        uuid_t Uuid;
        benchmark::DoNotOptimize(uuid_parse(Launder(Input->Narrow.c_str()), Uuid));
        benchmark::DoNotOptimize(Uuid);
      },
      "libuuid");
  AddComparison(
      "readers/guid-sscanf", "sscanf", Ours16,
      [Input] {
        EFI_GUID Guid;
        benchmark::DoNotOptimize(ScanGuid(Launder(Input->Narrow.c_str()), &Guid));
        benchmark::DoNotOptimize(Guid);
      },
      "sscanf of the fields");
}

void RegisterReaders() {
  AddNumber("hex", "0x1F");
  AddNumber("decimal", "1234567890");
  // 2^64 - 1, the largest value that fits, here in decimal and below in hex.
  AddNumber("decimal-max", "18446744073709551615");
  AddNumber("hex-max", "0xFFFFFFFFFFFFFFFF");
  AddAddress("ipv4", "192.168.100.200", AF_INET, 4, TextToIpv4Address);
  AddAddress("ipv4-short", "10.0.0.53", AF_INET, 4, TextToIpv4Address);
  // The gap stands for six zero groups here, and for three in the middle-gap case below.
  AddAddress("ipv6-gap", "fe80::1", AF_INET6, 16, TextToIpv6Address);
  AddAddress("ipv6-full", "2001:db8:85a3:8d3:1319:8a2e:370:7348", AF_INET6, 16, TextToIpv6Address);
  AddAddress("ipv6-middle-gap", "2001:db8::ff00:42:8329", AF_INET6, 16, TextToIpv6Address);
  AddGuid("7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B");
}

}  // namespace

// Registration runs the checks, so a reader that disagrees ends the program before anything is
// measured.
int main(int argc, char **argv) {
  RegisterReaders();
  return BenchMain(argc, argv, "text readers against strtoull, inet_pton and uuid_parse");
}
