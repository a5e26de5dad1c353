/*
 * Sends encoded results through a real pipe and reads them back, using one thread for both ends.
 * encodeResult makes the bytes, receive moves what has arrived into the ResultStream, and take
 * then hands out one complete record at a time or says that there is none yet or that the bytes
 * are malformed. The second test feeds damaged records and expects that last answer.
 */
#include "batch/wire.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zark/descriptor_write.h"

namespace vemu::cli::detail {
namespace {

// Both ends of a pipe, closed on the way out.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (const int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeWriter() {
    ::close(fds[1]);
    // Keeps the destructor from closing the same descriptor number a second time.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

FileResult sample(int code, const std::string& message,
                  FileOutcome outcome = FileOutcome::kConverted) {
  FileResult result;
  result.code = code;
  result.outcome = outcome;
  result.subject = "out/a b.suf";
  result.message = message;
  result.reportValues = {1, 22, 333};
  // The explicit length of 22 keeps the embedded NUL and the text after it, so an encoding that
  // stopped at a NUL would lose " 1 attribute".
  result.summary = std::string("converted\0 1 attribute", 22);
  result.hint = "V 0..1 is in normalized units";
  result.seconds = 0.125;
  return result;
}

// Every field the report and the messages need comes through, even when a
// record arrives in pieces across reads.
TEST(Wire, ResultsComeThroughAPipeWholeAndByIndex) {
  // The indexes are out of order and the last one needs more than 32 bits. Its 100000-byte message
  // makes a record that cannot arrive in one of the writes below.
  const std::vector<std::pair<std::size_t, FileResult>> sent = {
      {7, sample(0, "")},
      {8, sample(0, "no attribute named 'x'; skipped", FileOutcome::kSkipped)},
      {9, sample(0, "no attribute named 'x'; written unchanged", FileOutcome::kCopied)},
      {0, sample(1, "line 3: 'x' is not a number")},
      {123456789012, sample(2, std::string(100000, 'm'))},
  };
  std::string bytes;
  for (const auto& [index, result] : sent) bytes += encodeResult(index, result);
  Pipe pipe;
  ResultStream stream;
  std::size_t index = 0;
  FileResult result;
  // Half of the first record: nothing to take yet.
  ASSERT_TRUE(writeAll(pipe.fds[1], bytes.data(), 20));
  ASSERT_TRUE(stream.receive(pipe.fds[0]));
  EXPECT_EQ(stream.take(index, result), ResultStream::Take::kNone);
  ASSERT_TRUE(writeAll(pipe.fds[1], bytes.data() + 20, 40000));
  std::vector<std::pair<std::size_t, FileResult>> received;
  std::size_t written = 40020;
  while (received.size() < sent.size()) {
    ASSERT_TRUE(stream.receive(pipe.fds[0]));
    // One receive can complete several records, so take is repeated until it has nothing whole
    // left.
    for (;;) {
      const ResultStream::Take took = stream.take(index, result);
      ASSERT_NE(took, ResultStream::Take::kMalformed);
      if (took == ResultStream::Take::kNone) break;
      received.emplace_back(index, result);
    }
    if (written < bytes.size()) {
      // Writing in chunks between receives matters because nobody else drains the pipe: one write
      // of everything left could block for good once the pipe is full.
      const std::size_t chunk = std::min<std::size_t>(30000, bytes.size() - written);
      ASSERT_TRUE(writeAll(pipe.fds[1], bytes.data() + written, chunk));
      written += chunk;
    }
  }
  pipe.closeWriter();
  // The end is seen only because the writer was closed first; with it open, a read of the empty
  // pipe would wait.
  EXPECT_FALSE(stream.receive(pipe.fds[0]));  // the pipe's end
  ASSERT_EQ(received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const FileResult& a = sent[i].second;
    const FileResult& b = received[i].second;
    EXPECT_EQ(received[i].first, sent[i].first);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.outcome, a.outcome);
    EXPECT_EQ(b.subject, a.subject);
    EXPECT_EQ(b.message, a.message);
    EXPECT_EQ(b.summary, a.summary);
    EXPECT_EQ(b.hint, a.hint);
    EXPECT_EQ(b.reportValues, a.reportValues);
    EXPECT_EQ(b.seconds, a.seconds);
    EXPECT_FALSE(b.pending);
  }
}

// Bytes no worker writes end the stream instead of being read as results.
TEST(Wire, MalformedRecordsAreRefused) {
  std::string good = encodeResult(1, sample(0, "ok"));
  // Just a length prefix claiming 2^40 bytes, with no body: it has to be refused at once, not
  // treated as a record still arriving.
  std::string huge(sizeof(std::uint64_t), '\0');
  const std::uint64_t length = std::uint64_t{1} << 40;
  std::memcpy(huge.data(), &length, sizeof length);
  // A text that claims more bytes than its record holds.
  std::string cut = good;
  // The prefix counts the bytes after itself, so it is lowered by one to match the byte dropped
  // below. The record then looks complete, and only the check of the text's own length against the
  // record can refuse it. With the old prefix it would merely seem unfinished.
  const std::uint64_t shorter = good.size() - sizeof(std::uint64_t) - 1;
  std::memcpy(cut.data(), &shorter, sizeof shorter);
  cut.pop_back();
  for (const auto& [name, bytes] :
       {std::pair{"length beyond any record", huge}, std::pair{"text beyond its record", cut}}) {
    SCOPED_TRACE(name);
    Pipe pipe;
    ASSERT_TRUE(writeAll(pipe.fds[1], bytes.data(), bytes.size()));
    ResultStream stream;
    ASSERT_TRUE(stream.receive(pipe.fds[0]));
    std::size_t index = 0;
    FileResult result;
    EXPECT_EQ(stream.take(index, result), ResultStream::Take::kMalformed);
  }
}

}  // namespace
}  // namespace vemu::cli::detail
