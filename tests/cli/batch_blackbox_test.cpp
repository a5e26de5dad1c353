// The real executable on archives: a list piped from find, Ctrl-C in the
// middle of a run (and while stderr is blocked), and an output disk that
// fills up halfway.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "batch/batch.h"
#include "cli.h"
#include "cli_test_support.h"

extern char** environ;

namespace {

using vemu::app::testing::readFile;
using vemu::app::testing::TempDir;
using vemu::app::testing::writeFile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using vemu::cli::testing::quoted;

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
TEST(VemuCliArchive, InterruptLeavesOnlyCompleteOutputs) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) {
    writeFile((in / ("f" + std::to_string(i) + ".suf")).string(), shapeText(20000, i));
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
  std::vector<char*> argv{const_cast<char*>(VEMU_CLI_EXE),
                          const_cast<char*>("convert"),
                          const_cast<char*>(inText.c_str()),
                          const_cast<char*>("--out-dir"),
                          const_cast<char*>(outText.c_str()),
                          const_cast<char*>("--jobs"),
                          const_cast<char*>("2"),
                          nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, VEMU_CLI_EXE, &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  const auto completeOutputs = [&out] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(".")) names.push_back(name);
    }
    return names;
  };
  // A finished file appears by its rename, so its name means it is whole.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  while (completeOutputs().empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(completeOutputs().empty()) << "no file was converted in time";
  ASSERT_EQ(::kill(-pid, SIGINT), 0);

  int status = 0;
  pid_t waited = 0;
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waited == 0) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "vemu-cli did not stop after SIGINT";
  }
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
  EXPECT_LT(present, static_cast<std::size_t>(kFiles));
  EXPECT_NE(err.find("vemu-cli: " + std::to_string(present) + " converted, 0 failed, "),
            std::string::npos)
      << err;
}

// Ctrl-C while stderr is a full pipe (a pager not yet reading, say): the
// write under way when the signal comes goes on once the pipe drains, so
// neither the failures nor the summary are lost.
TEST(VemuCliArchive, InterruptWhileStderrIsBlockedKeepsEveryLine) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  fs::create_directories(in);
  fs::create_directories(dir.path() / "out");
  // Enough failures, with long names, to fill the pipe many times over.
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) {
    writeFile((in / (std::string(150, 'x') + std::to_string(10000 + i) + ".suf")).string(), "");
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

  // Wait until the pipe is full and nothing more comes: the tool is then
  // blocked writing to it.
  const int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  int queued = 0;
  for (int last = -1, still = 0; still < 20 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::ioctl(pipeFds[0], FIONREAD, &queued), 0);
    still = queued == last && queued > capacity / 2 ? still + 1 : 0;
    last = queued;
  }
  ASSERT_GT(queued, capacity / 2) << "stderr never filled up";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  std::string err;
  char buffer[65536];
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
