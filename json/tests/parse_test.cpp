/*
 * Tests parse and parse_keeping_wide_integers: the nesting limit and where it is reported,
 * rejection of anything but one value, how objects are built, how long tokens are cut in error
 * messages, which wide integers are kept as text, and that large hostile shapes parse in linear
 * processor time. The helpers build inputs, and error_of reduces each result to one string for
 * comparison.
 */
#include "quillo/json/parse.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <ostream>

namespace quillo::json {
namespace {

// Balanced brackets, depth levels deep: nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Reserving up front keeps the large inputs from regrowing the buffer as they are built.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// A JSON array of `n` copies of `element`.
std::string array_of(std::string_view element, std::size_t n) {
  std::string out = "[";
  // Two brackets plus each element with a comma; this counts one comma more than the output holds.
  out.reserve(2 + (element.size() + 1) * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += element;
  }
  return out + "]";
}

// "<parsed>" on success, otherwise the error text, so every expectation compares a single string.
std::string error_of(std::string_view text) {
  auto value = parse(text);
  return value ? "<parsed>" : value.error();
}

TEST(Parse, DepthLimit) {
  EXPECT_TRUE(parse(nested(kMaxDepth - 1)));
  EXPECT_TRUE(parse(R"({"a":)" + nested(kMaxDepth - 2) + "}"));
  // The column points at the bracket that first goes past the limit. After the five bytes of
  // {"a":, column 132 is the 127th '[', which opens level 128 counting the object.
  EXPECT_EQ(error_of(R"({"a":)" + nested(kMaxDepth) + "}"), "recursion limit exceeded at line 1, column 132");
  EXPECT_EQ(error_of("[\n" + nested(kMaxDepth)), "recursion limit exceeded at line 2, column 127");
  // Depth is never reached: the second '{' is not a string key, so a syntax error at column 2
  // comes first.
  EXPECT_EQ(error_of(std::string(100000, '{')), "parse error at line 1, column 2: syntax error while parsing object key - "
                                                 "unexpected '{'; expected string literal");
  // Each 6-byte unit opens two levels. 63 units end at column 378 with 126 levels open, so the '{'
  // at column 380 opens level 128.
  EXPECT_EQ(error_of(repeat("[{\"a\":", 50000)), "recursion limit exceeded at line 1, column 380");
  // Brackets inside strings, escaped quotation marks included, open nothing.
  EXPECT_TRUE(parse("[\"" + std::string(1000, '[') + "\\\"[\"," + nested(kMaxDepth - 2) + "]"));
  // The prefix ["\"[", is 7 bytes, so the 127th bracket sits at column 134.
  EXPECT_EQ(error_of("[\"\\\"[\"," + nested(kMaxDepth)), "recursion limit exceeded at line 1, column 134");
  // The parser stops at the first fault, so a syntax error before the limit is the one reported.
  EXPECT_TRUE(error_of("[x" + nested(200)).starts_with("parse error at line 1, column 2")) << error_of("[x" + nested(200));
}

// Exactly one JSON value, with surrounding white space, must make up the whole input. A NUL byte
// ends neither a string nor the document early.
TEST(Parse, AcceptsExactlyOneValue) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: parses; otherwise how the error starts
  };
  const Case cases[] = {
      {"integer_beyond_64_bits", "123456789012345678901234567890", ""},
      {"escaped_nul", R"("\u0000")", ""},
      {"trailing_json_white_space", "1 \t\r\n", ""},
      {"leading_json_white_space", "\n\t 1", ""},
      {"raw_control_character", "\"a\x01\"", "parse error at line 1, column 3: syntax error while parsing value - invalid string: control character U+0001"},
      {"raw_nul_in_string", std::string("\"a\0\"", 4), "parse error at line 1, column 3: syntax error while parsing value - invalid string: control character U+0000"},
      {"lone_surrogate", R"("\ud800")", "parse error at line 1, column 8: syntax error while parsing value - invalid string: surrogate"},
      {"two_values", "1 2", "parse error at line 1, column 3: syntax error while parsing value - unexpected number literal; expected end of input"},
      {"trailing_letter", "{} x", "parse error at line 1, column 4: syntax error while parsing value - invalid literal"},
      {"trailing_nul", std::string("{}\0", 3), "parse error at line 1, column 3: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"nul_then_text", std::string("{\"id\":1}\0{\"id\":2}", 17), "parse error at line 1, column 9: syntax error while parsing value - unexpected NUL byte"},
      {"white_space_then_nul", std::string("1\n \0x", 5), "parse error at line 2, column 2: syntax error while parsing value - unexpected NUL byte"},
      {"only_nul", std::string("\0", 1), "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
      {"nul_inside_array", std::string("[1,\0 2]", 7), "parse error at line 1, column 4: syntax error while parsing value - unexpected end of input"},
      {"empty", "", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
      {"number_overflow", "1e400", "parse error at line 1, column 5: number overflow parsing '1e400'"},
      {"number_overflow_in_array", "[1,\n -1e400 ]", "parse error at line 2, column 7: number overflow parsing '-1e400'"},
      {"comment", "1 // note", "parse error at line 1, column 3: syntax error while parsing value - invalid literal"},
  };
  for (const auto& c : cases) {
    const std::string got = error_of(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(got, "<parsed>") << c.name;
    } else {
      // A prefix match, so any "last read" tail the parser adds need not be spelled out.
      EXPECT_TRUE(got.starts_with(c.error)) << c.name << "\n  got: " << got;
    }
  }
}

TEST(Parse, BuildsTheValueWithSortedKeysAndTheLastOfRepeatedOnes) {
  auto value = parse(R"( {"b":[1,-2,3.5,"x",null,true,{}],"a":{"k":1,"k":{"z":[]}},"b":[18446744073709551615]} )");
  ASSERT_TRUE(value) << value.error();
  // Keys come out sorted. The later "b" replaces the earlier one, and inside "a" the second "k"
  // wins.
  EXPECT_EQ(value->dump(), R"({"a":{"k":{"z":[]}},"b":[18446744073709551615]})");
  // 2^64-1 fits only the unsigned type and stays unsigned.
  EXPECT_TRUE(value->at("b").at(0).is_number_unsigned());
  auto scalars = parse(R"([-9223372036854775808,0.5,"caf\u00e9 \ud83d\ude00"])");
  ASSERT_TRUE(scalars);
  EXPECT_EQ(scalars->at(0).get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(scalars->at(1).get<double>(), 0.5);
  EXPECT_EQ(scalars->at(2).get<std::string>(), "caf\u00e9 \U0001F600");
}

TEST(Parse, LargeStringParses) {
  // 50 << 20 is 52,428,800 bytes between the quotes.
  auto value = parse(std::string("\"").append(50 << 20, 'a').append("\""));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->get_ref<const std::string&>().size(), 50u << 20);
}

TEST(Parse, LongQuotedInputIsCutInTheError) {
  const std::string error = error_of(std::string("\"").append(5 << 20, 'a'));
  // The input is 5,242,881 bytes, so column 5242882 is one past its end. The quote and 31 letters
  // give 32 bytes shown before the total.
  EXPECT_EQ(error, "parse error at line 1, column 5242882: syntax error while parsing value - invalid string: "
                   "missing closing quote; last read: '\"" + std::string(31, 'a') + "... (5242881 bytes)'");
  // A cut never splits a UTF-8 character.
  const std::string accents = error_of("\"" + repeat("\u00e9", 100));
  // Each é is 2 bytes: 100 of them plus the quote make 201. Fifteen give 31 bytes, and a sixteenth
  // would reach 33, past the 32 shown, so the cut stops before it.
  EXPECT_NE(accents.find("last read: '\"" + repeat("\u00e9", 15) + "... (201 bytes)'"), std::string::npos) << accents;
  const std::string digits = error_of(std::string(100, '1') + "e");
  // 100 digits and the 'e' make 101 bytes, of which the first 32 are shown.
  EXPECT_NE(digits.find("last read: '" + std::string(32, '1') + "... (101 bytes)'"), std::string::npos) << digits;
  // An integer this long overflows, and the overflow message is cut in the same way.
  EXPECT_EQ(error_of(std::string(1000, '9')),
            "parse error at line 1, column 1000: number overflow parsing '" + std::string(32, '9') + "... (1000 bytes)'");
  // Short tokens stay whole.
  EXPECT_EQ(error_of("[tru]"), "parse error at line 1, column 5: syntax error while parsing value - invalid literal; "
                               "last read: '[tru]'");
}

// Only members of a top-level object whose integer fits neither int64 nor uint64 are recorded.
// Fractions and exponents never count, and for a repeated key the last occurrence decides. The
// parsed value must equal what parse gives.
TEST(ParseKeepingWideIntegers, KeepsTheTextOfTopLevelWideIntegers) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string, std::less<>> wide;
  };
  const Case cases[] = {
      {"beyond_unsigned", R"({"id":123456789012345678901234567890})", {{"id", "123456789012345678901234567890"}}},
      {"below_signed", R"({"id":-9223372036854775809,"n":1})", {{"id", "-9223372036854775809"}}},
      {"largest_unsigned_fits", R"({"id":18446744073709551615})", {}},
      {"smallest_signed_fits", R"({"id":-9223372036854775808})", {}},
      {"fraction", R"({"id":1.5})", {}},
      {"exponent", R"({"id":1e30,"e":1E30})", {}},
      {"nested_member", R"({"a":{"id":123456789012345678901234567890}})", {}},
      {"array_element", R"([123456789012345678901234567890])", {}},
      {"bare_number", "123456789012345678901234567890", {}},
      {"later_narrow_value_wins", R"({"id":123456789012345678901234567890,"id":5})", {}},
      {"later_wide_value_wins", R"({"id":5,"id":-123456789012345678901234567890})", {{"id", "-123456789012345678901234567890"}}},
      {"two_members", R"({"b":99999999999999999999,"a":[],"c":-99999999999999999999})",
       {{"b", "99999999999999999999"}, {"c", "-99999999999999999999"}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_keeping_wide_integers(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(parsed->wide_integer_members, c.wide) << c.name;
    EXPECT_EQ(parsed->value, *parse(c.text)) << c.name;
  }
  // Trailing text still fails, as it does in parse.
  EXPECT_FALSE(parse_keeping_wide_integers(R"({"id":123456789012345678901234567890} x)"));
}

// Processor time rather than wall time: the bound is on the work done, however busy the
// machine is with other jobs.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// One generated input with the member count its outermost container must have after parsing.
struct Shape {
  std::string_view name;
  std::function<std::string()> make;
  std::size_t elements;  // of the outermost container
  // Lets gtest print a parameter by its name instead of its bytes.
  friend void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }
};

// Shapes that once took time quadratic in their size. At these sizes a quadratic reader
// needs many minutes and a linear one well under a second (a few under the sanitizers).
const Shape kShapes[] = {
    {"array_of_empty_objects", [] { return array_of("{}", 2'000'000); }, 2'000'000},
    {"array_of_small_objects", [] { return array_of(R"({"a":1})", 1'000'000); }, 1'000'000},
    {"object_of_objects",
     [] {
       std::string out = "{";
       // Keys "0" through "999999" are distinct, so all million members stay.
       for (int i = 0; i < 1'000'000; ++i) out += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
       return out + "}";
     },
     1'000'000},
    {"array_of_arrays", [] { return array_of("[]", 2'000'000); }, 2'000'000},
    {"array_of_deep_objects", [] { return array_of(repeat("{\"a\":", 100) + "1" + std::string(100, '}'), 20'000); }, 20'000},
    {"repeated_keys", [] { return std::string("{").append(repeat(R"("k":{},)", 1'000'000)).append(R"("k":1})"); }, 1},
};

// Parameterized over kShapes, one test per shape.
class Pathological : public testing::TestWithParam<Shape> {};

// Processor time covers only the parse, not building the text. The size check confirms the whole
// input was read.
TEST_P(Pathological, ParsesInLinearTime) {
  const Shape& shape = GetParam();
  const std::string text = shape.make();
  const double start = cpu_seconds();
  auto value = parse(text);
  const double seconds = cpu_seconds() - start;
  ASSERT_TRUE(value) << value.error();
  // For repeated_keys every "k" collapses into one member, so the expected count is 1.
  EXPECT_EQ(value->size(), shape.elements);
  EXPECT_LT(seconds, 60.0);
}

// The shape's name becomes the test's name in the output.
INSTANTIATE_TEST_SUITE_P(Hostile, Pathological, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::json
