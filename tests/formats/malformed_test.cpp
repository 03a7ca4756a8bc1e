// The malformed fixtures of tests/fixtures/malformed (tools/fixtures/malformed.py
// writes them and their table, expected.tsv): each one through its reader,
// with the outcome, the picture where it is known, and the memory the read
// takes; then each one through the converter, which must name what went
// wrong and end with status 1, or convert the picture.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/allocation_meter.h"
#include "../support/fixtures.h"
#include "../support/malformed_fixtures.h"
#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"

namespace veldra::formats {
namespace {

namespace fs = std::filesystem;

using Fixture = test::MalformedFixture;

std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t most = 32) {
  std::string s;
  char two[3];
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  if (bytes.size() > most) s += "... (" + std::to_string(bytes.size()) + " bytes)";
  return s;
}

class MalformedTest : public testing::TestWithParam<Fixture> {};

// Through the reader, as the converter drives it: a header it refuses
// delivers nothing; a body that ends early keeps what it placed; nothing
// ever holds more than the picture it declared, nor more lines than the
// file's bytes could make, nor (where the sanitizer counts) more memory
// than the picture it actually delivered needs.
TEST_P(MalformedTest, ReaderEndsCleanly) {
  const Fixture& f = GetParam();
  const FormatRow* row = find_format(f.row);
  ASSERT_NE(row, nullptr) << f.row;
  ASSERT_NE(row->make_reader, nullptr) << f.row;
  const std::vector<std::uint8_t> bytes = test::read_fixture("malformed/" + f.path);

  auto reader = row->make_reader();
  MemorySource source(bytes);
  FixedAnswers answers(true);
  DecodedPicture d;
  std::int64_t peak = 0;
  {
    test::AllocationMeter meter;
    d = decode_to_bitmap(*reader, row->header_length, source, answers);
    peak = meter.peak();
  }

  const char* status = d.result.refused_header() ? "refused" : d.result.is_complete() ? "complete" : "ended";
  if (f.expect == "empty") {
    EXPECT_STREQ(status, "complete") << d.result.detail;
    EXPECT_TRUE(d.bitmap.bytes.empty()) << "a picture without lines or width holds nothing";
  } else {
    EXPECT_EQ(status, f.expect) << d.result.detail;
  }
  if (f.expect == "refused" || f.expect == "ended") {
    EXPECT_FALSE(d.result.detail.empty()) << "every fault is named";
  }

  EXPECT_LE(d.bitmap.bytes.size(), d.info.size.total_bytes());
  EXPECT_LE(d.bitmap.height, 64 * bytes.size() + 1) << "more lines than the file's bytes could make";
  if (const auto picture = test::malformed_picture(f)) {
    EXPECT_EQ(hex(d.bitmap.bytes), hex(*picture));
  }
  if (test::AllocationMeter::available()) {
    // The sink's own bytes (with its doubling), a row or two and the
    // readers' fixed buffers; never anything of the declared size.
    const std::int64_t allowed = 2 * static_cast<std::int64_t>(d.bitmap.bytes.size()) + (1 << 20);
    EXPECT_LE(peak, allowed) << "declared " << d.info.size.width_bytes << " bytes x " << d.info.size.height
                             << " lines; delivered " << d.bitmap.bytes.size() << " bytes";
  }
}

struct ConverterRun {
  int status = -1;  // exit status; 128 + signal when it was killed
  std::string errors;
};

ConverterRun convert(const std::vector<std::string>& args, const fs::path& folder) {
  const fs::path err = folder / "stderr.txt";
  std::vector<std::string> argv_text = {VELDRA_CONVERT_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(err.c_str(), "w", stderr)) _exit(126);
    alarm(60);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ConverterRun run;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  std::ifstream in(err);
  std::ostringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

// Through the converter: status 1 and a message that names the file and
// the fault, or a picture written with status 0 when the file is whole.
TEST_P(MalformedTest, ConverterNamesTheFault) {
  const Fixture& f = GetParam();
  const fs::path input = test::fixture_path("malformed/" + f.path);
  char pattern[] = "/tmp/veldra-malformed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const fs::path output = folder / "out.png";

  const ConverterRun run = convert({"-q", "--from", f.row, input.string(), "-o", output.string()}, folder);
  // A sanitizer report also ends with status 1: it must not be there.
  EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
  if (f.expect == "complete") {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(fs::exists(output));
  } else {
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("veldra-convert: " + input.string() + ": "), std::string::npos) << run.errors;
    std::vector<std::string> named;
    if (f.expect == "refused") named = {f.row + ": "};
    if (f.expect == "ended") named = {"incomplete (", "an empty picture cannot be written"};
    if (f.expect == "empty") named = {"an empty picture cannot be written"};
    EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                            [&](const std::string& n) { return run.errors.find(n) != std::string::npos; }))
        << run.errors;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedTest, testing::ValuesIn(test::malformed_fixtures()),
                         [](const auto& p) { return test::malformed_name(p.param); });

}  // namespace
}  // namespace veldra::formats
