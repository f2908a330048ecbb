// Output of the host tools, every write checked: a failed write, flush or
// close is kept and reported once, as "TOOL: write error: REASON", exit 1.
//
//   int main(...) {
//     CheckStandardOutput();                 // std::cout now writes through us
//     ... std::cout << ...;
//     return FinishStandardOutput("devpath", Status);
//   }
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "host/support/result.h"

// Puts std::cout on a buffered writer of standard output that keeps the
// first failure and drops what follows it. Call once, before any output.
void CheckStandardOutput();
// Whether a write to standard output has failed already (a long run can stop).
[[nodiscard]] bool StandardOutputFailed();
// Flushes and closes standard output. Status when all went well; otherwise
// "TOOL: write error: REASON" on standard error and kExitFailure.
[[nodiscard]] int FinishStandardOutput(std::string_view Tool, int Status);

class CHECKED_BUFFER;

// A file named on the command line for output, "-" for standard output.
class OUTPUT_FILE {
 public:
  OUTPUT_FILE();
  OUTPUT_FILE(const OUTPUT_FILE &) = delete;
  OUTPUT_FILE &operator=(const OUTPUT_FILE &) = delete;
  ~OUTPUT_FILE();  // closes a file left open; its errors are lost

  // Creates or empties a regular file. Something else (a FIFO, a device, a
  // folder) is refused without waiting on it and left as it is.
  [[nodiscard]] STATUS Open(const std::string &Path);
  [[nodiscard]] std::ostream &Stream();
  // Flushes and closes a file (standard output is finished with
  // FinishStandardOutput); the error's message is "write error: ...".
  [[nodiscard]] STATUS Close();

 private:
  std::string Path;
  std::unique_ptr<CHECKED_BUFFER> Buffer;
  std::unique_ptr<std::ostream> File;
};
