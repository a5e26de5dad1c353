#include "batch/commit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vemu::cli::detail {
namespace {

FileResult pending(const std::string& output) {
  FileResult result;
  result.pending = true;
  result.subject = output;
  result.reportValues = {1, 2, 3};
  result.seconds = 0.5;
  return result;
}

GroupItems group(const std::vector<std::size_t>& indices) {
  GroupItems items;
  for (const std::size_t index : indices) {
    items.emplace_back(index, pending("out" + std::to_string(index)));
  }
  return items;
}

// The job's results are matched to the files by index, whatever their order
// and whatever the job adds: a file the job does not name is not taken as
// in place.
TEST(GroupCommit, ResultsGoToTheirFilesByIndex) {
  GroupItems items = group({4, 9, 2, 7});
  items.emplace_back(5, failedResult(kExitFailure, "in5", "line 1: bad"));  // failed before
  runCommitJob(items, [] {
    return std::vector<CommittedFile>{
        {2, false, "disk full"}, {42, true, ""}, {9, true, ""}, {4, true, ""}};
  });
  ASSERT_EQ(items.size(), 5u);
  for (const auto& [index, result] : items) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(result.succeeded(), index == 4 || index == 9);
  }
  const FileResult& full = items[2].second;
  EXPECT_EQ(full.subject, "out2");
  EXPECT_EQ(full.message, "disk full");
  EXPECT_TRUE(full.reportValues.empty());  // a failure reports no counts
  EXPECT_EQ(full.seconds, 0.5);
  EXPECT_EQ(items[3].second.message, "cannot put the file in place");  // 7: not named
  EXPECT_EQ(items[4].second.message, "line 1: bad");
  EXPECT_EQ(items[0].second.reportValues.at(2), 3u);
}

TEST(GroupCommit, AJobThatThrowsFailsEveryPendingFile) {
  GroupItems items = group({0, 1});
  runCommitJob(items,
               []() -> std::vector<CommittedFile> { throw std::runtime_error("out of memory"); });
  for (const auto& [index, result] : items) {
    EXPECT_FALSE(result.succeeded()) << index;
    EXPECT_EQ(result.message, "out of memory");
  }
}

// A group commits in line without a committer and hands its final results
// back; on the committer's thread, the groups come back in the order given.
TEST(GroupCommit, PendingGroupCommitsHereOrOnTheCommitter) {
  std::vector<std::vector<std::size_t>> jobs;
  std::vector<std::size_t> gathered;
  const CommitFunction commit = [&]() -> CommitJob {
    return [files = std::exchange(gathered, {})] {
      std::vector<CommittedFile> committed;
      for (const std::size_t index : files) committed.push_back({index, index != 3, "no room"});
      return committed;
    };
  };
  const auto add = [&gathered](PendingGroup& group, std::size_t index) {
    gathered.push_back(index);
    group.add(index, pending("out" + std::to_string(index)));
  };

  PendingGroup here(commit);
  EXPECT_TRUE(here.empty());
  add(here, 3);
  add(here, 1);
  EXPECT_FALSE(here.empty());
  const GroupItems done = here.commit();
  EXPECT_TRUE(here.empty());
  ASSERT_EQ(done.size(), 2u);
  EXPECT_FALSE(done[0].second.succeeded());
  EXPECT_TRUE(done[1].second.succeeded());

  Committer committer;
  PendingGroup onTheSide(commit, &committer);
  for (const std::size_t index : {5u, 6u, 3u, 8u}) {
    add(onTheSide, index);
    if (index % 2 == 0) {
      EXPECT_TRUE(onTheSide.commit().empty());
    }
  }
  const GroupItems all = committer.finishAll();
  std::vector<std::size_t> order;
  for (const auto& [index, result] : all) {
    order.push_back(index);
    EXPECT_EQ(result.succeeded(), index != 3);
    EXPECT_FALSE(result.pending);
  }
  EXPECT_EQ(order, (std::vector<std::size_t>{5, 6, 3, 8}));
}

}  // namespace
}  // namespace vemu::cli::detail
