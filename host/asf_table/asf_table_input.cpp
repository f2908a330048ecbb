/*
 * Gets one ASF! table out of an input that is either the raw table itself or acpidump text with
 * several tables. ReadAsfInput lets IsAcpidumpText decide: text goes to FromDump, which sorts its
 * lines with Blank, TableLine and DumpLine, and anything else is taken whole. Both paths hold the
 * table to kAsfTableLimit bytes and return an error instead of a table on failure. The table's own
 * header and records are not examined here.
 */
#include "host/asf_table/asf_table_input.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/support/digit_value.h"

namespace {

constexpr std::string_view kSignature = "ASF!";
// Also keeps DumpLine from taking characters of the ASCII column for further bytes after a full
// line.
constexpr UINTN kDumpLineBytes = 16;

std::string Number(UINTN Value) { return std::to_string(Value); }

std::string Hex4(UINTN Value) {
  char Text[24];
  (void)std::snprintf(Text, sizeof Text, "0x%04llX", static_cast<unsigned long long>(Value));
  return Text;
}

bool IsHex(char C) { return DigitValue(C, 16) >= 0; }

// Call it only for a character IsHex accepts: a negative digit value would turn into a huge
// unsigned one.
unsigned HexValue(char C) { return static_cast<unsigned>(DigitValue(C, 16)); }

// "SIG @ 0xADDRESS": gives the signature. The RSDP's is "RSD ", with a space.
bool TableLine(std::string_view Line, std::string_view &Signature) {
  while (!Line.empty() && Line.front() == ' ') Line.remove_prefix(1);
  while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\r')) Line.remove_suffix(1);
  // Ten is four signature characters, the five of " @ 0x" and at least one digit. In "FACP @
  // 0x7FFE1000" the address thus begins at index 9.
  if (Line.size() < 10 || Line.substr(4, 5) != " @ 0x") return false;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Line[Index] < ' ' || Line[Index] > '~') return false;
  }
  const std::string_view Address = Line.substr(9);
  // Sixteen hex digits make a 64-bit address; its value is not used, only its form.
  if (Address.size() > 16) return false;
  for (char C : Address) {
    if (!IsHex(C)) return false;
  }
  // Set only on success, and a view into Line, so it lasts no longer than the text behind it.
  Signature = Line.substr(0, 4);
  return true;
}

// An empty line counts as blank too. In FromDump a blank line closes the current table.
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
    // Eight digits at most, so Offset cannot overflow.
    if (Position - Digits >= 8) return false;
    Offset = Offset * 16 + HexValue(Line[Position++]);
  }
  if (Position == Digits || Position >= Line.size() || Line[Position] != ':') return false;
  // A missing, repeated or misplaced line is refused here. After one full line of 16 bytes, the
  // next must begin with 10 in hex.
  if (Offset != Bytes.size()) return false;
  ++Position;
  UINTN Count = 0;
  // A byte is a space and two hex digits, followed by a space, a carriage return or the line's
  // end. The two spaces before the ASCII column end the loop on a short line, as the second is no
  // hex digit.
  while (Count < kDumpLineBytes && Position + 2 < Line.size() && Line[Position] == ' ' &&
         IsHex(Line[Position + 1]) && IsHex(Line[Position + 2]) &&
         (Position + 3 == Line.size() || Line[Position + 3] == ' ' || Line[Position + 3] == '\r')) {
    Bytes.push_back(
        static_cast<UINT8>(HexValue(Line[Position + 1]) * 16 + HexValue(Line[Position + 2])));
    Position += 3;
    ++Count;
  }
  // An offset with no bytes behind it is not a dump line.
  return Count != 0;
}

struct DUMP_TABLE {
  // The number of the table's signature line, kept for messages and for the result.
  UINTN Line;
  std::vector<UINT8> Bytes;
};

// Each line of Text in turn, with its number and byte offset.
template <typename VISIT>
bool EachLine(std::string_view Text, VISIT Visit) {
  UINTN Number = 0;
  for (UINTN Start = 0; Start < Text.size();) {
    UINTN End = Text.find('\n', Start);
    if (End == std::string_view::npos) End = Text.size();
    // Lines count from 1, and Visit ends the walk by returning false. A final newline adds no
    // empty line: "A\nB\n" has two.
    if (!Visit(Text.substr(Start, End - Start), ++Number, Start)) return false;
    Start = End + 1;
  }
  return true;
}

// The signatures of a dump's tables, each once, in order: "RSD ", "FACP" (2).
std::string SignatureList(const std::vector<std::string> &Signatures) {
  std::vector<std::pair<std::string, UINTN>> Distinct;
  for (const std::string &Signature : Signatures) {
    bool Found = false;
    for (auto &[Name, Count] : Distinct) {
      // Counts and marks in one step; Count begins at 1, so it is not zero after the increment.
      if (Name == Signature) Found = ++Count != 0;
    }
    if (!Found) Distinct.emplace_back(Signature, 1);
  }
  std::string Text;
  for (const auto &[Name, Count] : Distinct) {
    if (!Text.empty()) Text += ", ";
    Text += "\"" + Name + "\"";
    if (Count > 1) Text += " (" + Number(Count) + ")";
  }
  return Text;
}

RESULT<ASF_INPUT> FromDump(std::string_view Text, UINTN Instance) {
  std::vector<DUMP_TABLE> Tables;
  std::vector<std::string> Signatures;
  std::optional<HOST_ERROR> Failure;
  // InTable says whether dump lines may come now, Keep whether the current table is an ASF! one.
  // Keep has a meaning only while InTable is set.
  bool InTable = false, Keep = false;
  const bool Read = EachLine(Text, [&](std::string_view Line, UINTN LineNumber, UINTN At) {
    std::string_view Signature;
    if (Blank(Line)) {
      InTable = false;
    } else if (TableLine(Line, Signature)) {
      InTable = true;
      // Lines of other tables are passed over without a check of their form, so only a malformed
      // ASF! table stops the reading.
      Keep = Signature == kSignature;
      Signatures.emplace_back(Signature);
      if (Keep) Tables.push_back({LineNumber, {}});
    } else if (!InTable) {
      Failure = MakeError(ERROR_KIND::Malformed,
                          "line " + Number(LineNumber) +
                              " is neither a table's first line (\"SIG @ 0xADDRESS\") nor inside "
                              "a table",
                          At);
      return false;
    } else if (Keep && !DumpLine(Line, Tables.back().Bytes)) {
      Failure = MakeError(ERROR_KIND::Malformed,
                          "line " + Number(LineNumber) + " is not a dump line of the ASF! table " +
                              "at offset " + Hex4(Tables.back().Bytes.size()),
                          At);
      return false;
    } else if (Keep && Tables.back().Bytes.size() > kAsfTableLimit) {
      // Tested after each line, so a table exceeds the limit by at most one line before it is
      // refused.
      Failure = MakeError(ERROR_KIND::TooLarge,
                          "the ASF! table of line " + Number(Tables.back().Line) +
                              " is longer than " + Number(kAsfTableLimit) + " bytes",
                          At);
      return false;
    }
    return true;
  });
  // The visitor sets Failure each time it returns false, so there is an error to return here.
  if (!Read) return *Failure;
  if (Tables.empty()) {
    return MakeError(
        ERROR_KIND::NotFound,
        "the acpidump text holds no ASF! table" +
            (Signatures.empty() ? std::string() : "; its tables are " + SignatureList(Signatures)));
  }
  // Instance 0 means that none was chosen, which will do only when there is a single table.
  if (Instance == 0 && Tables.size() > 1) {
    return MakeError(ERROR_KIND::Usage, "the acpidump text holds " + Number(Tables.size()) +
                                            " ASF! tables; choose one with --instance 1 to " +
                                            Number(Tables.size()));
  }
  const UINTN Chosen = Instance == 0 ? 1 : Instance;
  if (Chosen > Tables.size()) {
    return MakeError(ERROR_KIND::NotFound, "the acpidump text holds " + Number(Tables.size()) +
                                               " ASF! table" + (Tables.size() == 1 ? "" : "s") +
                                               "; there is no instance " + Number(Chosen));
  }
  ASF_INPUT Input;
  Input.FromDump = true;
  // Instances count from 1 and the index from 0; the checks above keep Chosen - 1 inside the list.
  Input.Line = Tables[Chosen - 1].Line;
  Input.Table = std::move(Tables[Chosen - 1].Bytes);
  return Input;
}

}  // namespace

bool IsAcpidumpText(const std::vector<UINT8> &Input) {
  const std::string_view Text(reinterpret_cast<const char *>(Input.data()), Input.size());
  std::string_view Signature;
  bool First = true, Found = false;
  (void)EachLine(Text, [&](std::string_view Line, UINTN, UINTN) {
    if (Blank(Line)) return true;
    Found = TableLine(Line, Signature);
    // Stops with First still true, which tells the return below that the table line was the first
    // line with content.
    if (First && Found) return false;
    First = false;
    return !Found;
  });
  if (!Found) return false;
  // Past the first line, only a text can be acpidump text.
  return First || Text.find('\0') == std::string_view::npos;
}

RESULT<ASF_INPUT> ReadAsfInput(const std::vector<UINT8> &Input, UINTN Instance) {
  if (IsAcpidumpText(Input)) {
    return FromDump(std::string_view(reinterpret_cast<const char *>(Input.data()), Input.size()),
                    Instance);
  }
  // A raw input is its own first instance, so both 0 and 1 are accepted.
  if (Instance > 1) {
    return MakeError(
        ERROR_KIND::NotFound,
        "a raw table is the only table of its file; there is no instance " + Number(Instance));
  }
  if (Input.size() > kAsfTableLimit) {
    return MakeError(ERROR_KIND::TooLarge, "the table is " + Number(Input.size()) +
                                               " bytes, longer than " + Number(kAsfTableLimit));
  }
  ASF_INPUT Raw;
  Raw.Table = Input;
  return Raw;
}
