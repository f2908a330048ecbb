#include "host/cli/command_line.h"

#include <getopt.h>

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

}  // namespace

bool ParseArguments(const std::vector<std::string> &Arguments,
                    const std::vector<ARGUMENT_OPTION> &Known, PARSED_ARGUMENTS *Parsed,
                    std::string *Error) {
  // getopt_long wants a mutable argv with the program name first.
  std::vector<std::string> Storage;
  Storage.reserve(Arguments.size() + 1);
  Storage.emplace_back("program");
  Storage.insert(Storage.end(), Arguments.begin(), Arguments.end());
  std::vector<char *> Argv;
  for (std::string &Argument : Storage) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);

  std::vector<option> Long;
  for (size_t Index = 0; Index < Known.size(); ++Index) {
    Long.push_back({Known[Index].Name + 2,
                    Known[Index].TakesValue ? required_argument : no_argument, nullptr,
                    kFirstOptionCode + static_cast<int>(Index)});
  }
  const int kHelpCode = kFirstOptionCode + static_cast<int>(Known.size());
  const int kVersionCode = kHelpCode + 1;
  Long.push_back({"help", no_argument, nullptr, kHelpCode});
  Long.push_back({"version", no_argument, nullptr, kVersionCode});
  Long.push_back({nullptr, 0, nullptr, 0});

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
      Parsed->Operands.emplace_back(optarg);
      continue;
    }
    const auto IsAbbreviation = [&](int OptionCode) {
      return OptionCode >= kFirstOptionCode && OptionCode < kHelpCode &&
             Typed != Known[static_cast<size_t>(OptionCode - kFirstOptionCode)].Name;
    };
    if ((Code == '?' || Code == ':') && IsAbbreviation(optopt)) {
      *Error = "unknown option '" + Typed + "'";
      return false;
    }
    if (Code == '?') {
      if (optopt >= kFirstOptionCode) {
        *Error = "option '" + Typed + "' takes no value";
      } else if (optopt != 0) {
        *Error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
      } else {
        *Error = "unknown option '" + Typed + "'";
      }
      return false;
    }
    if (Code == ':') {
      *Error = "option '" + Typed + "' needs a value";
      return false;
    }
    if (Code == 'h') {
      Parsed->Help = true;
      continue;
    }
    // getopt_long takes a unique abbreviation; we do not, so that adding an
    // option never changes what an existing command line means.
    const std::string Name = Code == kHelpCode ? "--help"
                             : Code == kVersionCode
                                 ? "--version"
                                 : Known[static_cast<size_t>(Code - kFirstOptionCode)].Name;
    if (Typed != Name) {
      *Error = "unknown option '" + Typed + "'";
      return false;
    }
    if (Code == kHelpCode) {
      Parsed->Help = true;
    } else if (Code == kVersionCode) {
      Parsed->Version = true;
    } else if (optarg != nullptr) {
      Parsed->Values.emplace_back(Name, optarg);
    } else {
      Parsed->Flags.push_back(Name);
    }
  }
  for (int Index = optind; Index < Count; ++Index) {
    Parsed->Operands.push_back(Storage[static_cast<size_t>(Index)]);
  }
  return true;
}

std::string VersionText(std::string_view Tool) {
  return std::string(Tool) + " " + kKestoVersion + "\n";
}

std::optional<uint64_t> ParseNumber(std::string_view Option, const std::string &Text,
                                    uint64_t Maximum, std::string *Error) {
  const bool IsHex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = IsHex ? Text.substr(2) : Text;
  const uint64_t Base = IsHex ? 16 : 10;
  const std::string Name(Option);
  if (Digits.empty()) {
    *Error = Name + ": \"" + Text + "\" is not a number";
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (const char C : Digits) {
    const int Digit = C >= '0' && C <= '9'   ? C - '0'
                      : C >= 'a' && C <= 'f' ? C - 'a' + 10
                      : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                             : -1;
    if (Digit < 0 || static_cast<uint64_t>(Digit) >= Base) {
      *Error = Name + ": \"" + Text + "\" is not a number";
      return std::nullopt;
    }
    if (Value > (Maximum - static_cast<uint64_t>(Digit)) / Base) {
      *Error = Name + ": " + Text + " is larger than " + std::to_string(Maximum);
      return std::nullopt;
    }
    Value = Value * Base + static_cast<uint64_t>(Digit);
  }
  return Value;
}
