// Each command reads what it needs, checks every value and works out every
// variable it will write or remove before it changes anything.
#include "host/boot/boot_change_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "devpath/media_bbs_layout.h"
#include "devpath/node_kinds.h"
#include "devpath/to_text/device_path_to_text.h"
#include "host/boot/efi_load_option.h"
#include "host/boot/system_root.h"
#include "host/cli/command_line.h"
#include "host/cli/hex_text.h"
#include "host/devpath/device_node_walk.h"
#include "host/devpath/device_path_conversion.h"
#include "host/devpath/device_path_fault.h"
#include "host/devpath/device_path_text_check.h"
#include "host/support/byte_view.h"
#include "host/text/text_encoding.h"
#include "memory_pool.h"
#include "unaligned.h"

namespace {

// The cap CommandLineText hands to Utf8ToUtf16, so it bounds descriptions, loader paths and --args
// as well as path texts.
constexpr size_t kPathTextLimit = 1000000;

// For a command line that is worded wrongly; where the folder, the system or a lower module is at
// fault, Failure is used, which turns this kind into Refused.
HOST_ERROR Usage(std::string Message) { return MakeError(ERROR_KIND::Usage, std::move(Message)); }
// A refusal that is not the caller's wording: a lower module's Usage (a name
// it cannot take) is still the folder's fault here.
HOST_ERROR Failure(std::string Message, ERROR_KIND Kind = ERROR_KIND::Refused) {
  return MakeError(Kind == ERROR_KIND::Usage ? ERROR_KIND::Refused : Kind, std::move(Message));
}

// One variable as the folder holds it now.
struct VARIABLE_NOW {
  std::string Name;                          // the file
  // Kept byte for byte even when it cannot be split, because it goes into each change as the
  // content the plan was made from.
  std::optional<std::vector<uint8_t>> File;  // none when there is no such variable
  // Also unset when File is there but SplitEfivarfsFile refused it. A caller that must tell a
  // missing variable from a malformed one looks at File first, then at Split.
  std::optional<EFIVARFS_VARIABLE> Split;    // when File holds the attributes
};

// Holds references, not copies, so the request and the folder must outlive the planning. Folder is
// not const because its Open remembers its outcome there.
struct PLANNER {
  const BOOT_CHANGE_REQUEST &Request;
  BOOT_CHANGE_FOLDER &Folder;
};

// The variable's bare name; ReadVariable turns it into the file's name through
// GlobalVariableFileName.
std::string BootName(uint16_t Number) { return "Boot" + OptionNumberText(Number); }

// Opens the folder on first use, so a command line that is refused early touches no folder.
// Neither a missing variable nor a malformed one is an error here; only a failed open or read is.
// Callers have to test File and Split themselves.
RESULT<VARIABLE_NOW> ReadVariable(PLANNER &Plan, const std::string &Variable) {
  if (STATUS Opened = Plan.Folder.Open(); !Opened) return std::move(Opened).Error();
  VARIABLE_NOW Now;
  Now.Name = GlobalVariableFileName(Variable);
  RESULT<std::optional<std::vector<uint8_t>>> File = Plan.Folder.Variables().Read(Now.Name);
  if (!File) return Failure(Variable + ": " + File.Error().Message, File.Error().Kind);
  Now.File = std::move(*File);
  if (Now.File) {
    // The error of a failed split is dropped on purpose: ReadExisting refuses such a file, while
    // PlanOrder and PlanDelete can still replace or remove it.
    if (RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(*Now.File))
      Now.Split = std::move(*Split);
  }
  return Now;
}

// A variable that must be there.
RESULT<VARIABLE_NOW> ReadPresent(PLANNER &Plan, const std::string &Variable) {
  RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, Variable);
  // An error from ReadVariable skips this test and is returned as it came, so a read failure is
  // not reported as a missing variable.
  if (Now && !Now->File)
    return Failure("no variable " + Now->Name + " in " + Plan.Folder.Path(), ERROR_KIND::NotFound);
  return Now;
}

// A variable that must be there and hold its attributes.
RESULT<VARIABLE_NOW> ReadExisting(PLANNER &Plan, const std::string &Variable) {
  // On success both File and Split are set, which is why PlanActive and PlanDescribe use Split
  // without testing it.
  RESULT<VARIABLE_NOW> Now = ReadPresent(Plan, Variable);
  if (!Now) return Now;
  if (!Now->Split) {
    return Failure(Variable + ": the file holds " + std::to_string(Now->File->size()) +
                       " bytes, fewer than the 4 of the attributes",
                   ERROR_KIND::Malformed);
  }
  return Now;
}

// Replaces the variable's data; an existing variable keeps its attributes,
// and one whose file is too short to hold them is given the new ones.
VARIABLE_CHANGE WriteChange(const VARIABLE_NOW &Now, std::vector<uint8_t> Data) {
  // Now.File travels along as Current: Unchanged compares the new bytes with it, and
  // ApplyBootChange reads the earlier BootOrder out of it. The false is the Remove flag.
  return {Now.Name, Now.File, false, Now.Split ? Now.Split->Attributes : kNewVariableAttributes,
          std::move(Data)};
}
// The 0 and the empty data only fill the fields; Unchanged returns on Remove before it looks at
// either.
VARIABLE_CHANGE RemoveChange(const VARIABLE_NOW &Now) { return {Now.Name, Now.File, true, 0, {}}; }

// Two bytes a number with no count and no terminator, so the data's size alone gives the length:
// three numbers make 6 bytes, none makes empty data. BootNext and Timeout use it with a single
// number.
std::vector<uint8_t> NumbersData(const std::vector<uint16_t> &Numbers) {
  std::vector<uint8_t> Data(2 * Numbers.size());
  for (size_t Index = 0; Index < Numbers.size(); ++Index) {
    WriteUnaligned16(Data.data() + 2 * Index, Numbers[Index]);
  }
  return Data;
}

// Numbers is the copy a plan edits, while Now stays as it was read, so that WriteChange can still
// take the old attributes and content from it.
struct ORDER_NOW {
  VARIABLE_NOW Now;
  std::vector<uint16_t> Numbers;
};

// BootOrder as numbers; a BootOrder with an odd byte is refused, since a
// change would drop it.
RESULT<ORDER_NOW> ReadBootOrder(PLANNER &Plan) {
  RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, "BootOrder");
  if (!Now) return std::move(Now).Error();
  ORDER_NOW Order{std::move(*Now), {}};
  // No BootOrder counts as an empty one, not as an error, so the first entry created on a system
  // without it also creates the variable.
  if (!Order.Now.File) return Order;
  // A 7-byte file is 4 bytes of attributes and 3 of data, one number and a half, and is refused; 8
  // bytes hold two numbers and pass.
  if (!Order.Now.Split || Order.Now.Split->Data.size() % 2 != 0) {
    return Failure("BootOrder: the file holds " + std::to_string(Order.Now.File->size()) +
                       " bytes, not attributes and whole option numbers; set it with "
                       "'devpath boot order'",
                   ERROR_KIND::Malformed);
  }
  Order.Numbers = OptionNumberList(BYTE_VIEW(Order.Now.Split->Data));
  return Order;
}

// "0003": four hexadecimal digits, either case.
std::optional<uint16_t> ParseOptionNumber(const std::string &Text) {
  // The exact length refuses "3" and "0x03", and it also keeps the value in range: four digits of
  // 4 bits fill 16 bits and no more.
  if (Text.size() != 4) return std::nullopt;
  uint16_t Number = 0;
  for (const char C : Text) {
    const int Digit = DigitValue(C, 16);
    if (Digit < 0) return std::nullopt;
    // "00A3" goes through 0, 0, 0xA and 0xA3. The shift is done in int, hence the cast back.
    Number = static_cast<uint16_t>(Number << 4 | Digit);
  }
  return Number;
}

// What names the source of the text in the message, such as "--number" or "the number" for an
// operand.
RESULT<uint16_t> OptionNumber(const std::string &What, const std::string &Text) {
  const std::optional<uint16_t> Parsed = ParseOptionNumber(Text);
  if (!Parsed) {
    return Usage(What + " '" + Text +
                 "' is no boot option number: four hexadecimal digits, e.g. 0003");
  }
  return *Parsed;
}

// UTF-8 from the command line to UTF-16, refusing what is not UTF-8.
RESULT<UTF16_TEXT> CommandLineText(const std::string &What, const std::string &Text) {
  // The result carries, beside the UTF-16 units, the byte offset each came from, which later
  // checks need to point into the text as it was typed.
  UTF8_RESULT<UTF16_TEXT> Converted = Utf8ToUtf16(Text, kPathTextLimit);
  if (Converted) return std::move(*Converted);
  return Usage(What + ": " + Converted.Error().Message);
}

// A text other tools print as it stands (a description in a boot menu, a
// loader's name, a kernel command line): no control or invisible format
// character, no line or paragraph separator. --data takes any bytes.
RESULT<std::u16string> ShownText(const std::string &What, const std::string &Text) {
  RESULT<UTF16_TEXT> Converted = CommandLineText(What, Text);
  if (!Converted) return std::move(Converted).Error();
  const std::u16string &Units = Converted->Units;
  for (size_t Index = 0; Index < Units.size(); ++Index) {
    // Works on whole code points: the units DB40 DC01 are tested as U+E0001, since neither half
    // alone says which character it is. The bound on Index keeps the look at the next unit inside
    // the text.
    char32_t Code = Units[Index];
    if (IsHighSurrogate(Code) && Index + 1 < Units.size()) {
      Code = CombineSurrogates(Code, Units[Index + 1]);
    }
    if (IsHiddenCharacter(Code)) {
      char Shown[16];
      std::snprintf(Shown, sizeof Shown, "U+%04X", static_cast<unsigned>(Code));
      // Index counts UTF-16 units but the user typed UTF-8, so the offset is translated: a bad
      // character after one two-byte letter is at unit 1 and at byte offset 2.
      const size_t Offset = Converted->ByteOffsets[Index];
      return MakeError(ERROR_KIND::Usage,
                       What + ": " + Shown + " at text offset " + std::to_string(Offset) +
                           " is a control or invisible character, which other tools would show "
                           "raw; it is refused",
                       Offset);
    }
    // A character above 0xFFFF took two units, so its second half is stepped over and not tested
    // as a character of its own.
    if (Code > 0xFFFF) ++Index;
  }
  return std::move(Converted->Units);
}

// Characters, not UTF-16 units: a surrogate pair is one.
size_t CharacterCount(const std::u16string &Units) {
  size_t Count = 0;
  // Adds 1 for each unit that is not the second half of a pair: a letter followed by one surrogate
  // pair is 3 units and counts as 2.
  for (const char16_t Unit : Units) Count += !IsLowSurrogate(Unit);
  return Count;
}

// A description of exactly kDescriptionLimit characters passes. Both callers run this before they
// read the folder, so a refusal here depends on the request alone.
STATUS CheckDescriptionLength(const BOOT_CHANGE_REQUEST &Request, const std::u16string &Units) {
  const size_t Count = CharacterCount(Units);
  if (Count <= kDescriptionLimit || Request.Force) return {};
  return MakeError(ERROR_KIND::TooLarge,
                   "--description: " + std::to_string(Count) + " characters, more than " +
                       std::to_string(kDescriptionLimit) + "; --force writes it all the same");
}

// The library's bytes of a path text, or with Node of one node text, given as
// Input and as its units; a refusal is worded as from-text words it, at a
// byte offset of Input.
RESULT<std::vector<uint8_t>> TextToBytes(std::string_view Input, const std::u16string &Units,
                                         bool Node) {
  // Input and Units must be the same text in its two encodings; otherwise an error's offset would
  // not point to the right place in Input.
  std::vector<uint8_t> Bytes;
  const DEVICE_PATH_RESULT<void> Converted = ConvertDecodedTextToBytes(Input, Units, Node, &Bytes);
  if (!Converted) return ToHostError(Converted.Error());
  return Bytes;
}

// Error as the refusal of what Prefix names, still at its offset.
HOST_ERROR Prefixed(const std::string &Prefix, const HOST_ERROR &Error) {
  // Failure builds a new error without an offset, so the offset is copied over by hand. It also
  // turns a Usage kind into Refused.
  HOST_ERROR Refusal = Failure(Prefix + Error.Message, Error.Kind);
  Refusal.Offset = Error.Offset;
  return Refusal;
}

// A path is written only when the library reads its own text of it back as
// the same bytes: what the listing will show is what the firmware gets.
STATUS CheckRoundTrip(const std::vector<uint8_t> &Path) {
  // Three steps: bytes to text, that text back to bytes, then a comparison. Both forms of create
  // end with it, and --force does not skip it.
  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text =
      ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                              Path.size(), FALSE, FALSE, &Result);
  if (Text == nullptr) return Failure("the path's bytes cannot be shown as text");
  // The text is copied before PoolFree gives the library's buffer back; Text must not be used
  // after that.
  const std::u16string Shown(reinterpret_cast<const char16_t *>(Text));
  PoolFree(Text);
  const RESULT<std::vector<uint8_t>> Again = TextToBytes(Utf16ToUtf8(Shown), Shown, false);
  // A text that no longer parses and one that parses to other bytes are refused alike. The message
  // quotes the text so the user sees where the path came apart.
  if (!Again || *Again != Path) {
    return Failure("the path does not read back from its own text '" + Utf16ToOneLine(Shown) +
                   "' as the same bytes (a ',' or '/' in a file name splits it); it is not "
                   "written");
  }
  return {};
}

// What from-text --strict refuses, create --path refuses too: a text the
// library would quietly turn into something else.
STATUS CheckStrictText(const UTF16_TEXT &Text) {
  // All findings go into one message, so the user can mend the text in one go.
  const std::vector<DEVICE_PATH_TEXT_FINDING> Findings = CheckDevicePathText(Text.Units, false);
  if (Findings.empty()) return {};
  std::string Message = "--path:";
  for (const DEVICE_PATH_TEXT_FINDING &Finding : Findings) {
    // Finding.Offset counts units and is translated to a byte offset. It is held to the last
    // entry, so a finding at the very end of the text does not index past the table. The
    // subtraction needs a table that is not empty, and PathFromText refuses an empty text first.
    const size_t Unit = std::min(Finding.Offset, Text.ByteOffsets.size() - 1);
    // Comparing addresses tells the first finding from the later ones: a space follows the colon
    // of "--path:", and "; " separates the rest.
    Message += (&Finding == &Findings.front() ? " " : "; ") + std::string("text offset ") +
               std::to_string(Text.ByteOffsets[Unit]) + ": " + Finding.Message;
  }
  return Failure(Message, ERROR_KIND::Malformed);
}

// The path's text with each run of file path nodes made one node, its names
// joined by backslashes: the form firmware and other tools read whole.
std::string OneFileNodeText(const std::vector<uint8_t> &Path) {
  // Joined collects the finished nodes, and Name holds the run of file path names not yet written
  // out. Any other node ends the run through Flush, so the nodes keep their order.
  std::vector<uint8_t> Joined;
  std::u16string Name;
  const auto Flush = [&] {
    // With no run pending there is nothing to write, so Flush may be called before every other
    // node and once more at the end.
    if (Name.empty()) return;
    // Room for the name and its ending NUL, which the zero-filled vector already supplies: "\a" is
    // 2 units and takes 6 bytes after the header.
    std::vector<uint8_t> Node(kFilePathNameOffset + 2 * (Name.size() + 1));
    Node[0] = MEDIA_DEVICE_PATH;
    Node[1] = kSubTypeFilePath;
    // Bytes 2 and 3 of a device path node hold the length of the whole node, header included.
    WriteUnaligned16(Node.data() + 2, static_cast<uint16_t>(Node.size()));
    for (size_t Index = 0; Index < Name.size(); ++Index) {
      WriteUnaligned16(Node.data() + kFilePathNameOffset + 2 * Index, Name[Index]);
    }
    Joined.insert(Joined.end(), Node.begin(), Node.end());
    Name.clear();
  };
  for (const DEVICE_NODE &Node : DEVICE_NODE_WALK(Path.data(), Path.size())) {
    if (Node.Type == MEDIA_DEVICE_PATH && Node.SubType == kSubTypeFilePath) {
      std::u16string Part;
      // Stops at the NUL or at the node's end, whichever comes first, so a name without a NUL is
      // still taken, and a lone last byte is left out.
      for (size_t At = kFilePathNameOffset; At + 2 <= Node.Length; At += 2) {
        const char16_t Unit = ReadUnaligned16(Node.Bytes.Span(At, 2));
        if (Unit == 0) break;
        Part += Unit == u'/' ? u'\\' : Unit;
      }
      // Exactly one backslash ends up between two names. "\EFI\" followed by "boot.efi": the part
      // becomes "\boot.efi", the name loses its last backslash and becomes "\EFI", and together
      // they are "\EFI\boot.efi". An empty name turns into a lone backslash, which the next part
      // replaces in the same way.
      if (Part.empty() || Part.front() != u'\\') Part.insert(Part.begin(), u'\\');
      if (!Name.empty() && Name.back() == u'\\') Name.pop_back();
      Name += Part;
      continue;
    }
    Flush();
    const uint8_t *Bytes = Node.Bytes.Span(0, Node.Length);
    Joined.insert(Joined.end(), Bytes, Bytes + Node.Length);
  }
  // A path normally ends in its file part, so the last run is still pending when the walk is over.
  Flush();
  // The node that ends the whole path; 4, 0 is its length of 4 as a little-endian 16-bit number.
  Joined.insert(Joined.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text =
      ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Joined.data()),
                              Joined.size(), FALSE, FALSE, &Result);
  // The result is only quoted in CheckFilePart's refusal, so a failure here gives an empty
  // quotation and not an error of its own.
  if (Text == nullptr) return "";
  std::string Shown = Utf16ToOneLine(reinterpret_cast<const char16_t *>(Text));
  PoolFree(Text);
  return Shown;
}

// A file part of several file path nodes, or a name holding '/', is read by
// firmware and other tools as its first node only, or not at all.
STATUS CheckFilePart(const std::vector<uint8_t> &Path) {
  // Run counts file path nodes in a row and falls back to 0 at any other node; Longest keeps the
  // highest count. A partition node with two file path nodes after it gives 2 and is refused, one
  // file path node gives 1 and passes.
  size_t Run = 0, Longest = 0;
  bool Slash = false;
  for (const DEVICE_NODE &Node : DEVICE_NODE_WALK(Path.data(), Path.size())) {
    if (Node.Type != MEDIA_DEVICE_PATH || Node.SubType != kSubTypeFilePath) {
      Run = 0;
      continue;
    }
    Longest = std::max(Longest, ++Run);
    for (size_t At = kFilePathNameOffset; At + 2 <= Node.Length; At += 2) {
      Slash = Slash || ReadUnaligned16(Node.Bytes.Span(At, 2)) == u'/';
    }
  }
  if (Longest <= 1 && !Slash) return {};
  // When a path has both troubles the message names the run of nodes; the suggested text cures
  // both, since joining also turns '/' into a backslash.
  const std::string Why = Longest > 1 ? "the file part is " + std::to_string(Longest) +
                                            " file path nodes, of which firmware and other "
                                            "tools read the first alone"
                                      : "a file name holds '/', which firmware does not read";
  return MakeError(ERROR_KIND::Refused, "--path: " + Why + "; write it as one node, '" +
                                            OneFileNodeText(Path) +
                                            "', or --force writes it as given");
}

// The checks go from the text to its bytes: encoding, emptiness, strict form, parsing, file part,
// round trip. Force skips the file part check alone; a text that fails the strict check or the
// round trip is refused even with it.
RESULT<std::vector<uint8_t>> PathFromText(const std::string &Text, bool Force) {
  RESULT<UTF16_TEXT> Units = CommandLineText("--path", Text);
  if (!Units) return std::move(Units).Error();
  if (Units->Units.empty()) return Usage("--path: the path is empty");
  if (STATUS Strict = CheckStrictText(*Units); !Strict) return std::move(Strict).Error();
  RESULT<std::vector<uint8_t>> Parsed = TextToBytes(Text, Units->Units, false);
  // The parser's error keeps its kind, apart from Usage, and its offset into the text given.
  if (!Parsed) return Prefixed("--path: ", Parsed.Error());
  if (!Force) {
    if (STATUS File = CheckFilePart(*Parsed); !File) return std::move(File).Error();
  }
  if (STATUS Back = CheckRoundTrip(*Parsed); !Back) return std::move(Back).Error();
  return Parsed;
}

// Widens each char on its own, which is right for ASCII alone. PathFromDisk uses it for the
// HD(...) text it puts together itself.
std::u16string Ascii(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

// HD(N,GPT,GUID,START,SIZE)/LOADER for partition N of a disk, its place and
// GUID (or MBR signature) read from the system under --root. The loader is
// made a file path node whole, never read as node texts.
RESULT<std::vector<uint8_t>> PathFromDisk(const BOOT_CHANGE_REQUEST &Request) {
  // PlanCreate comes here as soon as one of the three is given, so the other two may still be
  // missing.
  if (!Request.Disk || !Request.Partition || !Request.Loader) {
    return Usage("the disk form needs --disk DEV, --partition N and --loader PATH");
  }
  // The upper bound is 32 bits because the partition number in a hard drive node is a 32-bit
  // field.
  const RESULT<uint64_t> Number = ParseNumber("--partition", *Request.Partition, UINT32_MAX);
  if (!Number) return Usage(Number.Error().Message);
  if (*Number == 0) return Usage("--partition: partitions count from 1");
  RESULT<std::u16string> Converted = ShownText("--loader", *Request.Loader);
  if (!Converted) return std::move(Converted).Error();
  std::u16string File = std::move(*Converted);
  // Both spellings of a loader end up the same: "EFI/BOOT/X.EFI" becomes "EFI\BOOT\X.EFI" here and
  // gets its leading backslash below. This comes before the test for emptiness, so that "/" alone
  // is caught there as "\".
  std::replace(File.begin(), File.end(), u'/', u'\\');
  if (File.empty() || File == u"\\") return Usage("--loader: the loader's path is empty");
  if (File[0] != u'\\') File.insert(File.begin(), u'\\');

  SYSTEM_ROOT Root;
  // Without --root the running system's own tree is read.
  if (STATUS Opened = Root.Open(Request.Root.value_or("/")); !Opened) {
    return Failure("--root: " + Opened.Error().Message, Opened.Error().Kind);
  }
  const RESULT<DISK_PARTITION> Found = Root.PartitionOfDisk(*Request.Disk, *Number);
  if (!Found) {
    return Failure("--disk " + *Request.Disk + ": " + Found.Error().Message, Found.Error().Kind);
  }
  // The longest outcome is 39 characters, two 64-bit numbers of 16 digits and the punctuation, so
  // 64 leaves room for the NUL.
  char Place[64];
  std::snprintf(Place, sizeof Place, ",0x%llX,0x%llX)",
                static_cast<unsigned long long>(Found->Start),
                static_cast<unsigned long long>(Found->Size));
  // On an MBR disk Linux gives a partition's PARTUUID as the disk signature, a dash and the
  // partition number. From "1234abcd-02" the first eight characters give 0x1234abcd.
  const std::string Signature =
      Found->Gpt ? "GPT," + Found->Partuuid : "MBR,0x" + Found->Partuuid.substr(0, 8);
  // For partition 1 at 2048 with size 1048576 on a GPT disk the text ends in ",0x800,0x100000)".
  // The library then parses it, so the node is made by the same code as one typed with --path.
  const std::string HdText = "HD(" + std::to_string(*Number) + "," + Signature + Place;
  const RESULT<std::vector<uint8_t>> Hd = TextToBytes(HdText, Ascii(HdText), true);
  if (!Hd) return Prefixed(HdText + ": ", Hd.Error());
  const RESULT<std::vector<uint8_t>> FileNode = TextToBytes(Utf16ToUtf8(File), File, true);
  if (!FileNode) return Prefixed("--loader: ", FileNode.Error());
  // Confirms what the library made of the loader before it is joined to the partition; any other
  // node type here would give a path that names no file.
  if ((*FileNode)[0] != MEDIA_DEVICE_PATH || (*FileNode)[1] != kSubTypeFilePath) {
    return Failure("--loader: the library made no file path node of it");
  }
  std::vector<uint8_t> Path = *Hd;
  Path.insert(Path.end(), FileNode->begin(), FileNode->end());
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  // A loader's name can hold characters that the path's text form gives a meaning to, such as ','.
  // It is refused here, because the disk form does not go through PathFromText's checks.
  if (STATUS Back = CheckRoundTrip(Path); !Back) return std::move(Back).Error();
  return Path;
}

// The one operand a command takes.
RESULT<std::string> OneOperand(const BOOT_CHANGE_REQUEST &Request, const std::string &What) {
  if (Request.Operands.empty()) return Usage("missing " + What);
  // The message names the first operand too many, which is Operands[1].
  if (Request.Operands.size() > 1) {
    return Usage("unexpected operand '" + Request.Operands[1] + "'");
  }
  return Request.Operands[0];
}

// The one operand XXXX of a command on a single entry.
RESULT<uint16_t> OneNumberOperand(const BOOT_CHANGE_REQUEST &Request) {
  RESULT<std::string> Operand = OneOperand(Request, "XXXX");
  if (!Operand) return std::move(Operand).Error();
  return OptionNumber("the number", *Operand);
}

STATUS NoOperand(const BOOT_CHANGE_REQUEST &Request) {
  if (Request.Operands.empty()) return {};
  return Usage("unexpected operand '" + Request.Operands[0] + "'");
}

// The lowest number with no Boot#### and named neither by BootOrder nor by
// BootNext, so that a new entry is never taken for an old one.
RESULT<uint16_t> LowestFreeNumber(PLANNER &Plan, const std::vector<uint16_t> &Order,
                                  const std::optional<uint16_t> &Next) {
  // Relies on the folder being open already: PlanCreate calls ReadBootOrder first, which opens it.
  RESULT<std::vector<std::string>> Names = Plan.Folder.Variables().Names();
  if (!Names) return Failure(Names.Error().Message, Names.Error().Kind);
  // With Boot0000 and Boot0002 present, 0001 still named by BootOrder and no BootNext, the answer
  // is 0003.
  std::set<uint16_t> Taken(Order.begin(), Order.end());
  if (Next) Taken.insert(*Next);
  for (const std::string &Name : *Names) {
    if (const std::optional<uint16_t> Number = BootOptionNumber(Name)) Taken.insert(*Number);
  }
  // The counter is wider than the numbers: a 16-bit one would wrap from FFFF to 0 and the loop
  // would not end when every number is taken.
  for (uint32_t Number = 0; Number <= 0xFFFF; ++Number) {
    if (!Taken.count(static_cast<uint16_t>(Number))) return static_cast<uint16_t>(Number);
  }
  return Failure("every number from 0000 to FFFF is taken", ERROR_KIND::TooLarge);
}

// BootNext, when it is there and well-formed.
std::optional<uint16_t> ReadNumberVariable(PLANNER &Plan, const std::string &Variable) {
  const RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, Variable);
  // A read error, a missing variable and a wrong size all give none. The result only helps in
  // choosing a free number, so a damaged BootNext does not stop a create.
  if (!Now || !Now->Split || Now->Split->Data.size() != 2) return std::nullopt;
  return ReadUnaligned16(Now->Split->Data.data());
}

// The load option's optional data: --data's bytes, or --args as NUL-ended
// UCS-2 text.
RESULT<std::vector<uint8_t>> OptionalDataFrom(const BOOT_CHANGE_REQUEST &Request) {
  // Each option fills the whole of the optional data, so they cannot be combined. With neither,
  // the data is empty, which is valid.
  if (Request.Data && Request.Args) {
    return Usage("give either --data HEX or --args TEXT, not both");
  }
  std::vector<uint8_t> OptionalData;
  if (Request.Data) {
    RESULT<std::vector<uint8_t>> Bytes = DecodeHex(*Request.Data);
    if (!Bytes) return Usage("--data: " + Bytes.Error().Message);
    OptionalData = std::move(*Bytes);
  }
  if (Request.Args) {
    RESULT<std::u16string> Units = ShownText("--args", *Request.Args);
    if (!Units) return std::move(Units).Error();
    *Units += u'\0';
    // Sized after the NUL was appended: "ro" is 3 units and 6 bytes, and an empty --args still
    // gives the 2 bytes of the NUL.
    OptionalData.resize(2 * Units->size());
    for (size_t Index = 0; Index < Units->size(); ++Index) {
      WriteUnaligned16(OptionalData.data() + 2 * Index, (*Units)[Index]);
    }
  }
  return OptionalData;
}

using CHANGES = std::vector<VARIABLE_CHANGE>;

// The first Boot#### (by number) whose file path list and optional data are
// these bytes.
RESULT<std::optional<std::string>> SameEntry(PLANNER &Plan, const std::vector<uint8_t> &Path,
                                             const std::vector<uint8_t> &OptionalData) {
  // This is the first use of the folder in a create, so it must be opened here before Names can be
  // asked for.
  if (STATUS Opened = Plan.Folder.Open(); !Opened) return std::move(Opened).Error();
  RESULT<std::vector<std::string>> Names = Plan.Folder.Variables().Names();
  if (!Names) return Failure(Names.Error().Message, Names.Error().Kind);
  std::vector<uint16_t> Numbers;
  for (const std::string &Name : *Names) {
    if (const std::optional<uint16_t> Number = BootOptionNumber(Name)) Numbers.push_back(*Number);
  }
  // Sorted because the names come in whatever order the folder gives them; the entry reported
  // should be the lowest one.
  std::sort(Numbers.begin(), Numbers.end());
  for (const uint16_t Number : Numbers) {
    const RESULT<VARIABLE_NOW> Entry = ReadVariable(Plan, BootName(Number));
    // An entry that cannot be read, split or parsed is passed over: it cannot be shown to be the
    // same, and it should not stop a new entry from being written.
    if (!Entry || !Entry->Split) continue;
    const BYTE_VIEW Option(Entry->Split->Data);
    // A load option starts with 4 bytes of attributes, and the 2 bytes after them give the length
    // of the file path list.
    const std::optional<uint64_t> ListLength = Option.LittleEndian(4, 2);
    if (!ListLength) continue;
    // The description has no stored length, so its NUL is looked for unit by unit. For "AB" the
    // units are at 6 and 8 and the NUL at 10, so End is 10 and the list starts at 12. Without a
    // NUL the loop ends with the data, and List lands beyond it, which the Holds test below is
    // there to catch.
    size_t End = kLoadOptionHeaderSize;
    while (Option.Holds(End, 2) && *Option.LittleEndian(End, 2) != 0) End += 2;
    const size_t List = End + 2;
    if (!Option.Holds(List, *ListLength)) continue;
    const size_t Rest = List + *ListLength;
    const uint8_t *Bytes = Entry->Split->Data.data();
    // The four-iterator form of equal compares lengths as well, so a path that is merely the
    // beginning of another does not match. Attributes and description are not compared: an
    // inactive entry or one with another name still counts as the same.
    if (std::equal(Bytes + List, Bytes + Rest, Path.begin(), Path.end()) &&
        std::equal(Bytes + Rest, Bytes + Option.Size(), OptionalData.begin(), OptionalData.end())) {
      return std::optional<std::string>(BootName(Number));
    }
  }
  // An empty optional inside a good result means that no entry matched, as opposed to an error.
  return std::optional<std::string>();
}

RESULT<CHANGES> PlanCreate(PLANNER &Plan) {
  const BOOT_CHANGE_REQUEST &Request = Plan.Request;
  // The command line is checked in full before the path is built, and the path before the folder
  // is read, so wrong wording is reported ahead of any trouble with the system.
  if (STATUS None = NoOperand(Request); !None) return std::move(None).Error();
  if (!Request.Description) return Usage("--description TEXT is needed");
  RESULT<std::u16string> Description = ShownText("--description", *Request.Description);
  if (!Description) return std::move(Description).Error();
  if (Description->empty()) return Usage("--description: the description is empty");
  if (STATUS Length = CheckDescriptionLength(Request, *Description); !Length) {
    return std::move(Length).Error();
  }

  const bool TextForm = Request.Path.has_value();
  const bool DiskForm = Request.Disk || Request.Partition || Request.Loader;
  // Equal means both forms or neither, and both cases are refused. One option of the disk form is
  // enough to make it the disk form.
  if (TextForm == DiskForm) {
    return Usage("give either --path TEXT or --disk DEV --partition N --loader PATH");
  }
  if (TextForm && Request.Root) return Usage("--root belongs to the disk form");
  RESULT<std::vector<uint8_t>> OptionalData = OptionalDataFrom(Request);
  if (!OptionalData) return std::move(OptionalData).Error();
  std::optional<uint16_t> Number;
  if (Request.Number) {
    RESULT<uint16_t> Given = OptionNumber("--number", *Request.Number);
    if (!Given) return std::move(Given).Error();
    Number = *Given;
  }

  RESULT<std::vector<uint8_t>> Path =
      TextForm ? PathFromText(*Request.Path, Request.Force) : PathFromDisk(Request);
  if (!Path) return std::move(Path).Error();

  // These attributes belong to the load option and sit inside the data; the variable's own are
  // kNewVariableAttributes further down.
  const uint32_t Attributes = Request.Inactive ? 0 : LOAD_OPTION_ACTIVE;
  RESULT<std::vector<uint8_t>> Option =
      EncodeLoadOption(Attributes, *Description, *Path, *OptionalData);
  if (!Option) return Failure(Option.Error().Message, Option.Error().Kind);
  // A size of exactly kLoadOptionLimit passes. The limit covers the data alone, without the file's
  // 4 bytes of attributes.
  if (Option->size() > kLoadOptionLimit && !Request.Force) {
    return MakeError(ERROR_KIND::TooLarge,
                     "the load option takes " + std::to_string(Option->size()) +
                         " bytes, more than the " + std::to_string(kLoadOptionLimit) +
                         " many platforms take in a variable; --force writes it all the same");
  }
  if (!Request.AllowDuplicate) {
    RESULT<std::optional<std::string>> Same = SameEntry(Plan, *Path, *OptionalData);
    if (!Same) return std::move(Same).Error();
    if (*Same) {
      return Failure(**Same +
                         " has the same path and optional data; --allow-duplicate writes "
                         "another entry all the same",
                     ERROR_KIND::Conflict);
    }
  }

  // Read before a number is chosen, because a number BootOrder names counts as taken. A malformed
  // BootOrder therefore stops the create before anything is planned.
  RESULT<ORDER_NOW> Order = ReadBootOrder(Plan);
  if (!Order) return std::move(Order).Error();
  if (!Number) {
    RESULT<uint16_t> Free =
        LowestFreeNumber(Plan, Order->Numbers, ReadNumberVariable(Plan, "BootNext"));
    if (!Free) return std::move(Free).Error();
    Number = *Free;
  }
  RESULT<VARIABLE_NOW> Entry = ReadVariable(Plan, BootName(*Number));
  if (!Entry) return std::move(Entry).Error();
  // Tests File and not Split, so even a file too short to be a variable blocks the number and is
  // not overwritten.
  if (Entry->File) {
    return Failure(Entry->Name + " exists; delete it first or choose another --number",
                   ERROR_KIND::Conflict);
  }
  // A number BootOrder already names (an entry gone missing) moves to the new place.
  std::vector<uint16_t> &Numbers = Order->Numbers;
  // With BootOrder 0001,0005,0002, no Boot0005 and --number 0005, this leaves 0001,0002. The new
  // entry then goes to the front, giving 0005,0001,0002, or to the end with --last. Repeated
  // copies of the number go as well.
  std::erase(Numbers, *Number);
  if (Request.Last) {
    Numbers.push_back(*Number);
  } else {
    Numbers.insert(Numbers.begin(), *Number);
  }
  // The entry first: a failure before BootOrder is written leaves an entry
  // no one boots, never a BootOrder naming nothing.
  CHANGES Changes;
  // The empty Current records that the plan counts on there being no such file. Unchanged also
  // keeps such a change in the list.
  Changes.push_back({Entry->Name, std::nullopt, false, kNewVariableAttributes, std::move(*Option)});
  Changes.push_back(WriteChange(Order->Now, NumbersData(Numbers)));
  return Changes;
}

RESULT<CHANGES> PlanDelete(PLANNER &Plan) {
  RESULT<uint16_t> Number = OneNumberOperand(Plan.Request);
  if (!Number) return std::move(Number).Error();
  // ReadPresent and not ReadExisting: an entry whose file is too short for its attributes can
  // still be deleted.
  RESULT<VARIABLE_NOW> Entry = ReadPresent(Plan, BootName(*Number));
  if (!Entry) return std::move(Entry).Error();
  if (!Plan.Request.Force) {
    // Without a BootCurrent variable there is nothing to compare with, and the delete goes ahead.
    // A BootCurrent that is there but unreadable as a number is refused, since it might name this
    // very entry.
    RESULT<VARIABLE_NOW> Current = ReadVariable(Plan, "BootCurrent");
    if (!Current) return std::move(Current).Error();
    if (Current->File && (!Current->Split || Current->Split->Data.size() != 2)) {
      return Failure("BootCurrent is malformed, so " + BootName(*Number) +
                     " may be the entry this system booted from; --force deletes it all the same");
    }
    // The size was checked above, so a Split that gets here holds the two bytes this reads.
    if (Current->Split && ReadUnaligned16(Current->Split->Data.data()) == *Number) {
      return Failure(BootName(*Number) +
                     " is BootCurrent, the entry this system booted from; --force deletes it all "
                     "the same");
    }
  }
  // Not covered by --force: with a malformed BootOrder it is not known which numbers would have to
  // stay.
  RESULT<ORDER_NOW> Order = ReadBootOrder(Plan);
  if (!Order) return std::move(Order).Error();
  // BootOrder first: a failure before the entry is removed leaves an entry
  // no one boots, never a BootOrder naming nothing.
  CHANGES Changes;
  // The count of erased numbers decides whether BootOrder changes at all. If this was the last
  // number the variable is removed, since in UEFI a variable with no data does not exist.
  if (std::erase(Order->Numbers, *Number) > 0) {
    Changes.push_back(Order->Numbers.empty()
                          ? RemoveChange(Order->Now)
                          : WriteChange(Order->Now, NumbersData(Order->Numbers)));
  }
  // BootNext too, when it names the entry: a boot once into nothing.
  RESULT<VARIABLE_NOW> Next = ReadVariable(Plan, "BootNext");
  if (!Next) return std::move(Next).Error();
  // A BootNext of any other size names no entry and is left as it is.
  if (Next->Split && Next->Split->Data.size() == 2 &&
      ReadUnaligned16(Next->Split->Data.data()) == *Number) {
    Changes.push_back(RemoveChange(*Next));
  }
  Changes.push_back(RemoveChange(*Entry));
  return Changes;
}

RESULT<CHANGES> PlanOrder(PLANNER &Plan) {
  RESULT<std::string> Operand = OneOperand(Plan.Request, "XXXX,YYYY,...");
  if (!Operand) return std::move(Operand).Error();
  std::vector<uint16_t> Order;
  // One flag for each possible number. It catches repeats in the operand, and later marks numbers
  // of the present BootOrder that are already dealt with.
  std::vector<bool> Named(0x10000);  // linear in the numbers given
  // For "0003,0001" the first round takes 4 characters and moves Start to 5. The second finds no
  // comma, substr cuts its huge length down to the end of the text, and the loop breaks. A comma
  // at the end or two in a row give an empty piece, which OptionNumber refuses.
  for (size_t Start = 0;;) {
    const size_t Comma = Operand->find(',', Start);
    RESULT<uint16_t> Number = OptionNumber("the number", Operand->substr(Start, Comma - Start));
    if (!Number) return std::move(Number).Error();
    if (Named[*Number]) return Usage(OptionNumberText(*Number) + " is named twice in the order");
    Named[*Number] = true;
    Order.push_back(*Number);
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  if (!Plan.Request.Force) {
    // Each number needs its file to exist, though not to be well formed.
    for (const uint16_t Number : Order) {
      RESULT<VARIABLE_NOW> Entry = ReadVariable(Plan, BootName(Number));
      if (!Entry) return std::move(Entry).Error();
      if (!Entry->File) {
        return Failure("no variable " + Entry->Name + " in " + Plan.Folder.Path() +
                           "; --force puts the number in BootOrder all the same",
                       ERROR_KIND::NotFound);
      }
    }
  }
  // BootOrder as it is, whatever it holds: order is how a malformed one is mended.
  RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, "BootOrder");
  if (!Now) return std::move(Now).Error();
  // SeenOrder is BootOrder as it stood when the order was first planned; ApplyBootChange sets it
  // before planning again. Numbers that have come in since then go to the end: seen 0001,0002,
  // order 0002,0001 and now 0001,0002,0007 gives 0002,0001,0007. Marking them as named keeps the
  // next check from refusing them.
  if (const std::optional<std::vector<uint16_t>> &Seen = Plan.Request.SeenOrder;
      Seen && Now->Split) {
    std::vector<bool> Before(0x10000);
    for (const uint16_t Number : *Seen) Before[Number] = true;
    for (const uint16_t Number : OptionNumberList(BYTE_VIEW(Now->Split->Data))) {
      if (!Before[Number] && !Named[Number]) {
        Named[Number] = true;
        Order.push_back(Number);
      }
    }
  }
  // An entry BootOrder names is not dropped from it unseen: another writer
  // (the firmware, too) may have added it after the order was chosen.
  if (!Plan.Request.Force && Now->Split) {
    std::string Left;
    for (const uint16_t Number : OptionNumberList(BYTE_VIEW(Now->Split->Data))) {
      if (Named[Number]) continue;
      // Marked at once so that a number BootOrder holds twice is listed only once in the message.
      Named[Number] = true;
      RESULT<VARIABLE_NOW> Entry = ReadVariable(Plan, BootName(Number));
      if (!Entry) return std::move(Entry).Error();
      if (Entry->File) Left += (Left.empty() ? "" : ",") + OptionNumberText(Number);
    }
    if (!Left.empty()) {
      return Failure("the order leaves out " + Left +
                         ", which BootOrder names and whose entries exist; name them, delete "
                         "them first, or --force drops them from BootOrder",
                     ERROR_KIND::Conflict);
    }
  }
  // The list is written even if it equals the present one; PlanBootChange filters such a change
  // out afterwards.
  return CHANGES{WriteChange(*Now, NumbersData(Order))};
}

using VALUE_READER = RESULT<std::vector<uint8_t>> (*)(PLANNER &, const std::string &);

// A variable set from the operand, or removed with --clear.
RESULT<CHANGES> PlanSetOrClear(PLANNER &Plan, const std::string &Variable, const std::string &What,
                               VALUE_READER Value) {
  // An operand beside --clear is refused and not ignored. Clearing a variable that is not there
  // succeeds with nothing to do.
  if (Plan.Request.Clear) {
    if (STATUS None = NoOperand(Plan.Request); !None) return std::move(None).Error();
    RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, Variable);
    if (!Now) return std::move(Now).Error();
    if (!Now->File) return CHANGES{};
    return CHANGES{RemoveChange(*Now)};
  }
  RESULT<std::string> Operand = OneOperand(Plan.Request, What + " or --clear");
  if (!Operand) return std::move(Operand).Error();
  // The new value is checked before the variable is read, so a bad operand is reported first.
  RESULT<std::vector<uint8_t>> Data = Value(Plan, *Operand);
  if (!Data) return std::move(Data).Error();
  RESULT<VARIABLE_NOW> Now = ReadVariable(Plan, Variable);
  if (!Now) return std::move(Now).Error();
  return CHANGES{WriteChange(*Now, std::move(*Data))};
}

RESULT<std::vector<uint8_t>> NextValue(PLANNER &Plan, const std::string &Operand) {
  RESULT<uint16_t> Number = OptionNumber("the number", Operand);
  if (!Number) return std::move(Number).Error();
  // The entry must exist, but a malformed one is accepted; there is no --force for this command.
  RESULT<VARIABLE_NOW> Entry = ReadPresent(Plan, BootName(*Number));
  if (!Entry) return std::move(Entry).Error();
  return NumbersData({*Number});
}

// The planner is unused and stays in the signature to fit VALUE_READER. The bound of 0xFFFF is
// what makes the cast to the variable's 16 bits lossless.
RESULT<std::vector<uint8_t>> TimeoutValue(PLANNER &, const std::string &Operand) {
  const RESULT<uint64_t> Seconds = ParseNumber("SECONDS", Operand, 0xFFFF);
  if (!Seconds) return Usage(Seconds.Error().Message);
  return NumbersData({static_cast<uint16_t>(*Seconds)});
}

RESULT<CHANGES> PlanActive(PLANNER &Plan, bool Active) {
  RESULT<uint16_t> Number = OneNumberOperand(Plan.Request);
  if (!Number) return std::move(Number).Error();
  RESULT<VARIABLE_NOW> Entry = ReadExisting(Plan, BootName(*Number));
  if (!Entry) return std::move(Entry).Error();
  // A copy is edited, because WriteChange still needs the entry as it was read.
  std::vector<uint8_t> Option = Entry->Split->Data;
  // Data too short for the attributes gives 0 here, and ReplaceLoadOptionAttributes is left to
  // judge the option. Otherwise the other bits are kept: deactivating 0x00000009 gives 0x00000008.
  const uint32_t Attributes = Option.size() >= 4 ? ReadUnaligned32(Option.data()) : 0;
  if (STATUS Replaced = ReplaceLoadOptionAttributes(
          &Option, Active ? Attributes | LOAD_OPTION_ACTIVE : Attributes & ~LOAD_OPTION_ACTIVE);
      !Replaced) {
    return Failure(BootName(*Number) + ": " + Replaced.Error().Message, Replaced.Error().Kind);
  }
  return CHANGES{WriteChange(*Entry, std::move(Option))};
}

RESULT<CHANGES> PlanDescribe(PLANNER &Plan) {
  RESULT<uint16_t> Number = OneNumberOperand(Plan.Request);
  if (!Number) return std::move(Number).Error();
  // Checked ahead of the folder, as in PlanCreate, so a wrong description is reported even when
  // the entry does not exist.
  if (!Plan.Request.Description) return Usage("--description TEXT is needed");
  RESULT<std::u16string> Description = ShownText("--description", *Plan.Request.Description);
  if (!Description) return std::move(Description).Error();
  if (Description->empty()) return Usage("--description: the description is empty");
  if (STATUS Length = CheckDescriptionLength(Plan.Request, *Description); !Length) {
    return std::move(Length).Error();
  }
  RESULT<VARIABLE_NOW> Entry = ReadExisting(Plan, BootName(*Number));
  if (!Entry) return std::move(Entry).Error();
  std::vector<uint8_t> Option = Entry->Split->Data;
  // Edits the option's bytes in place, and its error is reported under the entry's name.
  if (STATUS Replaced = ReplaceLoadOptionDescription(&Option, *Description); !Replaced) {
    return Failure(BootName(*Number) + ": " + Replaced.Error().Message, Replaced.Error().Kind);
  }
  return CHANGES{WriteChange(*Entry, std::move(Option))};
}

// Each command has its own planner, and none of them writes. The switch has no default, so a value
// outside the enumeration falls through to the refusal below.
RESULT<CHANGES> Plan(PLANNER &Planner) {
  switch (Planner.Request.Command) {
    case BOOT_CHANGE_COMMAND::Create:
      return PlanCreate(Planner);
    case BOOT_CHANGE_COMMAND::Delete:
      return PlanDelete(Planner);
    case BOOT_CHANGE_COMMAND::Order:
      return PlanOrder(Planner);
    case BOOT_CHANGE_COMMAND::Next:
      return PlanSetOrClear(Planner, "BootNext", "XXXX", NextValue);
    case BOOT_CHANGE_COMMAND::Timeout:
      return PlanSetOrClear(Planner, "Timeout", "SECONDS", TimeoutValue);
    case BOOT_CHANGE_COMMAND::Activate:
      return PlanActive(Planner, true);
    case BOOT_CHANGE_COMMAND::Deactivate:
      return PlanActive(Planner, false);
    case BOOT_CHANGE_COMMAND::Describe:
      return PlanDescribe(Planner);
  }
  return Usage("unknown command");
}

// The bytes a write leaves in the file.
bool Unchanged(const VARIABLE_CHANGE &Change) {
  // A removal, a new variable and a file too short for its attributes are real changes in any
  // case. For the rest the file must hold the same 4 bytes of attributes followed by the same
  // data.
  if (Change.Remove || !Change.Current || Change.Current->size() < 4) return false;
  return ReadUnaligned32(Change.Current->data()) == Change.Attributes &&
         std::equal(Change.Current->begin() + 4, Change.Current->end(), Change.Data.begin(),
                    Change.Data.end());
}

}  // namespace

// Tries once and remembers the outcome, so each read can call it freely. IsOpen means that opening
// was tried, not that it worked; Failed tells that, and later calls get the same error again.
STATUS BOOT_CHANGE_FOLDER::Open() {
  if (!IsOpen) {
    IsOpen = true;
    FolderPath = Given.value_or(kDefaultEfivars);
    if (STATUS Opened = OpenOnce(); !Opened) {
      Failed = true;
      OpenFailure = std::move(Opened).Error();
    }
  }
  if (Failed) return OpenFailure;
  return {};
}

STATUS BOOT_CHANGE_FOLDER::OpenOnce() {
  if (STATUS Opened = Folder.Open(FolderPath); !Opened) {
    std::string Message = Opened.Error().Message;
    // The hint about UEFI and the mount fits only the default folder, not one named by the user.
    if (!Given) {
      Message += " (the system was not started through UEFI, or efivarfs is not mounted at " +
                 std::string(kDefaultEfivars) + "; --efivars DIR names another folder)";
    }
    return Failure(Message, Opened.Error().Kind);
  }
  // Asked through the handle just opened, so the answer is about the folder that will be used and
  // not about whatever the path names by then.
  const RESULT<uint32_t> Magic = FileSystemMagic(Folder.Handle());
  if (!Magic) return Failure(FolderPath + ": " + Magic.Error().Message, Magic.Error().Kind);
  // Recorded for a folder given by the user too, which may be either the real efivarfs or plain
  // files.
  OnEfivarfs = *Magic == kEfivarfsMagic;
  // Without efivarfs mounted the default path can be an ordinary directory, where a write would
  // change no firmware variable, so it is refused. A folder named with --efivars may be one.
  if (!OnEfivarfs && !Given) {
    char Found[64];
    std::snprintf(Found, sizeof Found, "statfs magic 0x%08X, not efivarfs's 0x%08X",
                  static_cast<unsigned>(*Magic), static_cast<unsigned>(kEfivarfsMagic));
    return Failure(FolderPath + " is not efivarfs (" + Found +
                   "): efivarfs is not mounted there; --efivars DIR writes a folder of plain "
                   "files");
  }
  return {};
}

RESULT<std::vector<VARIABLE_CHANGE>> PlanBootChange(const BOOT_CHANGE_REQUEST &Request,
                                                    BOOT_CHANGE_FOLDER &Folder) {
  PLANNER Planner{Request, Folder};
  RESULT<CHANGES> Changes = Plan(Planner);
  // Drops changes that would leave a file as it is. An empty list is a success: the folder already
  // holds what was asked for.
  if (Changes) std::erase_if(*Changes, Unchanged);
  return Changes;
}

// Request is taken by value because a second round may set SeenOrder in it. The result is the list
// of changes that was applied, which may differ from the one passed in.
RESULT<std::vector<VARIABLE_CHANGE>> ApplyBootChange(BOOT_CHANGE_REQUEST Request,
                                                     BOOT_CHANGE_FOLDER &Folder,
                                                     std::vector<VARIABLE_CHANGE> Changes,
                                                     const VARIABLE_WRITER_SETUP &Setup,
                                                     std::ostream &Log) {
  // Two rounds at most: the plan as given, then one made anew after a conflict.
  for (int Attempt = 0;; ++Attempt) {
    size_t Made = 0;
    STATUS Applied = ApplyVariableChanges(Setup, Changes, Log, &Made);
    if (Applied) return Changes;
    HOST_ERROR Error = std::move(Applied).Error();
    // Planning again is right only while nothing has been written. Once Made is above 0 the folder
    // holds part of the plan, and a new plan would start from that half-changed state.
    if (Error.Kind != ERROR_KIND::Conflict || Made != 0) return Error;
    if (Attempt == 1) {
      Error.Message += "; it was planned again once and changed again, so nothing was written";
      return Error;
    }
    // Without the earlier order, the second plan would refuse a number that was added in the
    // meantime as left out by the user.
    if (Request.Command == BOOT_CHANGE_COMMAND::Order && !Request.SeenOrder) {
      std::vector<uint16_t> Seen;
      // An order plan has a single change, so front() is BootOrder. If it was missing or could not
      // be split, Seen stays empty and every number found in it now counts as added since.
      if (const std::optional<std::vector<uint8_t>> &Before = Changes.front().Current) {
        if (const RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(*Before)) {
          Seen = OptionNumberList(BYTE_VIEW(Split->Data));
        }
      }
      Request.SeenOrder = std::move(Seen);
    }
    // Reads the folder afresh, so a create may come out with another free number and a delete with
    // another BootOrder.
    RESULT<CHANGES> Again = PlanBootChange(Request, Folder);
    if (!Again) return Again;
    Changes = std::move(*Again);
    // The other writer may already have left what was asked for; then nothing remains to apply,
    // and the empty list is returned as success.
    if (Changes.empty()) return Changes;
  }
}
