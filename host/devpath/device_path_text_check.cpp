// The strict check: the walker's split into node texts, then each parameter
// against its entry in the node parameter table. Each rule below names what
// the lenient parser would do with a text that breaks it.
#include "host/devpath/device_path_text_check.h"

#include <cstdint>
#include <optional>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/devpath/node_parameters.h"

namespace {

using enum NODE_PARAMETER_KIND;

// Longer texts are left out of a message whole rather than cut: 40 characters are still quoted, 41
// are not.
constexpr size_t kLongestQuotedText = 40;

bool IsDecimalDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsHexDigit(char16_t C) {
  return IsDecimalDigit(C) || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}
// Expects a character that IsHexDigit accepted. Setting bit 0x20 folds capitals onto small
// letters, so 'F' becomes 'f' and gives 5 + 10 = 15.
unsigned HexValue(char16_t C) {
  if (IsDecimalDigit(C)) return C - u'0';
  return (C | 0x20) - u'a' + 10;
}
char16_t LowerAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? C | 0x20 : C; }

bool SameIgnoringCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t Index = 0; Index < A.size(); ++Index) {
    if (LowerAscii(A[Index]) != LowerAscii(B[Index])) return false;
  }
  return true;
}

// Narrows each character to one byte, so it is meant for ASCII; callers pass names and keywords
// that stand in the tables, or text that Quoted has already filtered.
std::string Ascii(std::u16string_view Text) { return std::string(Text.begin(), Text.end()); }

// The text in quotes when it is short printable ASCII; otherwise nothing, so a
// message never carries control or look-alike characters from the input.
std::string Quoted(std::u16string_view Text) {
  if (Text.empty() || Text.size() > kLongestQuotedText) return "";
  for (char16_t C : Text) {
    if (C < 0x20 || C > 0x7E) return "";
  }
  return " '" + Ascii(Text) + "'";
}

// Takes digits from the low end and puts each in front, without leading zeros. The loop body runs
// before the test, so 0 gives 0x0 and not a bare prefix.
std::string HexText(uint64_t Value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Out;
  do {
    Out.insert(Out.begin(), kDigits[Value & 0xF]);
    Value >>= 4;
  } while (Value != 0);
  return "0x" + Out;
}

// One comma-separated piece of a node's parameters. Text is a view into the caller's string and is
// valid only as long as that string; Offset lets a finding point at the piece.
struct PARAMETER_TEXT {
  std::u16string_view Text;
  size_t Offset;  // in the whole text
};

// Carries the node's name and the shared list of findings through the checks, so that messages
// added through it start with the name. It owns neither: both must outlive it.
struct NODE_CHECK {
  std::u16string_view Name;
  std::vector<DEVICE_PATH_TEXT_FINDING> *Findings;

  void Add(size_t Offset, TEXT_FINDING_REASON Reason, const std::string &Message) const {
    Findings->push_back({Offset, Reason, Ascii(Name) + " " + Message});
  }
  void Add(const PARAMETER_TEXT &Parameter, const NODE_PARAMETER &Entry, TEXT_FINDING_REASON Reason,
           const std::string &Message) const {
    Add(Parameter.Offset, Reason,
        "parameter " + std::string(Entry.Name) + Quoted(Parameter.Text) + " " + Message);
  }
};

// A number as TextToUintn reads one whole: blanks, then decimal digits or
// "0x" and hexadecimal digits, then blanks. Tabs, signs and other characters
// end the parser's reading early, so they are refused here.
enum class NUMBER_READING { Read, NotANumber, Overflow };

// Reads the whole text or refuses it; *Value is written only on Read, so callers that ignore the
// result keep their initial value. AlwaysHex makes the 0x prefix optional: "10" reads as 16 with
// it and as 10 without.
NUMBER_READING ReadNumber(std::u16string_view Text, bool AlwaysHex, uint64_t *Value) {
  size_t Index = 0;
  while (Index < Text.size() && Text[Index] == u' ') ++Index;
  bool Hex = AlwaysHex;
  if (Index + 1 < Text.size() && Text[Index] == u'0' && LowerAscii(Text[Index + 1]) == u'x') {
    Hex = true;
    Index += 2;
  } else if (AlwaysHex && Index < Text.size() && LowerAscii(Text[Index]) == u'x') {
    return NUMBER_READING::NotANumber;  // an "x" without its "0" reads as 0
  }
  // Marks where digits must begin, so that "0x" alone or a blank text is caught below as having
  // none.
  const size_t First = Index;
  uint64_t Number = 0;
  bool Overflow = false;
  for (; Index < Text.size() && (Hex ? IsHexDigit(Text[Index]) : IsDecimalDigit(Text[Index]));
       ++Index) {
    const unsigned Digit = Hex ? HexValue(Text[Index]) : Text[Index] - u'0';
    const uint64_t Base = Hex ? 16 : 10;
    // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. For
    // 18446744073709551616 the last step has Number 1844674407370955161 and a limit of (UINT64_MAX
    // - 6) / 10 = 1844674407370955160, so it overflows; a final 5 would still fit. The loop goes
    // on so that a bad character later in the text is still found.
    if (Number > (UINT64_MAX - Digit) / Base) Overflow = true;
    Number = Number * Base + Digit;
  }
  if (Index == First) return NUMBER_READING::NotANumber;
  while (Index < Text.size() && Text[Index] == u' ') ++Index;
  if (Index != Text.size()) return NUMBER_READING::NotANumber;
  if (Overflow) return NUMBER_READING::Overflow;
  *Value = Number;
  return NUMBER_READING::Read;
}

// Names the byte width only when Maximum is the largest value that width holds: Size 2 with 0xFFFF
// gives "its 2-byte field (largest 0xFFFF)", while a tighter limit is given alone. Eight bytes are
// handled apart because shifting a 64-bit value by 64 is undefined.
std::string FieldWords(const NODE_PARAMETER &Entry) {
  if (Entry.Size != 0 &&
      Entry.Maximum == (Entry.Size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * Entry.Size)) - 1)) {
    return "its " + std::to_string(Entry.Size) + "-byte field (largest " + HexText(Entry.Maximum) +
           ")";
  }
  return "its field (largest " + HexText(Entry.Maximum) + ")";
}

void CheckNumber(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
                 const PARAMETER_TEXT &Parameter) {
  uint64_t Value = 0;
  switch (ReadNumber(Parameter.Text, Entry.Kind == HexNumber, &Value)) {
    case NUMBER_READING::NotANumber:
      Node.Add(Parameter, Entry, TEXT_FINDING_REASON::NotANumber,
               Entry.Kind == HexNumber
                   ? "is not a hexadecimal number; the parser would stop early and keep a "
                     "different value"
                   : "is not a number (decimal digits, or 0x and hexadecimal digits); the parser "
                     "would stop early and keep a different value");
      return;
    case NUMBER_READING::Overflow:
      Node.Add(Parameter, Entry, TEXT_FINDING_REASON::NumberTooLarge,
               "is larger than 64 bits; the parser would keep all ones");
      return;
    case NUMBER_READING::Read:
      break;
  }
  if (Value > Entry.Maximum) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::NumberTooLarge,
             "does not fit " + FieldWords(Entry) + "; the parser would keep other bits");
  }
}

std::string KeywordList(const NODE_PARAMETER &Entry) {
  std::string Out;
  for (const NODE_KEYWORD &Word : Entry.Keywords) {
    if (!Out.empty()) Out += ", ";
    Out += Ascii(Word.Text);
  }
  return Out;
}

const NODE_KEYWORD *FindKeyword(const NODE_PARAMETER &Entry, std::u16string_view Text) {
  for (const NODE_KEYWORD &Word : Entry.Keywords) {
    if (Word.Text == Text) return &Word;
  }
  return nullptr;
}

void ReportUnknownKeyword(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
                          const PARAMETER_TEXT &Parameter) {
  std::string Message = "is no keyword of this node (known: " + KeywordList(Entry);
  Message += Entry.Kind == KeywordOrNumber ? "; or a number)" : ")";
  for (const NODE_KEYWORD &Word : Entry.Keywords) {
    if (SameIgnoringCase(Word.Text, Parameter.Text)) {
      Message += "; keywords are case-sensitive: did you mean '" + Ascii(Word.Text) + "'?";
      break;
    }
  }
  Node.Add(Parameter, Entry, TEXT_FINDING_REASON::UnknownKeyword, Message);
}

// A keyword match settles the matter. Failing that, a KeywordOrNumber text is judged as a number
// if its first non-blank character is a digit, which also covers 0x; other text, such as "-1",
// gets the keyword message, which mentions numbers as well.
void CheckKeyword(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
                  const PARAMETER_TEXT &Parameter) {
  if (FindKeyword(Entry, Parameter.Text) != nullptr) return;
  if (Entry.Kind == Keyword) {
    ReportUnknownKeyword(Node, Entry, Parameter);
    return;
  }
  size_t First = 0;
  while (First < Parameter.Text.size() && Parameter.Text[First] == u' ') ++First;
  if (First < Parameter.Text.size() && IsDecimalDigit(Parameter.Text[First])) {
    CheckNumber(Node, Entry, Parameter);
  } else {
    ReportUnknownKeyword(Node, Entry, Parameter);
  }
}

bool IsGuid(std::u16string_view Text) {
  if (Text.size() != 36) return false;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    const bool Dash = Index == 8 || Index == 13 || Index == 18 || Index == 23;
    if (Dash ? Text[Index] != u'-' : !IsHexDigit(Text[Index])) return false;
  }
  return true;
}

bool IsHexRun(std::u16string_view Text) {
  for (char16_t C : Text) {
    if (!IsHexDigit(C)) return false;
  }
  return true;
}

// Four dotted decimal bytes and nothing else: the parser drops a "/prefix" and
// whatever follows the address.
bool IsIpv4Address(std::u16string_view Text) {
  size_t Index = 0;
  for (int Part = 0; Part < 4; ++Part) {
    if (Part != 0) {
      if (Index >= Text.size() || Text[Index] != u'.') return false;
      ++Index;
    }
    const size_t First = Index;
    unsigned Value = 0;
    while (Index < Text.size() && IsDecimalDigit(Text[Index])) {
      Value = Value * 10 + (Text[Index] - u'0');
      // Stopping at the first value over 255 also keeps Value from overflowing on a long run of
      // digits. Leading zeros pass: "010" counts as 10.
      if (Value > 255) return false;
      ++Index;
    }
    if (Index == First) return false;
  }
  return Index == Text.size();
}

// Groups of one to four hexadecimal digits: eight, or at most seven around one
// "::". The parser stops quietly at a stray character or after the eighth
// group, and drops a "/prefix".
bool IsIpv6Address(std::u16string_view Text) {
  const size_t Gap = Text.find(u"::");
  // Searching from Gap + 1 also finds an overlapping pair, so ":::" is refused along with two
  // separate gaps.
  if (Gap != std::u16string_view::npos && Text.find(u"::", Gap + 1) != std::u16string_view::npos) {
    return false;
  }
  // Counts the groups on one side of the gap. An empty side is valid with zero groups, as in
  // "::1"; the loop runs one step past the end to close the last group, so a lone colon at either
  // edge leaves an empty group and fails.
  auto CountGroups = [](std::u16string_view Part, size_t *Groups) {
    *Groups = 0;
    if (Part.empty()) return true;
    size_t Length = 0;
    for (size_t Index = 0; Index <= Part.size(); ++Index) {
      if (Index == Part.size() || Part[Index] == u':') {
        if (Length == 0 || Length > 4) return false;
        ++*Groups;
        Length = 0;
      } else if (IsHexDigit(Part[Index])) {
        ++Length;
      } else {
        return false;
      }
    }
    return true;
  };
  size_t Before = 0;
  size_t After = 0;
  if (Gap == std::u16string_view::npos) return CountGroups(Text, &Before) && Before == 8;
  // The gap has to stand for at least one group: "fe80::1" has 1 + 1 groups and passes, while
  // eight groups with a gap make 8 and fail.
  return CountGroups(Text.substr(0, Gap), &Before) && CountGroups(Text.substr(Gap + 2), &After) &&
         Before + After <= 7;
}

// Three letters (each kept as its low five bits, so either case), then the
// product number in hexadecimal, 16 bits at most.
bool IsEisaId(std::u16string_view Text) {
  if (Text.size() < 4) return false;
  for (size_t Index = 0; Index < 3; ++Index) {
    const char16_t C = Text[Index];
    if (!((C >= u'@' && C <= u'_') || (C >= u'a' && C <= u'z'))) return false;
  }
  uint64_t Product = 0;
  for (size_t Index = 3; Index < Text.size(); ++Index) {
    if (!IsHexDigit(Text[Index])) return false;
    Product = Product * 16 + HexValue(Text[Index]);
    // Limits the value, not the digit count: PNP0A03 gives 0x0A03, and extra leading zeros still
    // pass. Stopping here also keeps Product small.
    if (Product > 0xFFFF) return false;
  }
  return true;
}

// Counts groups of one or two hexadecimal digits between dashes; the step at Index == Text.size()
// closes the last one. Empty groups fail, so a doubled, leading or trailing dash is refused, while
// fewer than eight groups are accepted.
bool IsEui64(std::u16string_view Text) {
  size_t Groups = 0;
  size_t Length = 0;
  for (size_t Index = 0; Index <= Text.size(); ++Index) {
    if (Index == Text.size() || Text[Index] == u'-') {
      if (Length == 0 || Length > 2) return false;
      ++Groups;
      Length = 0;
    } else if (IsHexDigit(Text[Index])) {
      ++Length;
    } else {
      return false;
    }
  }
  return Groups <= 8;
}

// Accepts any spelling of zero that ReadNumber reads, such as "0", "0x0" or "00". An empty text is
// no number and gives false, so callers sort out omitted parameters first.
bool IsZeroNumber(std::u16string_view Text) {
  uint64_t Value = 1;
  return ReadNumber(Text, false, &Value) == NUMBER_READING::Read && Value == 0;
}

// What the other parameters of the node decide about one of them.
struct NODE_CONTEXT {
  const std::vector<PARAMETER_TEXT> *Parameters;
  const NODE_PARAMETER_LIST *List;

  // Finds a sibling parameter by its name in the table. The names used by the callers must match
  // the table's, because an unknown name returns empty text just as an omitted parameter does, and
  // the caller then silently takes its fallback rule.
  std::u16string_view Text(const char *Name) const {
    for (size_t Index = 0; Index < List->Parameters.size() && Index < Parameters->size(); ++Index) {
      if (std::string_view(List->Parameters[Index].Name) == Name) return (*Parameters)[Index].Text;
    }
    return {};
  }
};

void CheckGuid(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
               const PARAMETER_TEXT &Parameter) {
  if (!IsGuid(Parameter.Text)) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
             "is not a GUID of 8-4-4-4-12 hexadecimal digits; the parser would keep "
             "the zero GUID or drop what follows it");
  }
}

// An entry Size of 0 means any whole number of bytes; otherwise the text needs two digits per
// byte, so Size 16 needs 32. The conditions form one chain, so a text gets one finding at most.
void CheckHexBytes(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
                   const PARAMETER_TEXT &Parameter) {
  const std::u16string_view Text = Parameter.Text;
  if (!IsHexRun(Text)) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
             "holds a character that is no hexadecimal digit; the parser would keep zero "
             "bytes");
  } else if (Entry.Size != 0 && Text.size() != 2u * Entry.Size) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
             "needs exactly " + std::to_string(2 * Entry.Size) +
                 " hexadecimal digits; the parser would keep zero bytes or drop digits");
  } else if (Text.size() % 2 != 0) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
             "has an odd number of hexadecimal digits; the parser would drop or zero the "
             "last byte");
  }
}

void CheckMacAddress(const NODE_CHECK &Node, const NODE_CONTEXT &Context,
                     const NODE_PARAMETER &Entry, const PARAMETER_TEXT &Parameter) {
  // The interface type decides the length, as the parser reads it.
  uint64_t IfType = 0;
  (void)ReadNumber(Context.Text("if_type"), false, &IfType);
  // Only the low byte counts, so 0x100 is treated as 0. Types 0 and 1 take 6 bytes, or 12 digits,
  // and others 32 bytes, or 64 digits. An omitted or unreadable type leaves IfType at 0 and asks
  // for 12.
  const size_t Digits = (IfType & 0xFF) <= 1 ? 12 : 64;
  if (!IsHexRun(Parameter.Text) || Parameter.Text.size() != Digits) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
             "needs exactly " + std::to_string(Digits) +
                 " hexadecimal digits for its interface type; the parser would keep a "
                 "zero address or drop digits");
  }
}

void CheckHdSignature(const NODE_CHECK &Node, const NODE_CONTEXT &Context,
                      const NODE_PARAMETER &Entry, const PARAMETER_TEXT &Parameter) {
  const std::u16string_view Type = Context.Text("signature_type");
  // The copy lets the general number and GUID checks run with the limits the signature type calls
  // for, while the table's entry stays as it is and messages keep its name.
  NODE_PARAMETER Signature = Entry;
  if (Type == u"MBR") {
    Signature.Kind = Number;
    Signature.Size = 4;
    Signature.Maximum = UINT32_MAX;
    CheckNumber(Node, Signature, Parameter);
  } else if (Type == u"GPT") {
    Signature.Kind = Guid;
    CheckGuid(Node, Signature, Parameter);
  } else if (!IsZeroNumber(Parameter.Text)) {
    Node.Add(Parameter, Entry, TEXT_FINDING_REASON::IgnoredParameter,
             "is not read for a signature type other than MBR and GPT; write 0");
  }
}

// Reports the first fault only, at the very character: the first one above U+00FF, or else the
// first one beyond Size. With Size 8 and 10 characters, that is Offset + 8. A Size of 0 sets no
// limit, and U+0080 to U+00FF pass.
void CheckAsciiText(const NODE_CHECK &Node, const NODE_PARAMETER &Entry,
                    const PARAMETER_TEXT &Parameter) {
  const std::u16string_view Text = Parameter.Text;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    if (Text[Index] > 0xFF) {
      Node.Add(Parameter.Offset + Index, TEXT_FINDING_REASON::CharacterNotKept,
               "parameter " + std::string(Entry.Name) +
                   " has a character above U+00FF, which the node keeps as its low byte only");
      return;
    }
  }
  if (Entry.Size != 0 && Text.size() > Entry.Size) {
    Node.Add(Parameter.Offset + Entry.Size, TEXT_FINDING_REASON::TextTooLong,
             "parameter " + std::string(Entry.Name) + " is longer than " +
                 std::to_string(Entry.Size) + " characters; the node keeps the first " +
                 std::to_string(Entry.Size));
  }
}

// Picks the check for the entry's kind. It expects a text that is not empty, which CheckParameters
// ensures; the EisaIdOrZero case reads Text[0] without testing. A kind added to the enum without a
// case here would pass unchecked.
void CheckValue(const NODE_CHECK &Node, const NODE_CONTEXT &Context, const NODE_PARAMETER &Entry,
                const PARAMETER_TEXT &Parameter) {
  const std::u16string_view Text = Parameter.Text;
  switch (Entry.Kind) {
    case Number:
    case HexNumber:
      CheckNumber(Node, Entry, Parameter);
      return;
    case Keyword:
    case KeywordOrNumber:
      CheckKeyword(Node, Entry, Parameter);
      return;
    case Guid:
      CheckGuid(Node, Entry, Parameter);
      return;
    case Ipv4Address:
      if (!IsIpv4Address(Text)) {
        Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
                 "is not an IPv4 address of four dotted numbers up to 255; the parser would "
                 "keep 0.0.0.0 or drop what follows it");
      }
      return;
    case Ipv6Address:
      if (!IsIpv6Address(Text)) {
        Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
                 "is not a whole IPv6 address; the parser would keep :: or drop what follows it");
      }
      return;
    case DnsAddress:
      return;  // by the node's family, in CheckDns
    case HexBytes:
      CheckHexBytes(Node, Entry, Parameter);
      return;
    case MacAddress:
      CheckMacAddress(Node, Context, Entry, Parameter);
      return;
    case EisaId:
      if (!IsEisaId(Text)) {
        Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
                 "is not an EISA id (three letters and up to four hexadecimal digits, such as "
                 "PNP0A03); the parser would pack other letters or drop digits");
      }
      return;
    case EisaIdOrZero:
      if (Text != u"0" && (Text[0] == u'0' || !IsEisaId(Text))) {
        Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
                 "is neither 0 nor an EISA id such as PNP0A03; the parser would keep another "
                 "value");
      }
      return;
    case Eui64:
      if (!IsEui64(Text)) {
        Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
                 "is not up to eight '-'-separated groups of two hexadecimal digits; the parser "
                 "would keep other bytes");
      }
      return;
    case HdSignature:
      CheckHdSignature(Node, Context, Entry, Parameter);
      return;
    case AsciiText:
      CheckAsciiText(Node, Entry, Parameter);
      return;
    case Utf16Text:
      return;
  }
}

// Pairs that the parser reads only together.
void CheckPair(const NODE_CHECK &Node, const std::vector<PARAMETER_TEXT> &Parameters,
               const NODE_PARAMETER_LIST &List, size_t First) {
  if (List.Parameters.size() < First + 2) return;
  const std::u16string_view A = First < Parameters.size() ? Parameters[First].Text : u"";
  const std::u16string_view B = First + 1 < Parameters.size() ? Parameters[First + 1].Text : u"";
  // Both given and both empty are fine; a parameter left off the end counts as empty. Past this
  // line exactly one has text, so Given is always a valid index into Parameters.
  if (A.empty() == B.empty()) return;
  const size_t Given = A.empty() ? First + 1 : First;
  const size_t Missing = A.empty() ? First : First + 1;
  Node.Add(Parameters[Given], List.Parameters[Given], TEXT_FINDING_REASON::IgnoredParameter,
           std::string("is kept only together with ") + List.Parameters[Missing].Name +
               "; the parser would drop it");
}

// The family of every address is that of the first "." or ":" of the list.
void CheckDns(const NODE_CHECK &Node, const std::vector<PARAMETER_TEXT> &Parameters,
              const NODE_PARAMETER &Entry) {
  bool Ipv6 = false;
  for (const PARAMETER_TEXT &Parameter : Parameters) {
    const size_t Mark = Parameter.Text.find_first_of(u".:");
    if (Mark != std::u16string_view::npos) {
      Ipv6 = Parameter.Text[Mark] == u':';
      break;
    }
  }
  for (size_t Index = 0; Index < Parameters.size(); ++Index) {
    const PARAMETER_TEXT &Parameter = Parameters[Index];
    // A last empty parameter (a trailing comma) makes no slot.
    if (Parameter.Text.empty() && Index + 1 == Parameters.size()) continue;
    const bool Valid = Ipv6 ? IsIpv6Address(Parameter.Text) : IsIpv4Address(Parameter.Text);
    if (!Valid) {
      Node.Add(Parameter, Entry, TEXT_FINDING_REASON::MalformedValue,
               std::string("is not a whole ") + (Ipv6 ? "IPv6" : "IPv4") +
                   " address (the first address decides the family of all); the parser would "
                   "keep a zero address");
    }
  }
}

// Checks each parameter by itself, then the rules that tie several together. Dns is handled apart,
// because no single address can be judged before the family of the list is known. Parameters has
// at least one element, as an empty pair of parentheses yields one empty text.
void CheckParameters(const NODE_CHECK &Node, const NODE_PARAMETER_LIST &List,
                     const std::vector<PARAMETER_TEXT> &Parameters) {
  const NODE_CONTEXT Context{&Parameters, &List};
  if (List.Name == u"Dns") {
    CheckDns(Node, Parameters, List.Parameters[0]);
    return;
  }
  bool ListEnded = false;  // AcpiAdr: an empty value ends the list
  for (size_t Index = 0; Index < Parameters.size(); ++Index) {
    const PARAMETER_TEXT &Parameter = Parameters[Index];
    if (Index >= List.Parameters.size() && !List.LastRepeats) {
      // Empty surplus texts are let through, so a node without parameters can be written with
      // empty parentheses.
      if (!Parameter.Text.empty()) {
        Node.Add(Parameter.Offset, TEXT_FINDING_REASON::ExtraParameter,
                 List.Parameters.empty()
                     ? "takes no parameters; the parser ignores this text"
                     : "takes " + std::to_string(List.Parameters.size()) +
                           (List.Parameters.size() == 1 ? " parameter" : " parameters") +
                           "; the parser ignores this one");
      }
      continue;
    }
    // Beyond the table the last entry serves again, which needs a repeating list to have at least
    // one entry. With one entry, parameters 0, 1 and 2 all use entry 0.
    const NODE_PARAMETER &Entry =
        List.Parameters[Index < List.Parameters.size() ? Index : List.Parameters.size() - 1];
    if (Parameter.Text.empty()) {
      // Only a repeating list ends at an empty value; elsewhere later parameters keep their
      // positions and are still checked.
      if (List.LastRepeats) ListEnded = true;
      continue;  // an empty parameter takes its documented default
    }
    if (ListEnded) {
      Node.Add(Parameter, Entry, TEXT_FINDING_REASON::IgnoredParameter,
               "follows an empty one, which ends the list; the parser ignores it");
      continue;
    }
    CheckValue(Node, Context, Entry, Parameter);
  }
  // Indexes 4 and 5, counted from 0, are the pair. These findings come after those of the single
  // values, so the result is not sorted strictly by offset.
  if (List.Name == u"IPv4") CheckPair(Node, Parameters, List, 4);
  if (List.Name == u"IPv6") CheckPair(Node, Parameters, List, 4);
  if (List.Name == u"SAS" || List.Name == u"SasEx") {
    // Without SAS or SATA the topology is the device type alone.
    const std::u16string_view DeviceType = Context.Text("device_type");
    if (DeviceType == u"SAS" || DeviceType == u"SATA") return;
    for (size_t Index = 4; Index < 7 && Index < Parameters.size(); ++Index) {
      if (!Parameters[Index].Text.empty() && !IsZeroNumber(Parameters[Index].Text)) {
        Node.Add(Parameters[Index], List.Parameters[Index], TEXT_FINDING_REASON::IgnoredParameter,
                 "is read only for the device types SAS and SATA; write 0");
      }
    }
  }
}

// Walks the parser's own table up to the row whose Name is null, so a name added there is known
// here too. The match is exact.
bool IsNodeName(std::u16string_view Name) {
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return true;
  }
  return false;
}

const CHAR16 *NameIgnoringCase(std::u16string_view Name) {
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    if (SameIgnoringCase(Name, Row->Name)) return Row->Name;
  }
  return nullptr;
}

// One node text of the whole text Whole, as the walker split it.
void CheckNodeText(std::u16string_view Whole, const PATH_NODE_TEXT &Piece,
                   std::vector<DEVICE_PATH_TEXT_FINDING> *Findings) {
  // The piece's Open and Close count from its own start, so Start is added to place a finding in
  // Whole. Either one equals the text's size when its parenthesis is absent.
  const std::u16string_view Text = Whole.substr(Piece.Start, Piece.Length);
  const size_t Start = Piece.Start;
  const size_t Open = Piece.Open;
  if (Open == Text.size()) return;  // a file path node
  const std::u16string_view Name = Text.substr(0, Open);
  // The shape checks from here on return at once, because a text that fails one would not be read
  // as this node and its parameters would mean nothing.
  if (!IsNodeName(Name)) {
    std::string Message =
        Name.empty() ? "'(' follows no node name" : "no node is named" + Quoted(Name);
    Message += ", so the text would become a file path node";
    if (const CHAR16 *Known = NameIgnoringCase(Name)) {
      Message += "; names are case-sensitive: did you mean '" + Ascii(Known) + "'?";
    }
    Findings->push_back({Start, TEXT_FINDING_REASON::UnknownNodeName, Message});
    return;
  }
  const size_t Close = Piece.Close;
  const NODE_CHECK Node{Name, Findings};
  if (Close == Text.size()) {
    Node.Add(Start + Open, TEXT_FINDING_REASON::UnbalancedParenthesis,
             "has no ')' to close its '('; the text would become a file path node");
    return;
  }
  if (Close + 1 != Text.size()) {
    Node.Add(Start + Close + 1, TEXT_FINDING_REASON::TextAfterNode,
             "has text after the ')' that closes its parameters; the text would become a file "
             "path node");
    return;
  }
  const NODE_PARAMETER_LIST *List = FindNodeParameters(Name);
  if (List == nullptr) return;
  // Split as NextParameter splits: at every comma, parentheses or not.
  std::vector<PARAMETER_TEXT> Parameters;
  // For "Pci(0x1,0x0)", Open is 3 and Close is 11, so Inside is the 7 characters "0x1,0x0"; its
  // parameters land at Start + 4 and Start + 8.
  const std::u16string_view Inside = Text.substr(Open + 1, Close - Open - 1);
  size_t From = 0;
  // The step at Inside.size() closes the last parameter, so n commas yield n + 1 texts, empty ones
  // included.
  for (size_t Index = 0; Index <= Inside.size(); ++Index) {
    if (Index == Inside.size() || Inside[Index] == u',') {
      Parameters.push_back({Inside.substr(From, Index - From), Start + Open + 1 + From});
      From = Index + 1;
    }
  }
  CheckParameters(Node, *List, Parameters);
}

}  // namespace

// Collects findings node by node, with offsets counted in 16-bit units from the start of Text; an
// empty result means no rule was broken. Node tells whether Text is a single node or a whole path.
std::vector<DEVICE_PATH_TEXT_FINDING> CheckDevicePathText(std::u16string_view Text, bool Node) {
  std::vector<DEVICE_PATH_TEXT_FINDING> Findings;
  PATH_NODE_TEXT Piece;
  if (Node) {
    WholeNodeText(Text.data(), Text.size(), &Piece);
    CheckNodeText(Text, Piece, &Findings);
    return Findings;
  }
  // Split as the walker splits.
  UINTN Position = 0;
  // Position is the walker's cursor: it starts at 0 and must be carried from call to call.
  while (NextPathNodeText(Text.data(), Text.size(), &Position, &Piece)) {
    if (Piece.Length > 0) CheckNodeText(Text, Piece, &Findings);
  }
  return Findings;
}
