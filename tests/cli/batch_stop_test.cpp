// What can hold a batch, and how it is ended: a pipe among the inputs never
// holds it, and a second Ctrl-C ends it at once whatever its workers wait
// on. Each run of the real program here has a deadline, so a fault fails
// the test instead of hanging it; where the run stands when a signal comes
// is the test's to decide, never a pause's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "batch/batch.h"
#include "cli_test_support.h"
#include "command_support.h"
#include "process_test_support.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;
using testing::Clock;
using testing::GroupRun;
using testing::HeldFile;
using testing::quoted;
using testing::signalPending;
using testing::waitUntil;

namespace fs = std::filesystem;

const char* const kShape = "obj suf s {\natr a\nprim uvpoly ( 0 0 0 0 0 1 0 0 1 2 )\n}\n";

std::string shapeOfQuads(int quads) {
  std::string text = "obj suf s {\natr a\n";
  for (int q = 0; q < quads; ++q) {
    text += "prim uvpoly ( 0 0 0 0 " + std::to_string(q % 97) + " 1 0 0 1 2 2 0 0 1 3 )\n";
  }
  return text + "}\n";
}

// Runs `command` through the shell, killed if it takes more than a minute;
// returns its exit status.
int runWithDeadline(const std::string& command) {
  const int status = std::system(("timeout -s KILL 60 " + command).c_str());
  EXPECT_TRUE(WIFEXITED(status));
  return WEXITSTATUS(status);
}

// A pipe named on the command line or listed beside other files is a file
// the run cannot convert, said as the folder walk says it; so is a link
// that leads nowhere. Neither holds the run, and the other files convert.
TEST(BatchInputs, PipeOrDanglingLinkAmongTheFilesFailsAloneAndHoldsNothing) {
  TempDir dir;
  fs::create_directories(dir.path() / "in");
  fs::create_directories(dir.path() / "out");
  writeFile(dir.file("in/a.suf"), kShape);
  ASSERT_EQ(::mkfifo(dir.file("in/pipe.suf").c_str(), 0666), 0);
  fs::create_symlink("missing.suf", dir.path() / "in" / "gone.suf");
  writeFile(dir.file("list"), "in/pipe.suf\nin/gone.suf\nin/a.suf\n");
  const std::string program = quoted(VEMU_CLI_EXE) + " convert ";
  struct Case {
    const char* name;
    std::string inputs;
  };
  const Case cases[] = {
      {"named", "in/pipe.suf in/gone.suf in/a.suf"},
      {"listed", "--files-from list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "out");
    fs::create_directories(dir.path() / "out");
    const std::string err = dir.file("err.txt");
    EXPECT_EQ(
        runWithDeadline("sh -c " + quoted("cd " + quoted(dir.file("")) + " && " + program +
                                          c.inputs + " --out-dir out --jobs 1 2>" + quoted(err))),
        kExitFailure);
    EXPECT_EQ(readFile(err),
              "vemu-cli: in/pipe.suf: not a regular file\n"
              "vemu-cli: in/gone.suf: the link leads to no file\n"
              "vemu-cli: 1 converted, 2 failed\n");
    EXPECT_TRUE(fs::exists(dir.path() / "out" / (c.inputs[0] == '-' ? "in/a.suf" : "a.suf")));
  }
}

// A pipe put where the plan saw a file is found when the file is opened,
// without waiting for a writer; so is a link that came to lead nowhere.
TEST(BatchInputs, HeldInputNeverWaitsOnAPipe) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.suf").c_str(), 0666), 0);
  fs::create_symlink("missing.suf", dir.path() / "gone.suf");
  writeFile(dir.file("a.suf"), kShape);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a wait in open() fails the test rather than hanging it
    const HeldInput pipe(dir.file("pipe.suf"), app::Language::kEnglish);
    const HeldInput gone(dir.file("gone.suf"), app::Language::kEnglish);
    const HeldInput file(dir.file("a.suf"), app::Language::kEnglish);
    const bool right = pipe.failure().message == "not a regular file" && pipe.readPath().empty() &&
                       gone.failure().message == "the link leads to no file" &&
                       file.failure().code == kExitOk && readFile(file.readPath()) == kShape;
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The processes of process group `group` other than its leader.
std::vector<pid_t> membersOf(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; the name may hold spaces and ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    const pid_t pid = std::stoi(name);
    if (pgrp == group && pid != group && state != 'Z') members.push_back(pid);
  }
  return members;
}

bool hasTemporaryFile(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".vemu-") != std::string::npos) return true;
  }
  return false;
}

// A second Ctrl-C (or a SIGTERM after it) ends the run at once, even when
// its workers wait for good (here: stopped): they are ended, their
// temporary files removed, the line is written once, and the exit status is
// 130. With one job the run converts in its own process, and a second stop
// signal ends that too, whichever of its threads takes it.
// The test decides where the stop lands: it holds every input, so each
// process that converts takes one file and waits in its open; let go, it
// converts that file, keeps the output waiting for its group's commit as a
// temporary file, and waits in the open of the next. Only then do the
// signals come.
// Under the thread sanitizer a signal is taken at once but handed to the
// program only when the thread it landed on leaves a call the sanitizer
// watches, which an open held by a lease is not; two alike waiting there
// are one. So there a second SIGINT cannot be told from the first while
// the run's own thread waits in an open.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsHeldInOpens = true;
#else
constexpr bool kSignalsHeldInOpens = false;
#endif

TEST(BatchStop, SecondInterruptEndsTheRunAtOnce) {
  struct Case {
    const char* jobs;
    int second;  // sent once the first SIGINT was taken, or with it
    bool waitForFirst;
  };
  // Two identical signals sent together would merge into one: a second sent
  // with the first is a SIGTERM.
  const Case cases[] = {
      {"2", SIGINT, true}, {"2", SIGTERM, false}, {"1", SIGINT, true}, {"1", SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("jobs ") + c.jobs + ", then " + strsignal(c.second));
    const std::size_t converting = std::string(c.jobs) == "1" ? 1 : 2;  // processes
    if (kSignalsHeldInOpens && converting == 1 && c.waitForFirst) continue;
    TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    // Largest first is the order of work: f0, f1, f2, f3.
    std::vector<std::unique_ptr<HeldFile>> held;
    for (int i = 0; i < 4; ++i) {
      const std::string name = (in / ("f" + std::to_string(i) + ".suf")).string();
      writeFile(name, shapeOfQuads(400 - 100 * i));
      held.push_back(std::make_unique<HeldFile>(name));
      // A file system without leases (or leases turned off) cannot hold a file.
      if (held.back()->error() == EINVAL) {
        GTEST_SKIP() << "no file leases here: " << std::strerror(EINVAL);
      }
      ASSERT_TRUE(held.back()->held())
          << "cannot hold " << name << ": " << std::strerror(held.back()->error());
    }
    const auto allAwaited = [&](std::size_t first, std::size_t count) {
      for (std::size_t i = first; i < first + count; ++i) {
        if (!held[i]->awaited()) return false;
      }
      return true;
    };

    // Whatever fails, nothing of the run outlives the case, and no lease is
    // let go while a worker might still go on.
    GroupRun run(
        {VEMU_CLI_EXE, "convert", in.string(), "--out-dir", out.string(), "--jobs", c.jobs},
        dir.file("err.txt"));
    const pid_t pid = run.pid();
    ASSERT_GT(pid, 0);

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    ASSERT_TRUE(waitUntil([&] { return allAwaited(0, converting); }, deadline))
        << "the run never came to its first files: " << readFile(dir.file("err.txt"));
    for (std::size_t i = 0; i < converting; ++i) held[i]->release();
    ASSERT_TRUE(waitUntil([&] { return allAwaited(converting, converting); }, deadline))
        << "the run never came to its next files: " << readFile(dir.file("err.txt"));

    // An output waits for its commit, and the workers are stopped: from now
    // on they wait for good, and so would the run after a single Ctrl-C.
    ASSERT_TRUE(hasTemporaryFile(out)) << readFile(dir.file("err.txt"));
    const std::vector<pid_t> workers = membersOf(pid);
    EXPECT_EQ(workers.size(), converting == 1 ? 0u : converting);
    for (const pid_t worker : workers) ::kill(worker, SIGSTOP);

    // Ctrl-C reaches the whole process group; the second signal comes once
    // the first was taken (two SIGINTs pending at once are one), or with it.
    ::kill(-pid, SIGINT);
    if (c.waitForFirst) {
      ASSERT_TRUE(waitUntil([&] { return !signalPending(pid, SIGINT); }, deadline))
          << "vemu-cli never took SIGINT";
    }
    ::kill(-pid, c.second);
    int status = 0;
    pid_t ended = 0;
    ASSERT_TRUE(
        waitUntil([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; }, deadline))
        << "the run did not end: " << readFile(dir.file("err.txt"));
    ASSERT_EQ(ended, pid);
    run.reaped();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
    EXPECT_EQ(readFile(dir.file("err.txt")),
              "vemu-cli: stopped at once (interrupted twice): the files under way were dropped, "
              "and no summary or report was written\n");
    // The workers end too, and take their temporary files with them; the
    // outputs that waited for a commit are dropped, not put in place.
    (void)waitUntil([&] { return membersOf(pid).empty() && !hasTemporaryFile(out); }, deadline);
    EXPECT_TRUE(membersOf(pid).empty());
    EXPECT_FALSE(hasTemporaryFile(out));
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace
}  // namespace vemu::cli
