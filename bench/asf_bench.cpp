// The ASF publisher on the default platform: the firmware calls and pool
// allocations of the entry point and of one ready-to-boot, exact, from the
// host firmware's call counts (a run without a signal subtracted from a run
// with one). The timed figure is informational: it includes the host
// firmware's own set-up.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "host/firmware/asf_platform.h"

namespace {

// Each run starts from its own default platform, so two runs differ only in the number of signals.
// With 0 signals the figures cover the entry point alone.
ASF_RUN_RESULT Run(UINTN Signals) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.Signals = Signals;
  return RunNativeAsfDriver(Platform);
}

void Summary(const BENCH_RESULTS &Results) {
  const ASF_RUN_RESULT Entry = Run(0);
  const ASF_RUN_RESULT Both = Run(1);
  // The subtraction below makes sense only if the run without a signal installed nothing and the
  // signalled run installed its table.
  if (!Both.Installed() || Entry.Installed() || !Both.Errors.empty()) {
    BenchFailure("the driver did not install exactly one table at ready-to-boot");
  }
  struct ROW {
    const char *Name;
    // A pointer to member lets one row read the same counter from both results.
    UINTN FIRMWARE_CALLS::*Count;
  };
  const ROW Rows[] = {
      {"AllocatePool", &FIRMWARE_CALLS::AllocatePool},
      {"FreePool", &FIRMWARE_CALLS::FreePool},
      {"CreateEventEx", &FIRMWARE_CALLS::CreateEventEx},
      {"CloseEvent", &FIRMWARE_CALLS::CloseEvent},
      {"LocateProtocol", &FIRMWARE_CALLS::LocateProtocol},
      {"GetVariable", &FIRMWARE_CALLS::GetVariable},
      {"InstallAcpiTable", &FIRMWARE_CALLS::InstallAcpiTable},
      {"UninstallAcpiTable", &FIRMWARE_CALLS::UninstallAcpiTable},
      {"PCD SetSku", &FIRMWARE_CALLS::PcdSetSku},
      {"PCD Get8", &FIRMWARE_CALLS::PcdGet8},
      {"PCD Get16", &FIRMWARE_CALLS::PcdGet16},
      {"PCD Get32", &FIRMWARE_CALLS::PcdGet32},
      {"PCD Get64", &FIRMWARE_CALLS::PcdGet64},
      {"PCD GetPtr", &FIRMWARE_CALLS::PcdGetPtr},
  };
  std::vector<std::vector<std::string>> Table;
  for (const ROW &Row : Rows) {
    const UINTN AtEntry = Entry.Calls.*Row.Count;
    // The signalled run repeats the entry point's calls, so the difference belongs to the handler.
    // The driver creates its event only at entry, for example, while its two Get32 reads happen
    // only in the handler. AsfPcdProtocolCache has to be NULL when a run starts, or that run's
    // LocateProtocol count falls by one.
    const UINTN Total = Both.Calls.*Row.Count;
    Table.push_back({Row.Name, std::to_string(AtEntry), std::to_string(Total - AtEntry)});
  }
  Table.push_back({"all firmware calls", std::to_string(Entry.Calls.Total()),
                   std::to_string(Both.Calls.Total() - Entry.Calls.Total())});
  Table.push_back({"pool allocations", std::to_string(Entry.Pool.Allocations),
                   std::to_string(Both.Pool.Allocations - Entry.Pool.Allocations)});
  Table.push_back({"pool frees", std::to_string(Entry.Pool.Frees),
                   std::to_string(Both.Pool.Frees - Entry.Pool.Frees)});
  // This is a level at the end of a run, not a count of events, so the second figure is not
  // reduced by the first.
  Table.push_back({"buffers left allocated", std::to_string(Entry.Pool.OutstandingBuffers),
                   std::to_string(Both.Pool.OutstandingBuffers)});
  Table.push_back({"table installed (bytes)", "-", std::to_string(Both.Tables[0].Bytes.size())});
  PrintTable("ASF publisher, exact firmware calls (default platform)",
             {"service", "entry point", "one ready-to-boot"}, Table);
  // The time is in nanoseconds, hence the division by 1000 for microseconds. A negative value is
  // taken as no measurement and prints nothing.
  const double Time = Results.Of("asf/entry-and-ready-to-boot");
  if (Time >= 0) {
    std::printf(
        "Entry and one ready-to-boot on the host firmware stand-in, its own set-up "
        "included: %s us (median CPU time).\n\n",
        Fixed(Time / 1000.0, 2).c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("asf/entry-and-ready-to-boot", [](benchmark::State &State) {
    // Every iteration repeats the whole run, platform construction included.
    for (auto _ : State) {
      ASF_RUN_RESULT Result = Run(1);
      benchmark::DoNotOptimize(Result);
    }
  });
  return BenchMain(argc, argv, "ASF publisher", Summary);
}
