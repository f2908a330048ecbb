#include "host/cli/command_line.h"

#include <getopt.h>

#include "host/cli/hex_text.h"
#include "host/kesto_version.h"

bool PARSED_ARGUMENTS::Has(std::string_view Name) const {
  for (const std::string &Flag : Flags) {
    if (Flag == Name) return true;
  }
  return Value(Name).has_value();
}

std::optional<std::string> PARSED_ARGUMENTS::Value(std::string_view Name) const {
  std::optional<std::string> Found;
  for (const auto &[Key, Given] : Values) {
    if (Key == Name) Found = Given;
  }
  return Found;
}

namespace {

constexpr int kOperandCode = 1;        // getopt_long's code of an operand in "-" mode
constexpr int kFirstOptionCode = 256;  // above every short option character

// getopt_long wants a mutable argv with the program name first; Storage
// holds the strings it points into.
std::vector<char *> MutableArgv(const std::vector<std::string> &Arguments,
                                std::vector<std::string> *Storage) {
  Storage->reserve(Arguments.size() + 1);
  Storage->emplace_back("program");
  Storage->insert(Storage->end(), Arguments.begin(), Arguments.end());
  std::vector<char *> Argv;
  Argv.reserve(Storage->size() + 1);
  for (std::string &Argument : *Storage) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  return Argv;
}

// Known's options by index from kFirstOptionCode, then HelpCode, then
// HelpCode + 1 (--version), then the terminator.
std::vector<option> LongOptions(const std::vector<ARGUMENT_OPTION> &Known, int HelpCode) {
  std::vector<option> Long;
  for (size_t Index = 0; Index < Known.size(); ++Index) {
    Long.push_back({Known[Index].Name + 2,
                    Known[Index].TakesValue ? required_argument : no_argument, nullptr,
                    kFirstOptionCode + static_cast<int>(Index)});
  }
  Long.push_back({"help", no_argument, nullptr, HelpCode});
  Long.push_back({"version", no_argument, nullptr, HelpCode + 1});
  Long.push_back({nullptr, 0, nullptr, 0});
  return Long;
}

// Our wording of getopt_long's refusal ('?' or ':') of the option typed as
// Typed; an abbreviation is unknown to us whatever getopt_long made of it.
std::string RefusalText(int Code, const std::string &Typed, bool Abbreviation) {
  if (Abbreviation) return "unknown option '" + Typed + "'";
  if (Code == ':') return "option '" + Typed + "' needs a value";
  if (optopt >= kFirstOptionCode) return "option '" + Typed + "' takes no value";
  if (optopt != 0) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return "unknown option '" + Typed + "'";
}

}  // namespace

RESULT<PARSED_ARGUMENTS> ParseArguments(const std::vector<std::string> &Arguments,
                                        const std::vector<ARGUMENT_OPTION> &Known) {
  PARSED_ARGUMENTS Parsed;
  std::vector<std::string> Storage;
  std::vector<char *> Argv = MutableArgv(Arguments, &Storage);
  const int kHelpCode = kFirstOptionCode + static_cast<int>(Known.size());
  const int kVersionCode = kHelpCode + 1;
  const std::vector<option> Long = LongOptions(Known, kHelpCode);

  // "-": operands come back in order, whatever POSIXLY_CORRECT says; ":": a
  // missing value is told apart from an unknown option. We word the messages.
  const int Count = static_cast<int>(Storage.size());
  optind = 0;  // a fresh scan
  opterr = 0;
  for (;;) {
    const int Before = optind == 0 ? 1 : optind;
    const int Code = getopt_long(Count, Argv.data(), "-:h", Long.data(), nullptr);
    if (Code == -1) break;
    // The element this option came from; getopt_long has moved optind past it
    // (and past a separate value).
    const std::string Given = optind > Before ? Storage[static_cast<size_t>(Before)] : "";
    const std::string Typed = Given.substr(0, Given.find('='));
    if (Code == kOperandCode) {
      Parsed.Operands.emplace_back(optarg);
      continue;
    }
    const auto IsAbbreviation = [&](int OptionCode) {
      return OptionCode >= kFirstOptionCode && OptionCode < kHelpCode &&
             Typed != Known[static_cast<size_t>(OptionCode - kFirstOptionCode)].Name;
    };
    if (Code == '?' || Code == ':') {
      return MakeError(ERROR_KIND::Usage, RefusalText(Code, Typed, IsAbbreviation(optopt)));
    }
    if (Code == 'h') {
      Parsed.Help = true;
      continue;
    }
    // getopt_long takes a unique abbreviation; we do not, so that adding an
    // option never changes what an existing command line means.
    const std::string Name = Code == kHelpCode ? "--help"
                             : Code == kVersionCode
                                 ? "--version"
                                 : Known[static_cast<size_t>(Code - kFirstOptionCode)].Name;
    if (Typed != Name) return MakeError(ERROR_KIND::Usage, "unknown option '" + Typed + "'");
    if (Code == kHelpCode) {
      Parsed.Help = true;
    } else if (Code == kVersionCode) {
      Parsed.Version = true;
    } else if (optarg != nullptr) {
      Parsed.Values.emplace_back(Name, optarg);
    } else {
      Parsed.Flags.push_back(Name);
    }
  }
  for (int Index = optind; Index < Count; ++Index) {
    Parsed.Operands.push_back(Storage[static_cast<size_t>(Index)]);
  }
  return Parsed;
}

std::string VersionText(std::string_view Tool) {
  return std::string(Tool) + " " + kKestoVersion + "\n";
}

RESULT<uint64_t> ParseNumber(std::string_view Option, const std::string &Text, uint64_t Maximum) {
  const bool IsHex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = IsHex ? Text.substr(2) : Text;
  const uint64_t Base = IsHex ? 16 : 10;
  const std::string Name(Option);
  if (Digits.empty())
    return MakeError(ERROR_KIND::Usage, Name + ": \"" + Text + "\" is not a number");
  uint64_t Value = 0;
  for (const char C : Digits) {
    const int Digit = DigitValue(C, static_cast<int>(Base));
    if (Digit < 0) return MakeError(ERROR_KIND::Usage, Name + ": \"" + Text + "\" is not a number");
    if (Value > (Maximum - static_cast<uint64_t>(Digit)) / Base) {
      return MakeError(ERROR_KIND::Usage,
                       Name + ": " + Text + " is larger than " + std::to_string(Maximum));
    }
    Value = Value * Base + static_cast<uint64_t>(Digit);
  }
  return Value;
}
