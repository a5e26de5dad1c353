// What can hold a batch, and how it is ended: a pipe among the inputs never
// holds it, and a second Ctrl-C ends it at once whatever its workers wait
// on. Each run of the real program here has a deadline, so a fault fails
// the test instead of hanging it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "batch/batch.h"
#include "cli_test_support.h"
#include "command_support.h"

extern char** environ;

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;
using testing::quoted;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kShape = "obj suf s {\natr a\nprim uvpoly ( 0 0 0 0 0 1 0 0 1 2 )\n}\n";

std::string bigShape(int quads) {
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

// Whether `signal` waits for process `pid` (sent, its handler not begun).
bool signalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
      if ((std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) != 0) return true;
    }
  }
  return false;
}

// A second Ctrl-C (or a SIGTERM after it) ends the run at once, even when
// its workers wait for good (here: stopped): they are ended, their
// temporary files removed, the line is written once, and the exit status is
// 130. With one job the run converts in its own process, on two threads, and
// a second stop signal ends that too, whichever thread takes it.
TEST(BatchStop, SecondInterruptEndsTheRunAtOnce) {
  struct Case {
    const char* jobs;
    int second;  // sent once the first SIGINT was taken, or with it
    bool waitForFirst;
  };
  // One job, two identical signals sent together would merge into one, and
  // waiting between them would let the file under way finish: the second
  // there is a SIGTERM, sent at once.
  const Case cases[] = {{"2", SIGINT, true}, {"2", SIGTERM, false}, {"1", SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("jobs ") + c.jobs + ", then " + strsignal(c.second));
    TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    for (const char* name : {"f0.suf", "f1.suf"}) {
      writeFile((in / name).string(), bigShape(300000));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string inText = in.string(), outText = out.string();
    std::vector<char*> argv{const_cast<char*>(VEMU_CLI_EXE),    const_cast<char*>("convert"),
                            const_cast<char*>(inText.c_str()),  const_cast<char*>("--out-dir"),
                            const_cast<char*>(outText.c_str()), const_cast<char*>("--jobs"),
                            const_cast<char*>(c.jobs),          nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, VEMU_CLI_EXE, &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // Once an output is being written, the workers are stopped: from now on
    // they wait for good, and so would the run after a single Ctrl-C.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!hasTemporaryFile(out) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(hasTemporaryFile(out)) << readFile(dir.file("err.txt"));
    const std::vector<pid_t> workers = membersOf(pid);
    EXPECT_EQ(workers.size(), std::string(c.jobs) == "1" ? 0u : 2u);
    for (const pid_t worker : workers) ::kill(worker, SIGSTOP);

    // Ctrl-C reaches the whole process group; the second signal comes once
    // the first was taken (two SIGINTs pending at once are one), or with it.
    ::kill(-pid, SIGINT);
    while (c.waitForFirst && signalPending(pid, SIGINT) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(-pid, c.second);
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ended = ::waitpid(pid, &status, WNOHANG);
    }
    if (ended == 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the run did not end: " << readFile(dir.file("err.txt"));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
    EXPECT_EQ(readFile(dir.file("err.txt")),
              "vemu-cli: stopped at once (interrupted twice): the files under way were dropped, "
              "and no summary or report was written\n");
    // The workers end too, and take their temporary files with them.
    while ((!membersOf(pid).empty() || hasTemporaryFile(out)) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(membersOf(pid).empty());
    EXPECT_FALSE(hasTemporaryFile(out));
    ::kill(-pid, SIGKILL);
  }
}

}  // namespace
}  // namespace vemu::cli
