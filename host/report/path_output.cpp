/*
 * Describes how a device path relates to the running system, as one sentence or as a JSON object,
 * and lists a path's nodes as JSON. The sentence depends on the state: some states end it at once,
 * the others add device, partition, mount point and file in turn. The JSON object has the same
 * keys in every state, with null for what is not known. For nodes, the name taken from the full
 * text is also what selects the fields to read.
 */
#include "host/report/path_output.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "host/text/text_encoding.h"
#include "devpath/node_kinds.h"
#include "host/report/node_fields.h"

namespace {

std::string Hex(uint64_t Value) {
  char Text[24];
  // No padding, so 2048 gives "0x800". The cast fits the argument to %llX on platforms where
  // uint64_t is unsigned long.
  std::snprintf(Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Used for the sentence only; the JSON gets the strings as they are held.
std::string Shown(const std::string &Name) { return OneLineText(Name); }

JSON OptionalText(const std::optional<std::string> &Text) {
  return Text ? JSON(*Text) : JSON(nullptr);
}

// The partition, as "(partition 2, matches)".
std::string PartitionWords(const PATH_RESOLUTION &Resolved) {
  std::string Words =
      "(partition " + (Resolved.Partition ? std::to_string(*Resolved.Partition) : "unknown") + ", ";
  // The optional has three states, and an empty one compares unequal to true, so "not checked"
  // needs its own test before the rest can be taken as a mismatch.
  if (Resolved.PartitionMatches == true) return Words + "matches)";
  if (Resolved.PartitionMatches == std::nullopt) return Words + "not checked: sysfs does not say)";
  Words += "differs:";
  for (size_t Index = 0; Index < Resolved.Mismatches.size(); ++Index) {
    const PARTITION_MISMATCH &Mismatch = Resolved.Mismatches[Index];
    // The partition number is written in decimal and the other fields in hex. With partition 2, a
    // path value of 2 and a system value of 3, the result is "(partition 2, differs: partition 2
    // in the path, 3 on the disk)".
    const bool Decimal = std::string_view(Mismatch.Field) == "partition";
    const auto Value = [&](uint64_t Number) {
      return Decimal ? std::to_string(Number) : Hex(Number);
    };
    Words += std::string(Index == 0 ? " " : ", ") + Mismatch.Field + " " + Value(Mismatch.InPath) +
             " in the path, " + Value(Mismatch.OnSystem) + " on the disk";
  }
  return Words + ")";
}

// The name that a node's text begins with, as in "Name(a,b)"; nothing for a
// text of another form (a file path, ",").
std::optional<std::string> NodeName(const std::string &Text) {
  const size_t Open = Text.find('(');
  // A found parenthesis proves the text is not empty, which back() requires. "Pci(0x1,0x0)" goes
  // on to yield "Pci"; "(a)" has nothing before the parenthesis and yields no name.
  if (Open == 0 || Open == std::string::npos || Text.back() != ')') return std::nullopt;
  for (size_t Index = 0; Index < Open; ++Index) {
    const char C = Text[Index];
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    // Only ASCII gets through, and NodesJson relies on that when it widens the name byte by byte.
    if (!Letter && !(C >= '0' && C <= '9') && C != '-') return std::nullopt;
  }
  return Text.substr(0, Open);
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
  // States not returned above build up one line, such as "/dev/sda1 (partition 1, matches) mounted
  // at /boot, file /boot/a.efi exists".
  std::string Text = Shown(Resolved.Device.value_or("")) + " " + PartitionWords(Resolved);
  // Without a mount point the sentence ends here, and a file is not mentioned.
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
  // Why is passed on for NotResolved alone; in other states the reason is null whatever Why holds.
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
    // A file path's text is the path, whatever it looks like.
    const bool FilePath =
        Node.Type == MEDIA_DEVICE_PATH && Node.SubType == kSubTypeFilePath && !Node.Generic;
    // The full text names the form the formatter chose; the fields are read
    // from the node's bytes.
    const std::optional<std::string> Name =
        FilePath ? std::nullopt : NodeName(Utf16ToUtf8(Node.FullText));
    Object["name"] = Name ? JSON(*Name) : JSON(nullptr);
    Object["text"] = Utf16ToUtf8(Node.Text);
    // An absent name is passed as empty text, which still lets generic and file path nodes give
    // their data. The temporary string lives until the call returns, long enough for the view
    // parameter.
    Object["fields"] =
        NodeFieldsJson(Node, Name ? std::u16string(Name->begin(), Name->end()) : u"");
    Array.push_back(Object);
  }
  return Array;
}
