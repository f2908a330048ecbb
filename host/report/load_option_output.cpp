/*
 * Renders a decoded load option in two forms, indented text lines and a JSON object. Resolutions
 * travel beside the option as a separate vector matched to its paths by index: ResolveOptionPaths
 * builds it, and the two writers only read it, so it has to come first when they are to show where
 * paths point. The raw bytes handed in must be the buffer the option was decoded from, because
 * each path is cut out of them by its stored offsets.
 */
#include "host/report/load_option_output.h"

#include <cstdio>

#include "host/cli/hex_text.h"
#include "host/report/path_output.h"
#include "host/text/text_encoding.h"

namespace {

std::string Hex32(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Value);
  return Text;
}

// The bytes of a path's whole nodes, inside the option's Data.
std::pair<const uint8_t *, size_t> PathBytes(const DEVICE_PATH_LISTING &Path,
                                             const std::vector<uint8_t> &Data) {
  // FaultOffset counts from the start of Data, not of the path: with Offset 20 and a fault at 60,
  // the 40 bytes before the fault are kept.
  const size_t End = Path.Complete ? Path.Offset + Path.Size : Path.FaultOffset;
  // Checked before any pointer is formed; an End below Offset would also wrap the unsigned
  // subtraction to a huge size. A range that does not fit gives null and size 0.
  if (Path.Offset > Data.size() || End > Data.size() || End < Path.Offset) return {nullptr, 0};
  return {Data.data() + Path.Offset, End - Path.Offset};
}

JSON PathJson(const DEVICE_PATH_LISTING &Path, const LOAD_OPTION_JSON_CONTEXT &Context,
              const PATH_RESOLUTION &Resolved) {
  JSON Object = JSON::object();
  Object["offset"] = Path.Offset;
  Object["size"] = Path.Size;
  Object["text"] = Utf16ToUtf8(Path.Text);
  Object["complete"] = Path.Complete;
  if (Path.Complete) {
    Object["malformed"] = nullptr;
  } else {
    Object["malformed"] = {{"reason", DevicePathFaultName(FaultOfRendering(Path.Reason))},
                           {"offset", Path.FaultOffset},
                           {"message", Path.Fault},
                           {"rest", HexText(Path.Rest)}};
  }
  // Stays empty when the context carries no Data, so "nodes" is then an empty array, not a missing
  // key.
  std::vector<DEVICE_PATH_NODE> Nodes;
  if (Context.Data != nullptr) {
    const auto [Bytes, Size] = PathBytes(Path, *Context.Data);
    Nodes = ListDeviceNodes(Bytes, Size, Path.Offset, Context.DisplayOnly, Context.Shortcuts);
  }
  Object["nodes"] = NodesJson(Nodes);
  Object["resolved"] = ResolutionJson(Resolved);
  return Object;
}

}  // namespace

std::string PathLine(const DEVICE_PATH_LISTING &Path) {
  std::string Line = Utf16ToOneLine(Path.Text);
  if (Path.Complete) return Line;
  // The space only separates, so a path with no readable text starts directly with "[malformed: ".
  if (!Line.empty()) Line += " ";
  Line += "[malformed: " + Path.Fault + "]";
  if (!Path.Rest.empty()) Line += " rest " + HexText(Path.Rest);
  return Line;
}

std::vector<PATH_RESOLUTION> ResolveOptionPaths(const SYSTEM_ROOT *Root,
                                                const EFI_LOAD_OPTION_VIEW &Option,
                                                const std::vector<uint8_t> &Data) {
  std::vector<PATH_RESOLUTION> Resolved;
  for (const DEVICE_PATH_LISTING &Path : Option.Paths) {
    const auto [Bytes, Size] = PathBytes(Path, Data);
    // One result is pushed for each path, even when its byte range came back empty; skipping one
    // would shift later results onto the wrong paths.
    Resolved.push_back(ResolveDevicePath(Root, Bytes, Size));
  }
  return Resolved;
}

void WriteLoadOptionText(std::ostream &Out, const EFI_LOAD_OPTION_VIEW &Option,
                         const std::string &Indent, const std::vector<PATH_RESOLUTION> *Resolved) {
  Out << Indent << "Description: " << Utf16ToOneLine(Option.Description) << "\n";
  Out << Indent << "Attributes: " << Hex32(Option.Attributes);
  for (const std::string &Name : LoadOptionAttributeNames(Option.Attributes)) Out << " " << Name;
  Out << "\n";
  if (Option.Paths.empty()) Out << Indent << "Path: (none)\n";
  for (size_t Index = 0; Index < Option.Paths.size(); ++Index) {
    Out << Indent << "Path: " << PathLine(Option.Paths[Index]) << "\n";
    // A null vector, or one shorter than the path list, just leaves the line out.
    if (Resolved != nullptr && Index < Resolved->size()) {
      Out << Indent << "  On this system: " << ResolutionText((*Resolved)[Index]) << "\n";
    }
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

JSON LoadOptionJson(const EFI_LOAD_OPTION_VIEW &Option, const LOAD_OPTION_JSON_CONTEXT &Context) {
  JSON Object = JSON::object();
  Object["complete"] = Option.Complete();
  Object["attributes"] = Option.Attributes;
  Object["attribute_names"] = LoadOptionAttributeNames(Option.Attributes);
  // Both flags are read from the same word that "attributes" gives raw: 0x00000009 has bits 0 and
  // 3 set, so active and hidden are both true.
  Object["active"] = (Option.Attributes & LOAD_OPTION_ACTIVE) != 0;
  Object["hidden"] = (Option.Attributes & LOAD_OPTION_HIDDEN) != 0;
  Object["description"] = Utf16ToUtf8(Option.Description);
  Object["description_terminated"] = Option.DescriptionTerminated;
  Object["file_path_list_offset"] = Option.FilePathListOffset;
  Object["file_path_list_length"] = Option.FilePathListLength;
  Object["file_path_list_whole"] = Option.FilePathListWhole;
  JSON Paths = JSON::array();
  for (size_t Index = 0; Index < Option.Paths.size(); ++Index) {
    // A path without a resolution gets a default-constructed one, which keeps "resolved" an object
    // in every case.
    const bool Known = Context.Resolved != nullptr && Index < Context.Resolved->size();
    Paths.push_back(PathJson(Option.Paths[Index], Context,
                             Known ? (*Context.Resolved)[Index] : PATH_RESOLUTION{}));
  }
  Object["paths"] = Paths;
  if (Option.HasOptionalData) {
    // Both arms of the conditional are wrapped in JSON because a string and nullptr have no common
    // type.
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
    // Each inner pair starts with a string, so the library builds an object here and not an array
    // of arrays.
    Faults.push_back({{"offset", Fault.Offset}, {"message", Fault.Message}});
  }
  // At this level "malformed" is an array, empty without faults; inside a path the same key holds
  // null or one object.
  Object["malformed"] = Faults;
  return Object;
}
