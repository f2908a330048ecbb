#include "host/report/path_output.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "host/cli/hex_text.h"
#include "host/text/text_encoding.h"
#include "devpath/node_kinds.h"
#include "host/devpath/node_parameters.h"

namespace {

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

std::string Shown(const std::string &Name) { return OneLineText(Name); }

JSON OptionalText(const std::optional<std::string> &Text) {
  return Text ? JSON(*Text) : JSON(nullptr);
}

// The partition, as "(partition 2, matches)".
std::string PartitionWords(const PATH_RESOLUTION &Resolved) {
  std::string Words =
      "(partition " + (Resolved.Partition ? std::to_string(*Resolved.Partition) : "unknown") + ", ";
  if (Resolved.PartitionMatches == true) return Words + "matches)";
  if (Resolved.PartitionMatches == std::nullopt) return Words + "not checked: sysfs does not say)";
  Words += "differs:";
  for (size_t Index = 0; Index < Resolved.Mismatches.size(); ++Index) {
    const PARTITION_MISMATCH &Mismatch = Resolved.Mismatches[Index];
    const bool Decimal = std::string_view(Mismatch.Field) == "partition";
    const auto Value = [&](uint64_t Number) {
      return Decimal ? std::to_string(Number) : Hex(Number);
    };
    Words += std::string(Index == 0 ? " " : ", ") + Mismatch.Field + " " + Value(Mismatch.InPath) +
             " in the path, " + Value(Mismatch.OnSystem) + " on the disk";
  }
  return Words + ")";
}

// A number as the formatters write them: decimal, or hexadecimal after "0x".
std::optional<uint64_t> ReadNumber(std::string_view Text, bool HexWithoutPrefix) {
  int Base = 10;
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  } else if (HexWithoutPrefix) {
    Base = 16;
  }
  if (Text.empty() || Text.size() > 20) return std::nullopt;
  uint64_t Value = 0;
  for (const char C : Text) {
    const int Digit = DigitValue(C, Base);
    if (Digit < 0) return std::nullopt;
    if (Value > (UINT64_MAX - static_cast<uint64_t>(Digit)) / static_cast<uint64_t>(Base)) {
      return std::nullopt;
    }
    Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
  }
  return Value;
}

// Numbers as numbers (keywords as words, and a number where the formatter
// wrote one for a value without a keyword); GUIDs, addresses and texts as the
// text shows them.
JSON FieldValue(const NODE_PARAMETER &Parameter, const std::string &Text) {
  switch (Parameter.Kind) {
    case NODE_PARAMETER_KIND::Number:
    case NODE_PARAMETER_KIND::Keyword:
    case NODE_PARAMETER_KIND::KeywordOrNumber:
      if (const std::optional<uint64_t> Value = ReadNumber(Text, false)) return *Value;
      return Text;
    case NODE_PARAMETER_KIND::HexNumber:
      if (const std::optional<uint64_t> Value = ReadNumber(Text, true)) return *Value;
      return Text;
    case NODE_PARAMETER_KIND::Utf16Text:
      // Written between quotes (UsbWwid's serial number); the field is what is inside.
      if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"') {
        return Text.substr(1, Text.size() - 2);
      }
      return Text;
    default:
      return Text;
  }
}

bool IsText(NODE_PARAMETER_KIND Kind) {
  return Kind == NODE_PARAMETER_KIND::AsciiText || Kind == NODE_PARAMETER_KIND::Utf16Text;
}

// "Name(a,b)" split into its name and what is between the parentheses;
// false for a text of another form (a file path, ",").
bool SplitNodeName(const std::string &Text, std::string *Name, std::string *Inside) {
  const size_t Open = Text.find('(');
  if (Open == 0 || Open == std::string::npos || Text.back() != ')') return false;
  for (size_t Index = 0; Index < Open; ++Index) {
    const char C = Text[Index];
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    if (!Letter && !(C >= '0' && C <= '9') && C != '-') return false;
  }
  *Name = Text.substr(0, Open);
  *Inside = Text.substr(Open + 1, Text.size() - Open - 2);
  return true;
}

// The Index-th NUL-terminated text of the node from Offset, as its text shows
// it (one character a byte); nothing when it does not end inside the node.
std::optional<std::string> NodeTextAt(const DEVICE_PATH_NODE &Node, size_t Offset, size_t Index) {
  if (Offset < kDevicePathHeaderSize) return std::nullopt;
  size_t At = Offset - kDevicePathHeaderSize;
  for (;; --Index) {
    size_t End = At;
    while (End < Node.Data.size() && Node.Data[End] != 0) ++End;
    if (End == Node.Data.size()) return std::nullopt;
    if (Index == 0)
      return Utf16ToUtf8(std::u16string(Node.Data.begin() + At, Node.Data.begin() + End));
    At = End + 1;
  }
}

// The parameters' texts in text order. A text the node keeps among its
// NUL-terminated texts is taken from the node's bytes, commas and all; the
// others are what lies between the commas around it. Without such texts,
// or when the text does not show them where expected: split at every comma.
std::vector<std::string> SplitParameters(const DEVICE_PATH_NODE &Node,
                                         const NODE_PARAMETER_LIST &List,
                                         const std::string &Inside) {
  std::vector<std::string> Values;
  if (List.TextsOffset != 0 && !List.LastRepeats) {
    size_t At = 0;
    bool Shown = true;
    for (size_t Index = 0; Index < List.Parameters.size() && Shown; ++Index) {
      const NODE_PARAMETER &Parameter = List.Parameters[Index];
      if (Index != 0) {
        Shown = At < Inside.size() && Inside[At] == ',';
        ++At;
      }
      std::optional<std::string> Kept;
      if (Parameter.Kind == NODE_PARAMETER_KIND::AsciiText) {
        Kept = NodeTextAt(Node, List.TextsOffset, Parameter.TextIndex);
      }
      if (Kept) {
        Shown = Shown && Inside.compare(std::min(At, Inside.size()), Kept->size(), *Kept) == 0;
      } else {
        Kept = Inside.substr(std::min(At, Inside.size()),
                             Inside.find(',', At) - std::min(At, Inside.size()));
      }
      At += Kept->size();
      Values.push_back(std::move(*Kept));
    }
    // The display forms write fewer parameters; those keep the plain split.
    if (Shown && At == Inside.size()) return Values;
    Values.clear();
  }
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Inside.find(',', Start);
    Values.push_back(Inside.substr(Start, Comma - Start));
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  return Values;
}

JSON FieldsJson(const DEVICE_PATH_NODE &Node, const std::string &Name, const std::string &Inside) {
  JSON Fields = JSON::object();
  if (Node.Generic) {
    Fields["data"] = HexText(Node.Data);
    return Fields;
  }
  const NODE_PARAMETER_LIST *List = FindNodeParameters(std::u16string(Name.begin(), Name.end()));
  if (List == nullptr || List->Parameters.empty()) return Fields;
  std::vector<std::string> Values = SplitParameters(Node, *List, Inside);
  const std::span<const NODE_PARAMETER> Parameters = List->Parameters;
  const size_t Count = Parameters.size();
  // A text parameter may hold commas: what the other parameters leave is its.
  size_t TextIndex = Count;
  for (size_t Index = 0; Index < Count; ++Index) {
    if (IsText(Parameters[Index].Kind)) TextIndex = TextIndex == Count ? Index : Count + 1;
  }
  if (!List->LastRepeats && Values.size() > Count && TextIndex < Count) {
    const size_t Extra = Values.size() - Count;
    for (size_t Index = 1; Index <= Extra; ++Index) {
      Values[TextIndex] += "," + Values[TextIndex + Index];
    }
    Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(TextIndex + 1),
                 Values.begin() + static_cast<std::ptrdiff_t>(TextIndex + 1 + Extra));
  }
  for (size_t Index = 0; Index < Count; ++Index) {
    const NODE_PARAMETER &Parameter = Parameters[Index];
    if (List->LastRepeats && Index + 1 == Count) {
      JSON Repeated = JSON::array();
      for (size_t At = Index; At < Values.size(); ++At) {
        Repeated.push_back(FieldValue(Parameter, Values[At]));
      }
      Fields[Parameter.Name] = Repeated;
    } else {
      Fields[Parameter.Name] =
          Index < Values.size() ? FieldValue(Parameter, Values[Index]) : JSON(nullptr);
    }
  }
  return Fields;
}

}  // namespace

std::string ResolutionText(const PATH_RESOLUTION &Resolved) {
  switch (Resolved.State) {
    case PATH_STATE::NotADiskPath:
      return "not a disk path (no HD() node)";
    case PATH_STATE::NotResolved:
      return "not resolved: " + Resolved.Why;
    case PATH_STATE::NoPartition:
      return "no partition with partuuid " + Shown(Resolved.Partuuid.value_or("")) +
             " (no such link in /dev/disk/by-partuuid)";
    default:
      break;
  }
  std::string Text = Shown(Resolved.Device.value_or("")) + " " + PartitionWords(Resolved);
  if (!Resolved.MountPoint) return Text + ", not mounted";
  Text += " mounted at " + Shown(*Resolved.MountPoint);
  if (Resolved.File) {
    Text += ", file " + Shown(*Resolved.File) +
            (Resolved.FileExists == true ? " exists" : " is missing");
  }
  return Text;
}

JSON ResolutionJson(const PATH_RESOLUTION &Resolved) {
  JSON Object = JSON::object();
  Object["device"] = OptionalText(Resolved.Device);
  Object["partuuid"] = OptionalText(Resolved.Partuuid);
  Object["partition"] = Resolved.Partition ? JSON(*Resolved.Partition) : JSON(nullptr);
  Object["partition_matches"] =
      Resolved.PartitionMatches ? JSON(*Resolved.PartitionMatches) : JSON(nullptr);
  JSON Mismatches = JSON::array();
  for (const PARTITION_MISMATCH &Mismatch : Resolved.Mismatches) {
    Mismatches.push_back(
        {{"field", Mismatch.Field}, {"path", Mismatch.InPath}, {"system", Mismatch.OnSystem}});
  }
  Object["mismatches"] = Mismatches;
  Object["mount_point"] = OptionalText(Resolved.MountPoint);
  Object["file"] = OptionalText(Resolved.File);
  Object["file_exists"] = Resolved.FileExists ? JSON(*Resolved.FileExists) : JSON(nullptr);
  Object["state"] = PathStateName(Resolved.State);
  Object["reason"] = Resolved.State == PATH_STATE::NotResolved ? JSON(Resolved.Why) : JSON(nullptr);
  return Object;
}

JSON NodesJson(const std::vector<DEVICE_PATH_NODE> &Nodes) {
  JSON Array = JSON::array();
  for (const DEVICE_PATH_NODE &Node : Nodes) {
    JSON Object = JSON::object();
    Object["offset"] = Node.Offset;
    Object["type"] = Node.Type;
    Object["subtype"] = Node.SubType;
    Object["length"] = Node.Length;
    std::string Name;
    std::string Inside;
    const std::string Full = Utf16ToUtf8(Node.FullText);
    // A file path's text is the path, whatever it looks like.
    const bool FilePath =
        Node.Type == MEDIA_DEVICE_PATH && Node.SubType == kSubTypeFilePath && !Node.Generic;
    const bool Named = !FilePath && SplitNodeName(Full, &Name, &Inside);
    Object["name"] = Named ? JSON(Name) : JSON(nullptr);
    Object["text"] = Utf16ToUtf8(Node.Text);
    if (Named) {
      Object["fields"] = FieldsJson(Node, Name, Inside);
    } else if (Node.Generic) {
      Object["fields"] = {{"data", HexText(Node.Data)}};
    } else if (FilePath) {
      Object["fields"] = {{"path", Full}};  // a file path node's text is its one field
    } else {
      Object["fields"] = JSON::object();
    }
    Array.push_back(Object);
  }
  return Array;
}
