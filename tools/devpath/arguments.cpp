/*
 * Sorts command-line arguments into flags, option values and operands, using the caller's list of
 * known options. ParseArguments makes one pass and appends to the result, so on failure the
 * entries found before the error remain. Has and Value then look options up by name.
 */
#include "commands.h"

bool PARSED_ARGUMENTS::Has(std::string_view Name) const {
  for (const std::string &Flag : Flags) {
    if (Flag == Name) return true;
  }
  return Value(Name).has_value();
}

std::optional<std::string> PARSED_ARGUMENTS::Value(std::string_view Name) const {
  std::optional<std::string> Found;
  for (const auto &[Key, Given] : Values) {
    // No early exit, so the last of repeated options wins.
    if (Key == Name) Found = Given;
  }
  return Found;
}

bool ParseArguments(const std::vector<std::string> &Arguments,
                    const std::vector<ARGUMENT_OPTION> &Known, PARSED_ARGUMENTS *Parsed,
                    std::string *Error) {
  bool OptionsEnded = false;
  for (size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string &Argument = Arguments[Index];
    // A lone "-" is too short to be an option and becomes an operand.
    if (OptionsEnded || Argument.size() < 2 || Argument[0] != '-') {
      Parsed->Operands.push_back(Argument);
      continue;
    }
    if (Argument == "--") {
      OptionsEnded = true;
      continue;
    }
    if (Argument == "--help" || Argument == "-h") {
      Parsed->Help = true;
      continue;
    }
    const size_t Equals = Argument.find('=');
    // Without "=" Equals is npos, and the whole argument is the name.
    const std::string Name = Argument.substr(0, Equals);
    const ARGUMENT_OPTION *Option = nullptr;
    for (const ARGUMENT_OPTION &Candidate : Known) {
      if (Name == Candidate.Name) Option = &Candidate;
    }
    if (Option == nullptr || (!Option->TakesValue && Equals != std::string::npos)) {
      *Error = "unknown option '" + Argument + "'";
      return false;
    }
    if (!Option->TakesValue) {
      Parsed->Flags.push_back(Name);
    } else if (Equals != std::string::npos) {
      Parsed->Values.emplace_back(Name, Argument.substr(Equals + 1));
    } else if (Index + 1 < Arguments.size()) {
      // Takes the next argument whatever it looks like, even one starting with "-".
      Parsed->Values.emplace_back(Name, Arguments[++Index]);
    } else {
      *Error = "option '" + Name + "' needs a value";
      return false;
    }
  }
  return true;
}
