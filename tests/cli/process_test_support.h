#pragma once

// What the tests of the real executable share to decide where a run stands:
// a run in a process group of its own, a file held so that the run waits in
// its open until the test lets go, and looks into the running process
// through /proc. None of it decides by a pause: a test waits for a state the
// process cannot leave by itself, with a deadline only against a hang.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app_test_support.h"

extern char** environ;

namespace vemu::cli::testing {

// A program run as the leader of a process group of its own, so that a
// signal sent to the group reaches it and every process it forks, as Ctrl-C
// at a terminal does; its standard error goes into a file. Whatever a test
// does, nothing of the run outlives the object: it kills the group and
// reaps the leader, unless the test said it reaped it.
class GroupRun {
 public:
  // Starts `args` (the program's path first); pid() is -1 when it could not.
  GroupRun(const std::vector<std::string>& args, const std::string& errorPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~GroupRun() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
  }
  GroupRun(const GroupRun&) = delete;
  GroupRun& operator=(const GroupRun&) = delete;

  // The leader's pid, which is also the group's id.
  pid_t pid() const { return pid_; }
  // Says that the test reaped the leader itself (waitpid).
  void reaped() { reaped_ = true; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Holds a file so that another's open of it waits until the holder lets
// go: a write lease, which an open for reading breaks. The opener then waits
// for the holder (for at most /proc/sys/fs/lease-break-time), and the holder
// sees that it does. An open that must not wait (O_NONBLOCK) fails instead,
// and counts as come too. The break is announced by SIGWINCH, which nobody
// here minds, rather than SIGIO, which would end the test. No open of the
// file by this process either, while it is held.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0 &&
        (::fcntl(fd_, F_SETSIG, SIGWINCH) != 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0)) {
      error_ = errno;
      release();
    } else if (fd_ < 0) {
      error_ = errno;
    }
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Why the file could not be held (EINVAL: no leases on this file system).
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  bool held() const { return fd_ >= 0; }
  // Whether an open of the file has come and waits for the holder.
  bool awaited() const { return fd_ >= 0 && ::fcntl(fd_, F_GETLEASE) != F_WRLCK; }
  void release() {
    if (fd_ < 0) return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_;
  int error_ = 0;
};

using Clock = std::chrono::steady_clock;

// Waits until `done` holds, looking again every few milliseconds, or until
// `deadline`; returns whether it holds. The pause only spaces the looks:
// what is waited for is a state the process under test cannot leave by
// itself (a worker held in open, a write blocked on a full pipe).
template <typename Condition>
bool waitUntil(Condition&& done, Clock::time_point deadline) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The path of /proc/PID/task/TID/`file` for each thread of `pid`.
inline std::vector<std::string> threadFiles(pid_t pid, const char* file) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    paths.push_back((task.path() / file).string());
  }
  return paths;
}

// Whether `signal` was sent to `pid` and none of its threads has taken it
// yet (the masks of /proc/PID/status: ShdPnd for the process, SigPnd for
// each thread).
inline bool signalPending(pid_t pid, int signal) {
  std::vector<std::string> paths = threadFiles(pid, "status");
  paths.push_back("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (signal - 1);
  for (const std::string& path : paths) {
    std::istringstream status(app::testing::readFile(path));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
        if ((std::strtoull(line.c_str() + 7, nullptr, 16) & bit) != 0) return true;
      }
    }
  }
  return false;
}

}  // namespace vemu::cli::testing
