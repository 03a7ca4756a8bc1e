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
#include "formats/bitmap.h"
#include "formats/format_table.h"

namespace veldra::formats {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  std::string path;      // under tests/fixtures/malformed
  std::string row;       // the format table's converter name
  std::string expect;    // refused, ended, complete, empty
  std::string picture;   // hex, "none", "xx*n", "@file", or "-" (not known)
  std::string note;
};

// Test names and failure messages show the fixture's path.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.path; }

std::vector<Fixture> fixtures() {
  std::ifstream in(test::fixture_path("malformed/expected.tsv"));
  std::vector<Fixture> list;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream cut(line);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (cells.size() != 5) throw std::runtime_error("bad line in expected.tsv: " + line);
    list.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
  }
  return list;
}

std::string name_of(const testing::TestParamInfo<Fixture>& info) {
  std::string name = info.param.path;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The picture bytes a fixture must deliver, when its table entry gives them.
std::optional<std::vector<std::uint8_t>> expected_picture(const Fixture& f) {
  const std::string& p = f.picture;
  if (p == "-") return std::nullopt;
  if (p == "none") return std::vector<std::uint8_t>{};
  if (p[0] == '@') {
    const std::string folder = f.path.substr(0, f.path.rfind('/') + 1);
    return test::read_fixture("malformed/" + folder + p.substr(1));
  }
  if (const auto star = p.find('*'); star != std::string::npos)
    return std::vector<std::uint8_t>(std::stoul(p.substr(star + 1)),
                                     static_cast<std::uint8_t>(std::stoul(p.substr(0, star), nullptr, 16)));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < p.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(p.substr(i, 2), nullptr, 16)));
  return bytes;
}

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
  if (const auto picture = expected_picture(f)) {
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

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedTest, testing::ValuesIn(fixtures()), name_of);

}  // namespace
}  // namespace veldra::formats
