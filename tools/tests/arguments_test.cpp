/*
 * Checks the lenient argument readers: a member of the wrong type reads as absent and yields the
 * caller's default, while arg_value gives null only when there is no member or no object to look
 * in.
 */
#include "quillo/tools/arguments.hpp"

#include <gtest/gtest.h>

namespace quillo::tools {
namespace {

TEST(ArgumentsTest, WrongTypesCountAsAbsent) {
  const Json args = {{"text", "hi"}, {"flag", true}, {"number", 3}, {"null", nullptr}};
  EXPECT_EQ(arg_text(args, "text"), "hi");
  EXPECT_EQ(arg_text(args, "number"), "");
  EXPECT_EQ(arg_text(args, "missing", "light"), "light");
  EXPECT_TRUE(arg_bool(args, "flag"));
  EXPECT_FALSE(arg_bool(args, "text"));
  EXPECT_TRUE(arg_bool(args, "null", true));
  // A JSON null member still counts as present for arg_value, although arg_bool on the same member
  // falls back to its default.
  EXPECT_NE(arg_value(args, "null"), nullptr);
  EXPECT_EQ(arg_value(Json::array(), "text"), nullptr);
}

}  // namespace
}  // namespace quillo::tools
