// The command line: options wherever they stand, the rest typed as keys.

#include <gtest/gtest.h>

#include "app/options.h"

namespace veldra {
namespace {

TEST(Options, WordsThatAreNotOptionsFormTheCommandTail) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
    bool headless;
  };
  const Case cases[] = {
      {{"--headless", "QY"}, "QY", true},
      {{"QY", "--headless"}, "QY", true},
      {{"FRMA/!PIC.MAC~~/QY"}, "FRMA/!PIC.MAC~~/QY", false},
      {{"E", "C", "--headless", "D"}, "E C D", true},
      {{"--", "--headless", "X"}, "--headless X", false},
      {{}, "", false},
  };
  for (const Case& c : cases) {
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parse_options(c.args, o, error)) << error;
    EXPECT_EQ(o.command_tail, c.tail);
    EXPECT_EQ(o.headless, c.headless);
  }
}

TEST(Options, ValuesAreCheckedAndUnknownOptionsRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--adapter", "tandy"}, {"--conventional", "abc"}, {"--ems", "-1"}, {"--scale", "0"},
      {"--drive", "C"},       {"--printer", "LPT9=x"},   {"--keys"},      {"--frobnicate"}};
  for (const auto& args : bad) {
    app::Options o;
    std::string error;
    EXPECT_FALSE(app::parse_options(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  app::Options o;
  std::string error;
  ASSERT_TRUE(app::parse_options({"--adapter", "herc", "--ems", "0", "--drive", "d=/tmp", "--printer",
                                  "lpt2=out.prn"},
                                 o, error));
  EXPECT_EQ(o.adapter, platform::Adapter::Hercules);
  EXPECT_EQ(o.ems_kb, 0);
  EXPECT_EQ(o.drives.at('D'), "/tmp");
  EXPECT_EQ(o.ports.at("LPT2"), "out.prn");
}

}  // namespace
}  // namespace veldra
