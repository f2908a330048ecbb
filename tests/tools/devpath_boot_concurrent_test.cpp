// Two devpath boot write commands at once on one folder, again and again:
// every entry written is in BootOrder, and BootOrder names only entries that
// are there. And a command killed between its two changes leaves the journal
// line of the first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/boot/efivars_lock.h"
#include "support/tool_run.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using tool_run::ReadFile;

constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr int kRuns = 50;

std::string Unhex(const std::string &Digits) {
  std::string Bytes;
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Bytes += static_cast<char>(std::stoi(Digits.substr(Index, 2), nullptr, 16));
  }
  return Bytes;
}

// Starts devpath with Arguments, its output to Out (or /dev/null) and its
// errors to /dev/null.
pid_t Start(const std::vector<std::string> &Arguments, int Out = -1) {
  const std::string Program = std::string(KESTO_BINARY_DIR) + "/bin/devpath";
  std::vector<char *> Argv{const_cast<char *>(Program.c_str())};
  for (const std::string &Argument : Arguments)
    Argv.push_back(const_cast<char *>(Argument.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Out >= 0) {
    posix_spawn_file_actions_adddup2(&Actions, Out, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = -1;
  const int Failed = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  return Failed == 0 ? Pid : -1;
}

int Wait(pid_t Pid) {
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

class BootConcurrent : public ::testing::Test {
 protected:
  fs::path Scratch, Variables, Backups;

  void SetUp() override {
    // On tmpfs where there is one: each command flushes its journal, backups
    // and variables to disk, which costs far more than the test itself.
    const fs::path Base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    Scratch = Base / ("devpath_boot_concurrent_" + std::to_string(getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Scratch);
    Variables = Scratch / "efivars";
    Backups = Scratch / "backups";
  }
  void TearDown() override { fs::remove_all(Scratch); }

  void Fresh(bool WithOrder = true) {
    // Backups of one second share a name and its count, up to 99.
    fs::remove_all(Backups);
    fs::remove_all(Variables);
    fs::create_directories(Variables);
    Put("Boot0000",
        "07000000"
        "01000000"
        "0400"
        "53000000"
        "7FFF0400");
    Put("Boot0001",
        "07000000"
        "01000000"
        "0400"
        "4C000000"
        "7FFF0400");
    if (WithOrder)
      Put("BootOrder",
          "07000000"
          "00000100");
  }
  void Put(const std::string &Variable, const std::string &Digits) {
    std::ofstream(Variables / (Variable + kGlobal), std::ios::binary) << Unhex(Digits);
  }
  std::vector<std::string> Command(const std::string &Name, std::vector<std::string> Rest) {
    std::vector<std::string> Arguments{
        "boot", Name, "--efivars", Variables.string(), "--backup-dir", Backups.string()};
    Arguments.insert(Arguments.end(), Rest.begin(), Rest.end());
    return Arguments;
  }

  // The entries in the folder and the numbers of BootOrder.
  std::set<uint16_t> Entries() {
    std::set<uint16_t> Found;
    for (const auto &Entry : fs::directory_iterator(Variables)) {
      const std::string Name = Entry.path().filename().string();
      if (Name.size() == 8 + std::string(kGlobal).size() && Name.starts_with("Boot") &&
          Name.ends_with(kGlobal) && Name.substr(4, 4) != "Orde") {
        Found.insert(static_cast<uint16_t>(std::stoi(Name.substr(4, 4), nullptr, 16)));
      }
    }
    return Found;
  }
  std::vector<uint16_t> Order() {
    const std::string File = ReadFile(Variables / ("BootOrder" + std::string(kGlobal)));
    std::vector<uint16_t> Numbers;
    for (size_t Offset = 4; Offset + 2 <= File.size(); Offset += 2) {
      Numbers.push_back(static_cast<uint16_t>(static_cast<uint8_t>(File[Offset]) |
                                              static_cast<uint8_t>(File[Offset + 1]) << 8));
    }
    return Numbers;
  }
};

struct PAIR {
  const char *Name;
  std::vector<std::string> First[2];  // command name and its arguments
  std::vector<std::string> Second[2];
  std::set<uint16_t> Entries;  // what the folder holds after both
};

TEST_F(BootConcurrent, TwoWritersLoseNoEntryAndLeaveNoDanglingNumber) {
  const PAIR Pairs[] = {
      {"create+create",
       {{"create"}, {"--number", "0100", "--description", "A", "--path", "PciRoot(0x0)"}},
       {{"create"}, {"--number", "0200", "--description", "B", "--path", "PciRoot(0x1)"}},
       {0x0000, 0x0001, 0x0100, 0x0200}},
      {"create+delete",
       {{"create"}, {"--number", "0100", "--description", "A", "--path", "PciRoot(0x0)"}},
       {{"delete"}, {"0001"}},
       {0x0000, 0x0100}},
      {"order+create",
       {{"order"}, {"0001,0000"}},
       {{"create"}, {"--number", "0100", "--description", "A", "--path", "PciRoot(0x0)"}},
       {0x0000, 0x0001, 0x0100}},
  };
  for (const PAIR &Pair : Pairs) {
    for (int Run = 0; Run < kRuns; ++Run) {
      SCOPED_TRACE(std::string(Pair.Name) + ", run " + std::to_string(Run));
      Fresh();
      const pid_t First = Start(Command(Pair.First[0][0], Pair.First[1]));
      const pid_t Second = Start(Command(Pair.Second[0][0], Pair.Second[1]));
      ASSERT_GT(First, 0);
      ASSERT_GT(Second, 0);
      // order refuses to leave out an entry it was not told of (exit 1) when
      // the entry came first; otherwise both succeed.
      const int FirstStatus = Wait(First), SecondStatus = Wait(Second);
      ASSERT_TRUE(FirstStatus == 0 || (Pair.First[0][0] == "order" && FirstStatus == 1))
          << FirstStatus;
      ASSERT_EQ(SecondStatus, 0);
      const std::set<uint16_t> Found = Entries();
      ASSERT_EQ(Found, Pair.Entries);
      const std::vector<uint16_t> Numbers = Order();
      // Every entry in BootOrder once, and nothing else.
      ASSERT_EQ(std::set<uint16_t>(Numbers.begin(), Numbers.end()), Found);
      ASSERT_EQ(Numbers.size(), Found.size());
    }
  }
}

// create writes its entry, then BootOrder. Its output is a pipe that is
// already full, so it blocks printing "Wrote Boot0000..." between the two
// changes, and is killed there.
TEST_F(BootConcurrent, AKillBetweenTwoChangesLeavesTheJournalLineOfTheFirst) {
  Fresh(false);
  fs::remove(Variables / ("Boot0000" + std::string(kGlobal)));
  fs::remove(Variables / ("Boot0001" + std::string(kGlobal)));
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  ASSERT_EQ(fcntl(Pipe[1], F_SETFL, O_NONBLOCK), 0);
  const std::string Filler(4096, 'x');
  while (write(Pipe[1], Filler.data(), Filler.size()) > 0) {
  }
  ASSERT_EQ(fcntl(Pipe[1], F_SETFL, 0), 0);
  const pid_t Pid =
      Start(Command("create", {"--description", "A", "--path", "PciRoot(0x0)"}), Pipe[1]);
  ASSERT_GT(Pid, 0);
  const fs::path Journal = Backups / "changes.log";
  const std::string Entry = "Boot0000" + std::string(kGlobal);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(Variables / Entry) && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever the timing, the command cannot pass the write it is blocked in.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(Pid, SIGKILL);
  EXPECT_EQ(Wait(Pid), 128 + SIGKILL);
  close(Pipe[0]);
  close(Pipe[1]);

  const std::string Lines = ReadFile(Journal);
  EXPECT_NE(Lines.find("write " + Entry + " 07000000"), std::string::npos) << Lines;
  EXPECT_EQ(Lines.find("write BootOrder"), std::string::npos) << Lines;
  EXPECT_EQ(Lines.find(": done"), std::string::npos) << Lines;
  EXPECT_TRUE(fs::exists(Variables / Entry));
  EXPECT_FALSE(fs::exists(Variables / ("BootOrder" + std::string(kGlobal))));
}

// Standard output on a full disk: the changes are made, the command exits 1,
// and the journal holds the record the output lost.
TEST_F(BootConcurrent, AFailedOutputStillLeavesTheJournal) {
  Fresh();
  const int Full = open("/dev/full", O_WRONLY);
  if (Full < 0) GTEST_SKIP() << "no /dev/full here";
  const pid_t Pid =
      Start(Command("create", {"--number", "0100", "--description", "A", "--path", "PciRoot(0x0)"}),
            Full);
  close(Full);
  ASSERT_GT(Pid, 0);
  EXPECT_EQ(Wait(Pid), 1);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0100, 0x0000, 0x0001}));
  const std::string Lines = ReadFile(Backups / "changes.log");
  EXPECT_NE(Lines.find("backup of BootOrder" + std::string(kGlobal) + ": " + Backups.string()),
            std::string::npos)
      << Lines;
  EXPECT_NE(Lines.find("write Boot0100" + std::string(kGlobal)), std::string::npos) << Lines;
  EXPECT_NE(Lines.find(": done\n"), std::string::npos) << Lines;

  // A reader gone away: the same, not a death by SIGPIPE between changes.
  Fresh();
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  close(Pipe[0]);
  const pid_t Again =
      Start(Command("create", {"--number", "0200", "--description", "B", "--path", "PciRoot(0x1)"}),
            Pipe[1]);
  close(Pipe[1]);
  ASSERT_GT(Again, 0);
  EXPECT_EQ(Wait(Again), 1);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0200, 0x0000, 0x0001}));
}

// A held lock: the command waits --wait seconds, then refuses and names the
// holder; nothing is written.
TEST_F(BootConcurrent, AHeldLockIsWaitedForThenRefusedNamingItsHolder) {
  Fresh();
  const int Folder = open(Variables.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(Folder, 0);
  const RESULT<std::string> Path = EfivarsLockPath(Folder);
  close(Folder);
  ASSERT_TRUE(Path.HasValue()) << Path.Error().Message;
  const int Lock = open(Path->c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(Lock, 0);
  ASSERT_EQ(flock(Lock, LOCK_EX), 0);
  const std::string Pid = std::to_string(getpid()) + "\n";
  ASSERT_EQ(ftruncate(Lock, 0), 0);
  ASSERT_EQ(pwrite(Lock, Pid.data(), Pid.size(), 0), static_cast<ssize_t>(Pid.size()));
  const std::string Before = ReadFile(Variables / ("BootOrder" + std::string(kGlobal)));
  const fs::path Err = Scratch / "err";
  const std::string Command = std::string("'") + KESTO_BINARY_DIR + "/bin/devpath' boot order " +
                              "0001,0000 --wait 1 --efivars '" + Variables.string() +
                              "' --backup-dir '" + Backups.string() + "' > /dev/null 2> '" +
                              Err.string() + "'";
  const auto Started = std::chrono::steady_clock::now();
  const int Status = std::system(Command.c_str());
  const auto Waited = std::chrono::steady_clock::now() - Started;
  flock(Lock, LOCK_UN);
  close(Lock);
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  EXPECT_GE(Waited, std::chrono::milliseconds(900));
  const std::string Error = ReadFile(Err);
  EXPECT_NE(Error.find("(pid " + std::to_string(getpid()) + ") holds the lock " + *Path),
            std::string::npos)
      << Error;
  EXPECT_EQ(ReadFile(Variables / ("BootOrder" + std::string(kGlobal))), Before);
  // Released, the same command goes through.
  EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 0) << ReadFile(Err);
}

}  // namespace
