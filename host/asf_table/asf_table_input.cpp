#include "host/asf_table/asf_table_input.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kSignature = "ASF!";
constexpr UINTN kDumpLineBytes = 16;

std::string Number(UINTN Value) { return std::to_string(Value); }

std::string Hex4(UINTN Value) {
  char Text[24];
  (void)std::snprintf(Text, sizeof Text, "0x%04llX", static_cast<unsigned long long>(Value));
  return Text;
}

bool IsHex(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

unsigned HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  return (C | 0x20) - 'a' + 10;
}

// "SIG @ 0xADDRESS": gives the signature.
bool TableLine(std::string_view Line, std::string_view &Signature) {
  while (!Line.empty() && Line.front() == ' ') Line.remove_prefix(1);
  while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\r')) Line.remove_suffix(1);
  if (Line.size() < 8 || Line.substr(4, 5) != " @ 0x") return false;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Line[Index] <= ' ' || Line[Index] > '~') return false;
  }
  const std::string_view Address = Line.substr(9);
  if (Address.empty() || Address.size() > 16) return false;
  for (char C : Address) {
    if (!IsHex(C)) return false;
  }
  Signature = Line.substr(0, 4);
  return true;
}

bool Blank(std::string_view Line) {
  for (char C : Line) {
    if (C != ' ' && C != '\t' && C != '\r') return false;
  }
  return true;
}

// "    OOOO: HH HH ... HH  ASCII": appends the bytes when OOOO is where the
// table has got to.
bool DumpLine(std::string_view Line, std::vector<UINT8> &Bytes) {
  UINTN Position = 0;
  while (Position < Line.size() && Line[Position] == ' ') ++Position;
  UINT64 Offset = 0;
  const UINTN Digits = Position;
  while (Position < Line.size() && IsHex(Line[Position])) {
    if (Position - Digits >= 8) return false;
    Offset = Offset * 16 + HexValue(Line[Position++]);
  }
  if (Position == Digits || Position >= Line.size() || Line[Position] != ':') return false;
  if (Offset != Bytes.size()) return false;
  ++Position;
  UINTN Count = 0;
  while (Count < kDumpLineBytes && Position + 2 < Line.size() && Line[Position] == ' ' &&
         IsHex(Line[Position + 1]) && IsHex(Line[Position + 2]) &&
         (Position + 3 == Line.size() || Line[Position + 3] == ' ' || Line[Position + 3] == '\r')) {
    Bytes.push_back(
        static_cast<UINT8>(HexValue(Line[Position + 1]) * 16 + HexValue(Line[Position + 2])));
    Position += 3;
    ++Count;
  }
  return Count != 0;
}

struct DUMP_TABLE {
  UINTN Line;
  std::vector<UINT8> Bytes;
};

ASF_INPUT FromDump(std::string_view Text, UINTN Instance) {
  ASF_INPUT Input;
  Input.FromDump = true;
  std::vector<DUMP_TABLE> Tables;
  bool InTable = false, Keep = false;
  UINTN LineNumber = 0;
  for (UINTN Start = 0; Start < Text.size();) {
    UINTN End = Text.find('\n', Start);
    if (End == std::string_view::npos) End = Text.size();
    const std::string_view Line = Text.substr(Start, End - Start);
    Start = End + 1;
    ++LineNumber;
    std::string_view Signature;
    if (Blank(Line)) {
      InTable = false;
    } else if (TableLine(Line, Signature)) {
      InTable = true;
      Keep = Signature == kSignature;
      if (Keep) Tables.push_back({LineNumber, {}});
    } else if (!InTable) {
      Input.Problem = "line " + Number(LineNumber) + " is neither a table's first line (\"SIG @ " +
                      "0xADDRESS\") nor inside a table";
      return Input;
    } else if (Keep && !DumpLine(Line, Tables.back().Bytes)) {
      Input.Problem = "line " + Number(LineNumber) + " is not a dump line of the ASF! table " +
                      "at offset " + Hex4(Tables.back().Bytes.size());
      return Input;
    } else if (Keep && Tables.back().Bytes.size() > kAsfTableLimit) {
      Input.Problem = "the ASF! table of line " + Number(Tables.back().Line) + " is longer than " +
                      Number(kAsfTableLimit) + " bytes";
      return Input;
    }
  }
  if (Tables.empty()) {
    Input.Problem = "the acpidump text holds no ASF! table";
    return Input;
  }
  if (Instance == 0 && Tables.size() > 1) {
    Input.Problem = "the acpidump text holds " + Number(Tables.size()) +
                    " ASF! tables; choose one with --instance 1 to " + Number(Tables.size());
    return Input;
  }
  const UINTN Chosen = Instance == 0 ? 1 : Instance;
  if (Chosen > Tables.size()) {
    Input.Problem = "the acpidump text holds " + Number(Tables.size()) + " ASF! table" +
                    (Tables.size() == 1 ? "" : "s") + "; there is no instance " + Number(Chosen);
    return Input;
  }
  Input.Line = Tables[Chosen - 1].Line;
  Input.Table = std::move(Tables[Chosen - 1].Bytes);
  return Input;
}

}  // namespace

ASF_INPUT ReadAsfInput(const std::vector<UINT8> &Input, UINTN Instance) {
  const std::string_view Text(reinterpret_cast<const char *>(Input.data()), Input.size());
  // A raw table begins with its signature and a binary length, never with
  // the signature line of a dump.
  UINTN First = 0;
  while (First < Text.size() && (Text[First] == '\n' || Blank(Text.substr(First, 1)))) ++First;
  const UINTN LineEnd = Text.find('\n', First);
  std::string_view Signature;
  if (TableLine(Text.substr(First, LineEnd == std::string_view::npos ? std::string_view::npos
                                                                     : LineEnd - First),
                Signature)) {
    return FromDump(Text, Instance);
  }
  ASF_INPUT Raw;
  if (Instance > 1) {
    Raw.Problem =
        "a raw table is the only table of its file; there is no instance " + Number(Instance);
    return Raw;
  }
  if (Input.size() > kAsfTableLimit) {
    Raw.Problem =
        "the table is " + Number(Input.size()) + " bytes, longer than " + Number(kAsfTableLimit);
    return Raw;
  }
  Raw.Table = Input;
  return Raw;
}
