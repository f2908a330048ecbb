/*
 * Runs a benchmark program's registered operations either timed by Google Benchmark or counted
 * under callgrind, and reduces both to one figure per name in a BENCH_RESULTS. AddLoop and AddPair
 * fill two lists that CountInstructions and PrintPairs read later, so registration has to come
 * before BenchMain. BenchMain picks the mode from its arguments, prints the ratio table, then
 * hands the results to the program's Summary. Beside that stand a malloc-backed pool for timed
 * code, and CountPool, which joins the host pool's accounting with a byte counter wrapped around
 * MemCopy.
 */
#include "bench/support/bench_support.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <type_traits>

#include "host/firmware/host_pool.h"
#include "memory_pool.h"
#include "uefi_status.h"

// The MemCopy counter. The programs link with --wrap on MemCopy's mangled name,
// which holds while UINTN is unsigned long long (mangled "y").
static_assert(std::is_same_v<UINTN, unsigned long long>);
namespace {
// Grows for the life of the program and is never reset, so CountPool takes the difference of two
// readings.
UINTN CopiedTotal = 0;
}  // namespace
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name --wrap gives the original
extern "C" VOID *__real__Z7MemCopyPvPKvy(VOID *Destination, const VOID *Source, UINTN Length);
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name --wrap sends calls to
extern "C" VOID *__wrap__Z7MemCopyPvPKvy(VOID *Destination, const VOID *Source, UINTN Length) {
  CopiedTotal += Length;
  return __real__Z7MemCopyPvPKvy(Destination, Source, Length);
}
UINTN CopiedBytes() { return CopiedTotal; }

namespace {

// Run takes the iteration count, so one std::function dispatch covers the whole loop instead of
// weighing on each call.
struct LOOP {
  std::string Name;
  std::function<void(UINTN)> Run;
  // At least 1, because AddLoop raises 0; CountInstructions divides by it.
  UINTN Iterations;
};

// Key and Theirs rebuild the operation names: Key "len/16" with Theirs "strlen" looks up
// "len/16/kesto" and "len/16/strlen".
struct PAIR {
  std::string Key, Theirs, Note;
};

// The function-local static is built on first use, so a registration made during static
// initialisation still finds a constructed list.
std::vector<LOOP> &Loops() {
  static std::vector<LOOP> List;
  return List;
}

std::vector<PAIR> &Pairs() {
  static std::vector<PAIR> List;
  return List;
}

// Keeps Google Benchmark's console output and collects, per operation, the
// median of its repetitions (or its single run).
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &Reports) override {
    ConsoleReporter::ReportRuns(Reports);
    for (const Run &Report : Reports) {
      // An operation whose runs all failed gets no entry, so Of reports it as not run.
      if (Report.error_occurred) continue;
      // The adjusted time is in the run's own unit, and the multiplier is units per second: 2.5
      // microseconds become 2.5 * 1e9 / 1e6 = 2500 ns.
      const double Nanoseconds =
          Report.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(Report.time_unit);
      // The function name leaves out suffixes such as the repetition count, so it equals the name
      // given to AddOperation and PrintPairs can find it.
      const std::string &Name = Report.run_name.function_name;
      if (Report.run_type == Run::RT_Aggregate) {
        if (Report.aggregate_name == "median") Medians[Name] = Nanoseconds;
      } else {
        Samples[Name].push_back(Nanoseconds);
      }
    }
  }

  BENCH_RESULTS Results() const {
    BENCH_RESULTS Results;
    for (const auto &[Name, Values] : Samples) {
      std::vector<double> Sorted = Values;
      std::sort(Sorted.begin(), Sorted.end());
      // Sorted is never empty, since an entry exists only once a sample was pushed. Samples 5, 7,
      // 9 give index 1, so 7; samples 4, 6, 8, 10 give index 2, so (6 + 8) / 2 = 7.
      const UINTN Middle = Sorted.size() / 2;
      Results.PerCall[Name] =
          Sorted.size() % 2 == 1 ? Sorted[Middle] : (Sorted[Middle - 1] + Sorted[Middle]) / 2;
      Results.Repetitions[Name] = Sorted.size();
    }
    // Aggregates-only output reports no samples; its medians stand alone.
    for (const auto &[Name, Value] : Medians) Results.PerCall[Name] = Value;
    return Results;
  }

 private:
  std::map<std::string, std::vector<double>> Samples;
  std::map<std::string, double> Medians;
};

UINTN ReadCallgrindTotal(const std::string &File) {
  std::ifstream Stream(File);
  if (!Stream) BenchFailure("cannot read the callgrind dump " + File);
  std::string Line;
  while (std::getline(Stream, Line)) {
    // Skips the seven characters of "totals:"; strtoull passes over the blank and stops after the
    // first number, so "totals: 4200" gives 4200 and further event columns are ignored.
    if (Line.rfind("totals:", 0) == 0) return std::strtoull(Line.c_str() + 7, nullptr, 10);
  }
  BenchFailure("no totals line in " + File);
}

// Each loop runs once to warm up (lazy binding, first page touches), then
// again between a zeroing and a dump of callgrind's counters; the dump's total,
// less that of an empty loop of the same length, divided by the iterations, is
// the instructions of one call.
BENCH_RESULTS CountInstructions(const std::string &Prefix, const std::string &Filter) {
  // Outside valgrind the callgrind requests do nothing, so no dump would ever appear to be read.
  if (RUNNING_ON_VALGRIND == 0) {
    BenchFailure("--instructions needs valgrind --tool=callgrind --callgrind-out-file=" + Prefix);
  }
  BENCH_RESULTS Results;
  Results.Instructions = true;
  const std::regex Pattern(Filter.empty() ? "." : Filter);
  // Callgrind numbers its dumps from 1 and appends the number to the output file name. This
  // counter has to advance once per dump, or Count would read another loop's file.
  UINTN Dumps = 0;
  auto Count = [&](const std::string &Name, const std::function<void(UINTN)> &Run, UINTN N) {
    Run(1);
    CALLGRIND_ZERO_STATS;
    Run(N);
    CALLGRIND_DUMP_STATS_AT(Name.c_str());
    return ReadCallgrindTotal(Prefix + "." + std::to_string(++Dumps));
  };
  // Empty-loop totals by iteration count, so each distinct count is measured only once.
  std::map<UINTN, UINTN> Baselines;
  auto Baseline = [&](UINTN N) {
    if (Baselines.count(N) == 0) {
      Baselines[N] = Count(
          "baseline",
          [](UINTN Iterations) {
            // The empty asm statement keeps the compiler from deleting a loop that has no other
            // effect.
            for (UINTN Index = 0; Index < Iterations; ++Index) asm volatile("");
          },
          N);
    }
    return Baselines[N];
  };
  for (const LOOP &Loop : Loops()) {
    if (!std::regex_search(Loop.Name, Pattern)) continue;
    const UINTN Empty = Baseline(Loop.Iterations);
    const UINTN Total = Count(Loop.Name, Loop.Run, Loop.Iterations);
    // The totals are unsigned, so a loop no dearer than the empty one is set to 0 instead of
    // wrapping. With Total 52000, Empty 12000 and 2000 iterations the figure is 40000 / 2000 = 20.
    const double Net = Total > Empty ? static_cast<double>(Total - Empty) : 0.0;
    Results.PerCall[Loop.Name] = Net / static_cast<double>(Loop.Iterations);
  }
  return Results;
}

void PrintPairs(const BENCH_RESULTS &Results) {
  std::vector<std::vector<std::string>> Rows;
  UINTN Met = 0, Compared = 0;
  for (const PAIR &Pair : Pairs()) {
    const double Ours = Results.Of(Pair.Key + "/kesto");
    const double Theirs = Results.Of(Pair.Key + "/" + Pair.Theirs);
    // A filter can leave one side unmeasured; such a pair gets no row and does not count as
    // compared.
    if (Ours < 0 || Theirs < 0) continue;
    // Theirs can be exactly 0 after the baseline is taken off; the row then shows "inf" and misses
    // the goal.
    const double Ratio = Theirs > 0 ? Ours / Theirs : INFINITY;
    ++Compared;
    // Judged on the unrounded ratio, so 1.004 prints as 1.00 and still reads "NO".
    if (Ratio <= 1.0) ++Met;
    const int Decimals = Results.Instructions ? 0 : 1;
    Rows.push_back({Pair.Key, Fixed(Ours, Decimals), Pair.Theirs, Fixed(Theirs, Decimals),
                    Fixed(Ratio, 2), Ratio <= 1.0 ? "yes" : "NO", Pair.Note});
  }
  if (Rows.empty()) return;
  const std::string Unit = Results.Unit();
  PrintTable(std::string("Ratios, ") + (Results.Instructions ? "instructions" : "median CPU time") +
                 " per call (kesto / C library; goal <= 1.00)",
             {"case", "kesto " + Unit, "C library", "C library " + Unit, "ratio", "met", "note"},
             Rows);
  std::printf("goal met on %llu of %llu rows\n\n", static_cast<unsigned long long>(Met),
              static_cast<unsigned long long>(Compared));
}

// malloc(0) may return null, which would look like exhaustion here, so an empty request takes one
// byte.
EFI_STATUS EFIAPI FastAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI FastFreePool(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

}  // namespace

// Measured figures are not negative, so -1 cannot be confused with a real 0.
double BENCH_RESULTS::Of(const std::string &Name) const {
  const auto Entry = PerCall.find(Name);
  return Entry == PerCall.end() ? -1.0 : Entry->second;
}

void AddLoop(const std::string &Name, std::function<void(UINTN)> Loop, UINTN CountIterations) {
  Loops().push_back({Name, std::move(Loop), CountIterations == 0 ? 1 : CountIterations});
}

void AddPair(const std::string &Key, const std::string &TheirsLabel, const std::string &Note) {
  Pairs().push_back({Key, TheirsLabel, Note});
}

// std::exit does not unwind the stack, so destructors of open scopes, such as one restoring
// SavedBootServices, do not run.
void BenchFailure(const std::string &What) {
  std::fprintf(stderr, "benchmark self-check failed: %s\n", What.c_str());
  std::fflush(stdout);
  std::exit(1);
}

int BenchMain(int argc, char **argv, const char *Title,
              const std::function<void(const BENCH_RESULTS &)> &Summary) {
  std::string Prefix, Filter;
  std::vector<char *> Arguments;
  for (int Index = 0; Index < argc; ++Index) {
    const std::string Argument = argv[Index];
    if (Argument.rfind("--instructions=", 0) == 0) {
      // 15 is the length of "--instructions=". The argument is withheld from Google Benchmark,
      // which would report it as unrecognised.
      Prefix = Argument.substr(15);
      continue;
    }
    // Kept for CountInstructions and also passed on, because in timed mode Google Benchmark
    // applies the filter itself.
    if (Argument.rfind("--benchmark_filter=", 0) == 0) Filter = Argument.substr(19);
    Arguments.push_back(argv[Index]);
  }
  // Keeps the argv convention of a closing null pointer, which Count leaves out.
  Arguments.push_back(nullptr);
  int Count = static_cast<int>(Arguments.size()) - 1;

  BENCH_RESULTS Results;
  if (!Prefix.empty()) {
    std::printf("== %s: instructions per call (callgrind)\n\n", Title);
    Results = CountInstructions(Prefix, Filter);
  } else {
    benchmark::Initialize(&Count, Arguments.data());
    // Initialize has removed the flags it knows, so anything left after the program name is an
    // error.
    if (benchmark::ReportUnrecognizedArguments(Count, Arguments.data())) return 2;
    std::printf("== %s: median CPU time per call\n\n", Title);
    std::fflush(stdout);
    CollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    Results = Reporter.Results();
    std::printf("\n");
  }
  PrintPairs(Results);
  if (Summary) Summary(Results);
  std::fflush(stdout);
  return 0;
}

// Previous is saved before the pointer is replaced. Only the two pool services are filled in; the
// rest of the table stays null, so code run inside the scope may call no other boot service.
FastPoolScope::FastPoolScope() : Previous(SavedBootServices) {
  Services.AllocatePool = &FastAllocatePool;
  Services.FreePool = &FastFreePool;
  SavedBootServices = &Services;
}

// Nested scopes must end in reverse order, as each puts back the pointer it found.
FastPoolScope::~FastPoolScope() { SavedBootServices = Previous; }

POOL_FIGURES CountPool(const std::function<void()> &Operation) {
  NativePoolScope Scope;
  const UINTN CopiedBefore = CopiedBytes();
  Operation();
  POOL_FIGURES Figures;
  Figures.Allocations = Scope.Pool().Allocations();
  Figures.BytesAllocated = Scope.Pool().BytesAllocated();
  Figures.BytesCopied = CopiedBytes() - CopiedBefore;
  Figures.Outstanding = Scope.Pool().Outstanding();
  // Any misuse the pool recorded ends the program, so figures from a faulty operation are never
  // returned.
  if (!Scope.Pool().Errors().empty()) BenchFailure("pool misuse: " + Scope.Pool().Errors()[0]);
  Scope.Pool().Reset();
  return Figures;
}

std::string Fixed(double Value, int Decimals) {
  if (std::isinf(Value)) return "inf";
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

std::string Grouped(double Value) {
  const std::string Digits = Fixed(std::fabs(Value), 0);
  std::string Result;
  for (UINTN Index = 0; Index < Digits.size(); ++Index) {
    // A comma goes where a multiple of three digits remains: in 1234567 before index 1 (six left)
    // and index 4 (three left). The sign is added afterwards so that it does not shift the count.
    if (Index != 0 && (Digits.size() - Index) % 3 == 0) Result += ',';
    Result += Digits[Index];
  }
  return Value < 0 ? "-" + Result : Result;
}

// Markdown, so a run's tables can stand in BENCHMARKS.md as they are.
void PrintTable(const std::string &Title, const std::vector<std::string> &Header,
                const std::vector<std::vector<std::string>> &Rows) {
  std::ostringstream Out;
  Out << "### " << Title << "\n\n|";
  for (const std::string &Cell : Header) Out << ' ' << Cell << " |";
  Out << "\n|";
  for (UINTN Index = 0; Index < Header.size(); ++Index) Out << (Index == 0 ? "---|" : "---:|");
  Out << '\n';
  for (const auto &Row : Rows) {
    Out << '|';
    for (const std::string &Cell : Row) Out << ' ' << Cell << " |";
    Out << '\n';
  }
  Out << '\n';
  std::fputs(Out.str().c_str(), stdout);
}
