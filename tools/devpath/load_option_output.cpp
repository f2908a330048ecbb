#include "load_option_output.h"

#include <cstdio>

#include "commands.h"

namespace {

// "0x", eight digits and the ending NUL take 11 of the 16 bytes; 1 gives "0x00000001".
std::string Hex32(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Value);
  return Text;
}

std::string PathLine(const DEVICE_PATH_LISTING &Path) {
  std::string Line = Utf16ToOneLine(Path.Text);
  if (Path.Complete) return Line;
  // The blank is added only after some text, so a path whose first node is bad begins with
  // "[malformed: ".
  if (!Line.empty()) Line += " ";
  Line += "[malformed: " + Path.Fault + "]";
  if (!Path.Rest.empty()) Line += " rest " + HexText(Path.Rest);
  return Line;
}

JSON PathJson(const DEVICE_PATH_LISTING &Path) {
  JSON Object = JSON::object();
  Object["offset"] = Path.Offset;
  Object["size"] = Path.Size;
  Object["text"] = Utf16ToUtf8(Path.Text);
  Object["complete"] = Path.Complete;
  if (Path.Complete) {
    Object["malformed"] = nullptr;
  } else {
    Object["malformed"] = {{"reason", DevicePathFaultName(Path.Reason)},
                           {"offset", Path.FaultOffset},
                           {"message", Path.Fault},
                           {"rest", HexText(Path.Rest)}};
  }
  return Object;
}

}  // namespace

void WriteLoadOptionText(std::ostream &Out, const EFI_LOAD_OPTION_VIEW &Option,
                         const std::string &Indent) {
  Out << Indent << "Description: " << Utf16ToOneLine(Option.Description) << "\n";
  Out << Indent << "Attributes: " << Hex32(Option.Attributes);
  for (const std::string &Name : LoadOptionAttributeNames(Option.Attributes)) Out << " " << Name;
  Out << "\n";
  if (Option.Paths.empty()) Out << Indent << "Path: (none)\n";
  for (const DEVICE_PATH_LISTING &Path : Option.Paths) {
    Out << Indent << "Path: " << PathLine(Path) << "\n";
  }
  if (Option.HasOptionalData) {
    Out << Indent << "Optional data: " << HexText(Option.OptionalData) << "\n";
    if (Option.OptionalDataText) {
      Out << Indent << "Optional data text: " << Utf16ToOneLine(*Option.OptionalDataText) << "\n";
    }
  }
  for (const LOAD_OPTION_FAULT &Fault : Option.Faults) {
    Out << Indent << "Malformed: " << Fault.Message << "\n";
  }
}

JSON LoadOptionJson(const EFI_LOAD_OPTION_VIEW &Option) {
  JSON Object = JSON::object();
  Object["complete"] = Option.Complete();
  Object["attributes"] = Option.Attributes;
  Object["attribute_names"] = LoadOptionAttributeNames(Option.Attributes);
  Object["active"] = (Option.Attributes & LOAD_OPTION_ACTIVE) != 0;
  Object["hidden"] = (Option.Attributes & LOAD_OPTION_HIDDEN) != 0;
  Object["description"] = Utf16ToUtf8(Option.Description);
  Object["description_terminated"] = Option.DescriptionTerminated;
  Object["file_path_list_offset"] = Option.FilePathListOffset;
  Object["file_path_list_length"] = Option.FilePathListLength;
  Object["file_path_list_whole"] = Option.FilePathListWhole;
  JSON Paths = JSON::array();
  for (const DEVICE_PATH_LISTING &Path : Option.Paths) Paths.push_back(PathJson(Path));
  Object["paths"] = Paths;
  if (Option.HasOptionalData) {
    Object["optional_data"] = {
        {"offset", Option.OptionalDataOffset},
        {"hex", HexText(Option.OptionalData)},
        {"text",
         Option.OptionalDataText ? JSON(Utf16ToUtf8(*Option.OptionalDataText)) : JSON(nullptr)}};
  } else {
    Object["optional_data"] = nullptr;
  }
  JSON Faults = JSON::array();
  for (const LOAD_OPTION_FAULT &Fault : Option.Faults) {
    Faults.push_back({{"offset", Fault.Offset}, {"message", Fault.Message}});
  }
  Object["malformed"] = Faults;
  return Object;
}
