/*
 * Checks the exact text a batch run gives its user: the CSV and JSON Lines reports, the lines a
 * RunReport writes to its error stream, and elapsed times. The fixture pairs items with results by
 * position, and both report tests render that same data. The RunReport test instead hands in
 * results one at a time, out of plan order, and concludes the run before comparing.
 */
#include "batch/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/progress.h"

namespace vemu::cli::detail {
namespace {

// A converted file, a failed one and one an interrupt left, in the order of
// the plan whatever order their results came in.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    items = {{"in/a.suf", "out/a.suf", "", 10},
             {"in/b,\"c\".suf", "out/b,\"c\".suf", "", 10},
             {"in/d.suf", "out/d.suf", "", 10}};
    FileResult converted;
    converted.reportValues = {2, 30, 120};
    // Comes out as 1.235 in both formats, so truncating instead of rounding would show.
    converted.seconds = 1.23456;
    converted.summary = "converted 1 attribute";
    // Slot 2 stays empty, as for an item that never got a result; the reports still give it a
    // record, failed with zeros in the value columns.
    results.resize(3);
    results[1] = failedResult(kExitFailure, "in/b,\"c\".suf", "line 3: 'x' is not a number", 0.01);
    results[0] = converted;
  }
  // The columns vemu-cli's batch gives its report.
  const std::vector<std::string> columns{"objects", "primitives", "vertices"};
  std::vector<BatchItem> items;
  FinalResults results;
};

TEST_F(ReportTest, CsvHasAHeaderAndOneRecordPerItem) {
  std::ostringstream out;
  // Records end in CRLF. The comma and quotes in the second path force quoting, with each inner
  // quote doubled, while the apostrophes in its message do not. The converted file's summary stays
  // out of the message column.
  writeReport(out, ReportFormat::kCsv, columns, items, results);
  EXPECT_EQ(out.str(),
            "input,output,result,message,objects,primitives,vertices,seconds\r\n"
            "in/a.suf,out/a.suf,converted,,2,30,120,1.235\r\n"
            "\"in/b,\"\"c\"\".suf\",\"out/b,\"\"c\"\".suf\",failed,line 3: 'x' is not a number,"
            "0,0,0,0.010\r\n"
            "in/d.suf,out/d.suf,failed,not converted: interrupted,0,0,0,0.000\r\n");
}

TEST_F(ReportTest, JsonLinesHaveOneObjectPerItem) {
  std::ostringstream out;
  writeReport(out, ReportFormat::kJsonLines, columns, items, results);
  EXPECT_EQ(out.str(),
            "{\"input\":\"in/a.suf\",\"output\":\"out/a.suf\",\"result\":\"converted\","
            "\"message\":\"\",\"objects\":2,\"primitives\":30,\"vertices\":120,\"seconds\":1.235}\n"
            "{\"input\":\"in/b,\\\"c\\\".suf\",\"output\":\"out/b,\\\"c\\\".suf\","
            "\"result\":\"failed\",\"message\":\"line 3: 'x' is not a number\",\"objects\":0,"
            "\"primitives\":0,\"vertices\":0,\"seconds\":0.010}\n"
            "{\"input\":\"in/d.suf\",\"output\":\"out/d.suf\",\"result\":\"failed\","
            "\"message\":\"not converted: interrupted\",\"objects\":0,\"primitives\":0,"
            "\"vertices\":0,\"seconds\":0.000}\n");
}

// A failure names its subject, or the input when it has none; a converted
// file speaks only when it has a summary.
TEST_F(ReportTest, EachResultSaysItsLineAsItComes) {
  BatchSettings settings;
  std::ostringstream err, report;
  settings.reportFormat = ReportFormat::kCsv;
  settings.report = &report;
  settings.reportColumns = {"objects", "primitives", "vertices"};
  RunReport run(items, settings, err);
  // The line break becomes a backslash and an n on the error stream, keeping one line per result,
  // but stays raw inside the quoted CSV field.
  run.finish(2, failedResult(kExitFailure, "", "gone\nwith a break"));
  FileResult quiet;
  run.finish(1, quiet);
  EXPECT_FALSE(run.isFinished(0));
  run.finish(0, *results[0]);
  EXPECT_TRUE(run.isFinished(0));
  EXPECT_EQ(run.failed(), 1u);
  run.conclude(false, 0);
  EXPECT_EQ(err.str(),
            "vemu-cli: in/d.suf: gone\\nwith a break\n"
            "vemu-cli: in/a.suf: converted 1 attribute\n"
            "vemu-cli: 2 converted, 1 failed\n");
  EXPECT_NE(report.str().find("\r\nin/d.suf,out/d.suf,failed,\"gone\nwith a break\","),
            std::string::npos)
      << report.str();
}

// Seconds are rounded before they are split, so 59.5 carries over to 1:00. Hours do not wrap into
// days: 90061 is 25 * 3600 + 60 + 1, giving 25:01:01.
TEST(ProgressClock, MinutesAndSecondsThenHours) {
  // clang-format off
  const struct { double seconds; const char* text; } cases[] = {
    // seconds    text
    {0,           "0:00"},
    {59.4,        "0:59"},
    {59.5,        "1:00"},
    {754,         "12:34"},
    {3599.4,      "59:59"},
    {3600,        "1:00:00"},
    {90061,       "25:01:01"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(clockText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vemu::cli::detail
