// What every benchmark program shares: operations registered once and run two
// ways (timed by Google Benchmark, or counted in instructions under callgrind),
// pairs of operations whose ratio is printed, pools for timing and for exact
// counting, and the tables the programs print after their runs.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uefi_tables.h"
#include "uefi_types.h"

// Hides a value from the optimiser, so that a call with constant arguments is
// not folded or specialised at compile time.
template <typename T>
inline T Launder(T Value) {
  asm volatile("" : "+r"(Value));
  return Value;
}

// What one program's run produced: per operation, the median CPU time of one
// call in nanoseconds (timed runs) or the instructions of one call (callgrind).
struct BENCH_RESULTS {
  bool Instructions = false;                 // figures are instruction counts
  std::map<std::string, double> PerCall;     // operation name -> ns or instructions
  std::map<std::string, UINTN> Repetitions;  // timed runs: samples behind the median

  // The figure of an operation, or a negative value when it did not run.
  double Of(const std::string &Name) const;
  const char *Unit() const { return Instructions ? "instr" : "ns"; }
};

// Registers Operation under Name: a Google Benchmark that calls it once per
// iteration, and a loop of CountIterations calls for the instruction count.
// Operation keeps its own type inside both loops, so nothing but the call of
// the code under test stands between two iterations.
void AddLoop(const std::string &Name, std::function<void(UINTN)> Loop, UINTN CountIterations);

template <typename OPERATION>
benchmark::internal::Benchmark *AddOperation(const std::string &Name, OPERATION Operation,
                                             UINTN CountIterations = 2000) {
  AddLoop(
      Name,
      [Operation](UINTN Count) {
        for (UINTN Index = 0; Index < Count; ++Index) Operation();
      },
      CountIterations);
  return benchmark::RegisterBenchmark(Name.c_str(), [Operation](benchmark::State &State) {
    for (auto _ : State) Operation();
  });
}

// Two operations that compute the same thing: ours (Key + "/kesto") and the C
// library's (Key + "/" + TheirsLabel). The ratio ours / theirs is printed; the
// goal is a ratio of at most 1.0.
void AddPair(const std::string &Key, const std::string &TheirsLabel, const std::string &Note);

template <typename OURS, typename THEIRS>
void AddComparison(const std::string &Key, const std::string &TheirsLabel, OURS Ours, THEIRS Theirs,
                   const std::string &Note = "", UINTN CountIterations = 2000) {
  AddOperation(Key + "/kesto", Ours, CountIterations);
  AddOperation(Key + "/" + TheirsLabel, Theirs, CountIterations);
  AddPair(Key, TheirsLabel, Note);
}

// Runs the registered operations, timed or (with --instructions=PREFIX, under
// valgrind --tool=callgrind --callgrind-out-file=PREFIX) counted, prints the
// ratio table of every pair, then hands the results to Summary for the
// program's own tables. Returns the process exit status.
int BenchMain(int argc, char **argv, const char *Title,
              const std::function<void(const BENCH_RESULTS &)> &Summary = {});

// A failed self-check of a benchmark program: reports and exits with status 1,
// so a benchmark that stopped measuring the right thing never passes a smoke run.
[[noreturn]] void BenchFailure(const std::string &What);

// A pool for timed runs: plain heap blocks, no accounting, so the figures
// measure the library and not the host pool's bookkeeping. Installed as the
// core's SavedBootServices for its lifetime.
class FastPoolScope {
 public:
  FastPoolScope();
  ~FastPoolScope();
  FastPoolScope(const FastPoolScope &) = delete;
  FastPoolScope &operator=(const FastPoolScope &) = delete;

 private:
  EFI_BOOT_SERVICES Services{};
  EFI_BOOT_SERVICES *Previous;
};

// Exact pool figures of one call, from the host pool's accounting and from
// every MemCopy the core made (the benchmark programs are linked with MemCopy
// wrapped by a counter).
struct POOL_FIGURES {
  UINTN Allocations = 0;
  UINTN BytesAllocated = 0;
  UINTN BytesCopied = 0;
  UINTN Outstanding = 0;  // buffers the call left to its caller
};

// Runs Operation once on the host pool and reports what it allocated and
// copied. Operation must release what it was given before returning; the
// figures are taken before the pool is reset.
POOL_FIGURES CountPool(const std::function<void()> &Operation);

// Bytes that MemCopy has moved since the program started.
UINTN CopiedBytes();

// Formatting of the summary tables.
std::string Fixed(double Value, int Decimals);
std::string Grouped(double Value);  // 1234567 -> "1,234,567"
void PrintTable(const std::string &Title, const std::vector<std::string> &Header,
                const std::vector<std::vector<std::string>> &Rows);
