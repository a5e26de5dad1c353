// The real executable on archives: a list piped from find, Ctrl-C in the
// middle of a run (and while stderr is blocked), and an output disk that
// fills up halfway.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "batch/batch.h"
#include "cli.h"
#include "cli_test_support.h"
#include "process_test_support.h"

extern char** environ;

namespace {

using vemu::app::testing::readFile;
using vemu::app::testing::TempDir;
using vemu::app::testing::writeFile;

namespace fs = std::filesystem;

using vemu::cli::testing::Clock;
using vemu::cli::testing::GroupRun;
using vemu::cli::testing::HeldFile;
using vemu::cli::testing::quoted;
using vemu::cli::testing::signalPending;
using vemu::cli::testing::threadFiles;
using vemu::cli::testing::waitUntil;

std::string shapeText(int quads, int seed) {
  std::string text = "obj suf s {\natr a\n";
  for (int q = 0; q < quads; ++q) {
    text += "prim uvpoly (";
    for (int v = 0; v < 4; ++v) {
      text += ' ' + std::to_string(q) + ' ' + std::to_string(v) + " 0 1 " +
              std::to_string((q * 7 + v * 61 + seed) % 256);
    }
    text += " )\n";
  }
  return text + "}\n";
}

std::string convertedBytes(const std::string& input, const std::string& output) {
  std::ostringstream out, err;
  EXPECT_EQ(vemu::cli::runCli({"convert", input, "-o", output}, out, err), 0) << err.str();
  return readFile(output);
}

// Whether a thread of `pid` is inside write(2) on descriptor `fd` and
// waits there (/proc/PID/task/TID/syscall names the call a blocked thread
// is in, with its arguments).
bool waitsWritingTo(pid_t pid, int fd) {
  for (const std::string& path : threadFiles(pid, "syscall")) {
    std::istringstream call(readFile(path));
    long number = -1;
    std::string first;
    if (call >> number >> first && number == SYS_write &&
        std::strtoul(first.c_str(), nullptr, 16) == static_cast<unsigned long>(fd)) {
      return true;
    }
  }
  return false;
}

// Whether a thread of `pid` waits in one of the system calls `numbers`.
bool waitsInCall(pid_t pid, std::initializer_list<long> numbers) {
  for (const std::string& path : threadFiles(pid, "syscall")) {
    std::istringstream call(readFile(path));
    long number = -1;
    if (call >> number && std::find(numbers.begin(), numbers.end(), number) != numbers.end()) {
      return true;
    }
  }
  return false;
}

// Whether `pid` has ended and waits to be reaped.
bool hasEnded(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && stat.compare(name, 3, ") Z") == 0;
}

TEST(VemuCliArchive, FindPrint0IntoFilesFromStandardInput) {
  TempDir dir;
  fs::create_directories(dir.path() / "in" / "a b");
  fs::create_directories(dir.path() / "out");
  const std::string first = (dir.path() / "in" / "a b" / "one\nline.suf").string();
  const std::string second = (dir.path() / "in" / "two.SUF").string();
  writeFile(first, shapeText(3, 1));
  writeFile(second, shapeText(4, 2));
  writeFile((dir.path() / "in" / "skip.txt").string(), "not listed");
  const std::string err = dir.file("err.txt");
  // Each listed file keeps its path under the output folder.
  const std::string command =
      "cd " + quoted(dir.file("")) + " && find in -type f -iname '*.suf' -print0 | " +
      quoted(VEMU_CLI_EXE) + " convert --files-from - -0 --out-dir out 2>" + quoted(err);
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(err);
  EXPECT_EQ(readFile(err), "vemu-cli: 2 converted, 0 failed\n");
  EXPECT_EQ(readFile(dir.file("out/in/a b/one\nline.suf")),
            convertedBytes(first, dir.file("expected.suf")));
  EXPECT_EQ(readFile(dir.file("out/in/two.SUF")), convertedBytes(second, dir.file("expected.suf")));
}

// Ctrl-C reaches the whole process group, workers included. The run starts
// no new file, the files under way finish, and only complete outputs remain.
// The test decides where the stop lands: it holds every file from the
// fourth in the order of work on, so the two workers, having converted the
// three largest, wait in the open of the fourth and the fifth; the signal
// comes then, and only once the run has taken it do those two go on.
TEST(VemuCliArchive, InterruptLeavesOnlyCompleteOutputs) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  constexpr int kFiles = 16;
  constexpr int kConvertedFirst = 3;  // the files before the held ones
  // Largest first is the order of work: f0, f1, ... f15.
  for (int i = 0; i < kFiles; ++i) {
    writeFile((in / ("f" + std::to_string(i) + ".suf")).string(), shapeText(400 - 10 * i, i));
  }
  std::vector<std::unique_ptr<HeldFile>> held;
  for (int i = kConvertedFirst; i < kFiles; ++i) {
    held.push_back(std::make_unique<HeldFile>((in / ("f" + std::to_string(i) + ".suf")).string()));
    // A file system without leases (or leases turned off) cannot hold a file.
    if (held.back()->error() == EINVAL) {
      GTEST_SKIP() << "no file leases here: " << std::strerror(EINVAL);
    }
    ASSERT_TRUE(held.back()->held())
        << "cannot hold " << held.back()->path() << ": " << std::strerror(held.back()->error());
  }

  GroupRun run({VEMU_CLI_EXE, "convert", in.string(), "--out-dir", out.string(), "--jobs", "2"},
               dir.file("err.txt"));
  const pid_t pid = run.pid();
  ASSERT_GT(pid, 0);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  ASSERT_TRUE(waitUntil([&] { return held[0]->awaited() && held[1]->awaited(); }, deadline))
      << "the workers never came to the held files";
  ASSERT_EQ(::kill(-pid, SIGINT), 0);
  ASSERT_TRUE(waitUntil([&] { return !signalPending(pid, SIGINT); }, deadline))
      << "vemu-cli never took SIGINT";
  held[0]->release();
  held[1]->release();

  // Let go of any other file a worker took before the stop reached it: it
  // is under way, and finishes.
  int status = 0;
  pid_t waited = 0;
  const bool ended = waitUntil(
      [&] {
        for (const auto& file : held) {
          if (file->awaited()) file->release();
        }
        waited = ::waitpid(pid, &status, WNOHANG);
        return waited != 0;
      },
      deadline);
  held.clear();
  ASSERT_TRUE(ended) << "vemu-cli did not stop after SIGINT";
  ASSERT_EQ(waited, pid);
  run.reaped();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), vemu::cli::kExitInterrupted);
  const std::string err = readFile(dir.file("err.txt"));
  EXPECT_NE(err.find(" not started (interrupted)\n"), std::string::npos) << err;

  std::size_t present = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.starts_with(".")) << "a temporary file was left";
    EXPECT_EQ(readFile(entry.path().string()),
              convertedBytes((in / name).string(), dir.file("expected.suf")));
    ++present;
  }
  // The files converted before the stop, and the two under way when it came.
  EXPECT_GE(present, static_cast<std::size_t>(kConvertedFirst + 2));
  EXPECT_LT(present, static_cast<std::size_t>(kFiles));
  EXPECT_NE(err.find("vemu-cli: " + std::to_string(present) + " converted, 0 failed, "),
            std::string::npos)
      << err;
}

// Ctrl-C while stderr is a full pipe (a pager not yet reading, say): the
// write under way when the signal comes goes on once the pipe drains, so
// neither the failures nor the summary are lost. The files from kHeldFrom
// on are held, so however many workers there are, none gets past them
// before the signal: some files are sure to be left unstarted.
TEST(VemuCliArchive, InterruptWhileStderrIsBlockedKeepsEveryLine) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  fs::create_directories(in);
  fs::create_directories(dir.path() / "out");
  // Enough failures before the held files, with long names, to fill the
  // pipe twice over; equal sizes, so the work goes in the order of the names.
  constexpr int kHeldFrom = 600;
  constexpr int kFiles = 800;
  std::vector<std::unique_ptr<HeldFile>> held;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = in / (std::string(150, 'x') + std::to_string(10000 + i) + ".suf");
    writeFile(file.string(), "");
    if (i < kHeldFrom) continue;
    held.push_back(std::make_unique<HeldFile>(file.string()));
    if (held.back()->error() == EINVAL) {
      GTEST_SKIP() << "no file leases here: " << std::strerror(EINVAL);
    }
    ASSERT_TRUE(held.back()->held())
        << "cannot hold " << held.back()->path() << ": " << std::strerror(held.back()->error());
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  const std::string inText = in.string(), outText = dir.file("out");
  std::vector<char*> argv{const_cast<char*>(VEMU_CLI_EXE),    const_cast<char*>("convert"),
                          const_cast<char*>(inText.c_str()),  const_cast<char*>("--out-dir"),
                          const_cast<char*>(outText.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, VEMU_CLI_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  ASSERT_EQ(spawned, 0);

  // The pipe is full once the tool waits in a write to it; it stays so, as
  // nothing reads it, until the signal has been taken.
  const int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  int queued = 0;
  const auto waitsOnFullPipe = [&] {
    return ::ioctl(pipeFds[0], FIONREAD, &queued) == 0 && queued > capacity / 2 &&
           waitsWritingTo(pid, 2);
  };
  ASSERT_TRUE(waitUntil(waitsOnFullPipe, deadline)) << "vemu-cli never waited on stderr";
  ASSERT_GT(queued, capacity / 2) << "stderr never filled up";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_TRUE(waitUntil([&] { return !signalPending(pid, SIGINT); }, deadline))
      << "vemu-cli never took SIGINT";
  // The write the signal came upon goes on waiting for the pipe.
  ASSERT_TRUE(waitUntil([&] { return waitsWritingTo(pid, 2); }, deadline))
      << "vemu-cli no longer waits on stderr";

  // Everything the run has to say before the held files is read, until it
  // waits for its workers (or, converting alone, in the open of a held
  // file), or has ended, having stopped before them: by then its handler
  // has run, even where the thread sanitizer put it off until the write
  // returned. Only then do the held files go, and the files under way with
  // them finish.
  std::string err;
  char buffer[65536];
  ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
  const auto saidAllBeforeTheHeld = [&] {
    for (ssize_t n = 0; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(n));
    }
    if (hasEnded(pid)) return true;
    return ::ioctl(pipeFds[0], FIONREAD, &queued) == 0 && queued == 0 && !waitsWritingTo(pid, 2) &&
           waitsInCall(pid, {SYS_poll, SYS_ppoll, SYS_openat});
  };
  ASSERT_TRUE(waitUntil(saidAllBeforeTheHeld, deadline)) << "vemu-cli never came to the held files";
  held.clear();
  ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, 0), 0);
  for (ssize_t n = 0; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), vemu::cli::kExitInterrupted);
  // Every file that started failed, each with its line, and the summary
  // counts them.
  std::size_t failures = 0;
  for (std::size_t at = err.find(": no object in file"); at != std::string::npos;
       at = err.find(": no object in file", at + 1)) {
    ++failures;
  }
  EXPECT_GT(failures, 100u);
  EXPECT_LT(failures, static_cast<std::size_t>(kFiles));
  const std::string summary = "vemu-cli: 0 converted, " + std::to_string(failures) + " failed, " +
                              std::to_string(kFiles - failures) + " not started (interrupted)\n";
  EXPECT_TRUE(err.ends_with(summary)) << err.substr(err.size() > 300 ? err.size() - 300 : 0);
}

// The output disk fills up halfway: the files that fit are converted and
// whole, each of the others is reported as the disk being full, every input
// is in the report once, and no temporary file is left. A small file system
// of its own needs root; elsewhere the test is skipped.
TEST(VemuCliArchive, FullOutputDiskFailsTheFilesThatDoNotFitAndKeepsTheRest) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in / "sub");
  fs::create_directories(out);
  constexpr int kFiles = 24;
  for (int i = 0; i < kFiles; ++i) {
    writeFile((in / (i % 2 == 0 ? "" : "sub") / ("f" + std::to_string(i) + ".suf")).string(),
              shapeText(400, i));
  }
  // Room for about a third of the outputs.
  const std::size_t room = 8 * convertedBytes((in / "f0.suf").string(), dir.file("one.suf")).size();
  const std::string options = "size=" + std::to_string(room);
  if (::mount("tmpfs", out.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{out};

  const std::string err = dir.file("err.txt");
  const std::string command = quoted(VEMU_CLI_EXE) + " convert " + quoted(in.string()) +
                              " --out-dir " + quoted(out.string()) + " --jobs 2 --report " +
                              quoted(dir.file("report.csv")) + " 2>" + quoted(err);
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(err);

  const std::string report = readFile(dir.file("report.csv"));
  std::size_t converted = 0;
  std::size_t full = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = (i % 2 == 0 ? "" : "sub/") + ("f" + std::to_string(i) + ".suf");
    SCOPED_TRACE(name);
    const std::string input = (in / name).string();
    const std::string output = (out / name).string();
    EXPECT_EQ(report.find(input + ","), report.rfind(input + ","));  // listed once
    if (report.find(input + "," + output + ",converted,") != std::string::npos) {
      ++converted;
      EXPECT_EQ(readFile(output), convertedBytes(input, dir.file("expected.suf")));
    } else {
      ++full;
      EXPECT_NE(report.find(input + "," + output + ",failed,"), std::string::npos) << report;
      EXPECT_FALSE(fs::exists(output));
    }
  }
  EXPECT_GE(converted, 1u);
  EXPECT_GE(full, 1u);
  const std::string messages = readFile(err);
  EXPECT_NE(messages.find("the disk is full"), std::string::npos) << messages;
  EXPECT_NE(messages.find("vemu-cli: " + std::to_string(converted) + " converted, " +
                          std::to_string(full) + " failed\n"),
            std::string::npos)
      << messages;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

}  // namespace
