// asf-sim: runs the ASF driver on a simulated platform, signals ready-to-boot
// and shows what the ACPI table service received and kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/asf_platform.h"
#include "host/asf_table_text.h"
#include "host/driver_image.h"

namespace {

constexpr int kExitInstalled = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNothingInstalled = 2;
constexpr int kExitNoDriver = 3;

constexpr const char kUsage[] =
    "usage: asf-sim [--setup HEX | --no-setup] [--oem-id TEXT] [--oem-table-id TEXT]\n"
    "               [--oem-revision N] [--creator-id TEXT] [--firmware-revision N]\n"
    "               [--no-acpi-protocol] [--no-pcd-protocol] [--fail-allocation N]\n"
    "               [--signals N] [--format text|hex|acpidump] [--output FILE]\n"
    "               [--image PATH | --native]\n"
    "\n"
    "Runs the ASF driver's entry point on a simulated platform, signals ready-to-boot\n"
    "and prints the ASF! table the ACPI table service kept (checksum completed).\n"
    "The driver is the PE image asf-driver.efi beside asf-sim unless told otherwise.\n"
    "\n"
    "  --setup HEX             bytes of the \"KestoSetup\" variable, two hex digits each\n"
    "                          (default: 56 bytes, all 0 but byte 34 = 1)\n"
    "  --no-setup              the variable does not exist\n"
    "  --oem-id TEXT           OEM ID, up to 6 ASCII characters (default \"KESTO \")\n"
    "  --oem-table-id TEXT     OEM table ID, up to 8 ASCII characters (default \"KESTOASF\")\n"
    "  --oem-revision N        OEM revision (default 1)\n"
    "  --creator-id TEXT       creator ID, up to 4 ASCII characters (default \"KSTO\")\n"
    "  --firmware-revision N   system table revision (default 0x00020046)\n"
    "  --no-acpi-protocol      the ACPI table protocol is absent\n"
    "  --no-pcd-protocol       the configuration database protocol is absent\n"
    "  --fail-allocation N     the Nth pool allocation fails (1 is the first)\n"
    "  --signals N             ready-to-boot signals (default 1)\n"
    "  --format FORMAT         text: fields by name, raw bytes (default); hex: raw bytes;\n"
    "                          acpidump: the acpidump text form (accounting on stderr)\n"
    "  --output FILE           write the installed table's bytes to FILE\n"
    "  --image PATH            load and run this driver image instead\n"
    "  --native                run the driver linked into asf-sim, not an image\n"
    "  --help                  show this text\n"
    "\n"
    "Texts shorter than their field are padded with spaces. Numbers are decimal or 0x hex.\n"
    "Exit status: 0 a table was installed; 2 none was installed (the reason goes to\n"
    "stderr); 1 bad usage; 3 the driver image could not be loaded.\n";

enum class OUTPUT_FORMAT { Text, Hex, Acpidump };

struct OPTIONS {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  OUTPUT_FORMAT Format = OUTPUT_FORMAT::Text;
  std::string OutputPath;
  std::string ImagePath;  // empty: asf-driver.efi beside asf-sim
  bool Native = false;
  bool Help = false;
};

struct USAGE_ERROR {
  std::string Message;
};

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::vector<UINT8> ParseHex(const std::string &Option, const std::string &Text) {
  if (Text.size() % 2 != 0) {
    throw USAGE_ERROR{Option + " needs an even number of hex digits, got " +
                      std::to_string(Text.size())};
  }
  std::vector<UINT8> Bytes;
  for (size_t Index = 0; Index < Text.size(); Index += 2) {
    const int High = HexDigit(Text[Index]), Low = HexDigit(Text[Index + 1]);
    if (High < 0 || Low < 0) {
      throw USAGE_ERROR{Option + ": \"" + Text.substr(Index, 2) + "\" is not a hex byte"};
    }
    Bytes.push_back(static_cast<UINT8>(High * 16 + Low));
  }
  return Bytes;
}

UINT64 ParseNumber(const std::string &Option, const std::string &Text, UINT64 Maximum) {
  const bool IsHex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = IsHex ? Text.substr(2) : Text;
  const UINT64 Base = IsHex ? 16 : 10;
  if (Digits.empty()) throw USAGE_ERROR{Option + ": \"" + Text + "\" is not a number"};
  UINT64 Value = 0;
  for (char C : Digits) {
    const int Digit = HexDigit(C);
    if (Digit < 0 || static_cast<UINT64>(Digit) >= Base) {
      throw USAGE_ERROR{Option + ": \"" + Text + "\" is not a number"};
    }
    if (Value > (Maximum - Digit) / Base) {
      throw USAGE_ERROR{Option + ": " + Text + " is larger than " + std::to_string(Maximum)};
    }
    Value = Value * Base + Digit;
  }
  return Value;
}

std::string ParseIdentifier(const std::string &Option, const std::string &Text, size_t Size) {
  if (Text.size() > Size) {
    throw USAGE_ERROR{Option + ": \"" + Text + "\" is longer than " + std::to_string(Size) +
                      " characters"};
  }
  for (char C : Text) {
    if (C < 0x20 || C > 0x7E) throw USAGE_ERROR{Option + " takes printable ASCII only"};
  }
  return Text + std::string(Size - Text.size(), ' ');
}

OPTIONS ParseOptions(int Count, char **Arguments) {
  OPTIONS Options;
  ASF_PLATFORM &Platform = Options.Platform;
  bool SawSetup = false, SawNoSetup = false;
  for (int Index = 1; Index < Count; ++Index) {
    const std::string Option = Arguments[Index];
    auto Value = [&]() -> std::string {
      if (Index + 1 >= Count) throw USAGE_ERROR{Option + " needs a value"};
      return Arguments[++Index];
    };
    if (Option == "--help" || Option == "-h") {
      Options.Help = true;
    } else if (Option == "--setup") {
      Platform.Setup = ParseHex(Option, Value());
      SawSetup = true;
    } else if (Option == "--no-setup") {
      Platform.Setup.reset();
      SawNoSetup = true;
    } else if (Option == "--oem-id") {
      const std::string Id = ParseIdentifier(Option, Value(), 6);
      Platform.OemId = std::vector<UINT8>(Id.begin(), Id.end());
    } else if (Option == "--oem-table-id") {
      Platform.OemTableId = AsciiIdentifier(ParseIdentifier(Option, Value(), 8));
    } else if (Option == "--oem-revision") {
      Platform.OemRevision = static_cast<UINT32>(ParseNumber(Option, Value(), 0xFFFFFFFF));
    } else if (Option == "--creator-id") {
      Platform.CreatorId =
          static_cast<UINT32>(AsciiIdentifier(ParseIdentifier(Option, Value(), 4)));
    } else if (Option == "--firmware-revision") {
      Platform.FirmwareRevision = static_cast<UINT32>(ParseNumber(Option, Value(), 0xFFFFFFFF));
    } else if (Option == "--no-acpi-protocol") {
      Platform.AcpiTableProtocol = false;
    } else if (Option == "--no-pcd-protocol") {
      Platform.PcdProtocol = false;
    } else if (Option == "--fail-allocation") {
      Platform.FailAllocationNumber = ParseNumber(Option, Value(), 0xFFFFFFFF);
      if (Platform.FailAllocationNumber == 0) {
        throw USAGE_ERROR{Option + " counts from 1"};
      }
    } else if (Option == "--signals") {
      Platform.Signals = ParseNumber(Option, Value(), 1000000);
    } else if (Option == "--format") {
      const std::string Name = Value();
      if (Name == "text") {
        Options.Format = OUTPUT_FORMAT::Text;
      } else if (Name == "hex") {
        Options.Format = OUTPUT_FORMAT::Hex;
      } else if (Name == "acpidump") {
        Options.Format = OUTPUT_FORMAT::Acpidump;
      } else {
        throw USAGE_ERROR{"--format takes text, hex or acpidump, not \"" + Name + "\""};
      }
    } else if (Option == "--output") {
      Options.OutputPath = Value();
      if (Options.OutputPath.empty()) throw USAGE_ERROR{"--output needs a file name"};
    } else if (Option == "--image") {
      Options.ImagePath = Value();
      if (Options.ImagePath.empty()) throw USAGE_ERROR{"--image needs a file name"};
    } else if (Option == "--native") {
      Options.Native = true;
    } else {
      throw USAGE_ERROR{"unknown option \"" + Option + "\" (see --help)"};
    }
  }
  if (SawSetup && SawNoSetup) throw USAGE_ERROR{"--setup and --no-setup exclude each other"};
  if (Options.Native && !Options.ImagePath.empty()) {
    throw USAGE_ERROR{"--image and --native exclude each other"};
  }
  return Options;
}

// The one place that decides which driver runs. A fresh image is loaded for
// the run, so its globals start as the firmware's loader would leave them.
bool RunSelectedDriver(const OPTIONS &Options, ASF_RUN_RESULT &Result, std::string &Error) {
  if (Options.Native) {
    Result = RunNativeAsfDriver(Options.Platform);
    return true;
  }
  DriverImage Image;
  const std::string Path = Options.ImagePath.empty() ? DefaultDriverImagePath() : Options.ImagePath;
  if (!Image.Load(Path, Error)) return false;
  Result = RunAsfDriver(Image.EntryPoint(), Options.Platform);
  return true;
}

std::string Accounting(const ASF_RUN_RESULT &Result) {
  char Line[200];
  std::snprintf(Line, sizeof Line,
                "Pool: allocations %llu, frees %llu, outstanding %llu (%llu bytes)\n",
                static_cast<unsigned long long>(Result.Pool.Allocations),
                static_cast<unsigned long long>(Result.Pool.Frees),
                static_cast<unsigned long long>(Result.Pool.OutstandingBuffers),
                static_cast<unsigned long long>(Result.Pool.OutstandingBytes));
  std::string Text = Line;
  std::snprintf(Line, sizeof Line, "Firmware calls: %llu\n",
                static_cast<unsigned long long>(Result.Calls.Total()));
  return Text + Line;
}

std::string Report(const OPTIONS &Options, const ASF_RUN_RESULT &Result) {
  std::string Out;
  for (const INSTALLED_TABLE &Table : Result.Tables) {
    switch (Options.Format) {
      case OUTPUT_FORMAT::Text:
        Out += "Installed table, key " + std::to_string(Table.Key) + "\n";
        Out += DescribeAsfTable(Table.Bytes);
        Out += "Raw bytes\n" + HexDumpLines(Table.Bytes);
        break;
      case OUTPUT_FORMAT::Hex:
        Out += HexDumpLines(Table.Bytes);
        break;
      case OUTPUT_FORMAT::Acpidump:
        Out += AcpidumpText(Table.Bytes);
        break;
    }
  }
  return Out;
}

bool WriteTable(const std::string &Path, const std::vector<UINT8> &Bytes) {
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char *>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
  File.close();
  return static_cast<bool>(File);
}

}  // namespace

int main(int Count, char **Arguments) {
  OPTIONS Options;
  try {
    Options = ParseOptions(Count, Arguments);
  } catch (const USAGE_ERROR &Error) {
    std::fprintf(stderr, "asf-sim: %s\n", Error.Message.c_str());
    return kExitUsage;
  }
  if (Options.Help) {
    std::fputs(kUsage, stdout);
    return kExitInstalled;
  }

  ASF_RUN_RESULT Result;
  std::string LoadError;
  if (!RunSelectedDriver(Options, Result, LoadError)) {
    std::fprintf(stderr, "asf-sim: cannot load the driver image: %s\n", LoadError.c_str());
    return kExitNoDriver;
  }

  std::fputs(Report(Options, Result).c_str(), stdout);
  // acpidump text stays pure so that acpixtract can read it as it stands.
  std::FILE *AccountingStream = Options.Format == OUTPUT_FORMAT::Acpidump ? stderr : stdout;
  std::fputs(Accounting(Result).c_str(), AccountingStream);
  for (const std::string &Error : Result.Errors) {
    std::fprintf(stderr, "asf-sim: the firmware caught: %s\n", Error.c_str());
  }

  if (!Result.Installed()) {
    std::fprintf(stderr, "asf-sim: no table installed: %s\n", Result.Reason.c_str());
    return kExitNothingInstalled;
  }
  if (!Options.OutputPath.empty() && !WriteTable(Options.OutputPath, Result.Tables.front().Bytes)) {
    std::fprintf(stderr, "asf-sim: cannot write %s: %s\n", Options.OutputPath.c_str(),
                 std::strerror(errno));
    return kExitUsage;
  }
  return kExitInstalled;
}
