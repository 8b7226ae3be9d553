/*
 * Tests how `McpServer` answers single lines and parsed messages over the fake registry. It checks
 * byte-exact replies from a table of protocol cases, and that the reply line written straight from
 * a payload equals the JSON library's dump. It also covers a tool call sent as a notification, the
 * contents of tools/list and reuse of the built catalogue, the shape of parse-error messages, and
 * progress notifications sent through a writer callback before the reply.
 */
#include "server.hpp"
#include "test_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

// One input line with its exact expected reply.
struct LineCase {
  const char* name;
  std::string input;
  std::string expected;  // the whole reply line without its line feed; empty: no reply
};

// gtest uses this overload to print a failing case by its name alone instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ServerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ServerLines, RepliesByteForByte) {
  const McpServer server("0.6.3", testing::fake_registry());
  const auto& c = GetParam();
  // `handle_line` returns the reply with its line feed, or the empty string when nothing is to be
  // sent.
  const std::string reply = server.handle_line(c.input);
  EXPECT_EQ(reply, c.expected.empty() ? "" : c.expected + "\n");
}

// The shared middle of a failed tool result: "isError" is true and "structuredContent" starts with
// the failure code.
const std::string kFailureTail = R"("isError":true,"structuredContent":{"code":)";

// In these replies keys come in sorted order (error, id, jsonrpc, result), while parse errors use
// the fixed order jsonrpc, id, error with a null id. Ids come back as written, even past 64 bits,
// but a wide number elsewhere becomes a double. Lines without an id, batches, responses, a
// non-string method and notifications/initialized get no reply. A repeated key keeps its last
// value. Arguments are checked before the tool name, and a transport error or business failure is
// a result with isError rather than a JSON-RPC error.
INSTANTIATE_TEST_SUITE_P(
    Protocol, ServerLines,
    ::testing::Values(
        LineCase{"empty_line", "", ""},
        LineCase{"spaces_only", "   \t ", ""},
        LineCase{"unicode_space_only", "\u3000\u00a0\u2028", ""},
        LineCase{"ping_with_padding_without_jsonrpc", "  {\"id\":1,\"method\":\"ping\"}\u2003 ",
                 R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        LineCase{"null_id", R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        LineCase{"string_id", R"({"id":"a\u0000b","method":"ping"})",
                 R"({"id":"a\u0000b","jsonrpc":"2.0","result":{}})"},
        LineCase{"fraction_id", R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
        LineCase{"object_id", R"({"id":{"z":1,"a":[true]},"method":"ping"})",
                 R"({"id":{"a":[true],"z":1},"jsonrpc":"2.0","result":{}})"},
        LineCase{"negative_and_unsigned_ids", R"({"id":18446744073709551615,"method":"ping"})",
                 R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        LineCase{"id_beyond_64_bits", R"({"id":123456789012345678901234567890,"method":"ping"})",
                 R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})"},
        LineCase{"id_below_64_bits", R"({"id":-9223372036854775809,"method":"foo"})",
                 R"({"error":{"code":-32601,"message":"method not found: foo"},"id":-9223372036854775809,"jsonrpc":"2.0"})"},
        LineCase{"lowest_signed_id", R"({"id":-9223372036854775808,"method":"ping"})",
                 R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})"},
        LineCase{"wide_id_repeated_keeps_last", R"({"id":123456789012345678901234567890,"method":"ping","id":7})",
                 R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        LineCase{"wide_integer_elsewhere_stays_a_double",
                 R"({"id":1,"method":"tools/call","params":{"name":"nope","arguments":123456789012345678901234567890}})",
                 R"({"error":{"code":-32602,"message":"tools/call `arguments` must be an object, got: 1.2345678901234568e+29"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"wide_id_on_notification_method", R"({"id":99999999999999999999,"method":"notifications/initialized"})", ""},
        LineCase{"nul_after_value", std::string("{\"id\":1,\"method\":\"ping\"}\0", 25),
                 R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error at line 1, column 25: syntax error while parsing value - unexpected NUL byte; expected end of input"}})"},
        LineCase{"nul_then_second_message", std::string("{\"id\":1,\"method\":\"ping\"} \0{\"id\":2}", 35),
                 R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error at line 1, column 26: syntax error while parsing value - unexpected NUL byte; expected end of input"}})"},
        LineCase{"ping_notification", R"({"method":"ping"})", ""},
        LineCase{"batch_is_ignored", R"([{"id":1,"method":"ping"}])", ""},
        LineCase{"response_is_ignored", R"({"id":1,"result":{}})", ""},
        LineCase{"number_method_is_ignored", R"({"id":1,"method":7})", ""},
        LineCase{"initialized_with_id", R"({"id":3,"method":"notifications/initialized"})", ""},
        LineCase{"unknown_method", R"({"id":2,"method":"foo"})",
                 R"({"error":{"code":-32601,"message":"method not found: foo"},"id":2,"jsonrpc":"2.0"})"},
        LineCase{"unknown_method_notification", R"({"method":"foo"})", ""},
        LineCase{"repeated_key_keeps_last", R"({"id":1,"method":"foo","method":"ping"})",
                 R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        LineCase{"initialize_supported_version",
                 R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"quillo-mcp-server","version":"0.6.3"}}})"},
        LineCase{"initialize_unknown_version",
                 R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-11-25","serverInfo":{"name":"quillo-mcp-server","version":"0.6.3"}}})"},
        LineCase{"initialize_without_params", R"({"id":1,"method":"initialize"})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-11-25","serverInfo":{"name":"quillo-mcp-server","version":"0.6.3"}}})"},
        LineCase{"initialize_version_not_text",
                 R"({"id":1,"method":"initialize","params":{"protocolVersion":20250618}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-11-25","serverInfo":{"name":"quillo-mcp-server","version":"0.6.3"}}})"},
        LineCase{"trailing_text_is_parse_error", R"({"id":1,"method":"ping"} x)",
                 R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error at line 1, column 26: syntax error while parsing value - invalid literal; last read: '\"ping\"} x'; expected end of input"}})"},
        LineCase{"call_without_params", R"({"id":1,"method":"tools/call"})",
                 R"({"error":{"code":-32602,"message":"tools/call requires params"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"call_params_not_object", R"({"id":1,"method":"tools/call","params":[1]})",
                 R"({"error":{"code":-32602,"message":"tools/call params require a string `name`"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"call_name_not_text", R"({"id":1,"method":"tools/call","params":{"name":5}})",
                 R"({"error":{"code":-32602,"message":"tools/call params require a string `name`"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"call_arguments_checked_before_name",
                 R"({"id":1,"method":"tools/call","params":{"name":"nope","arguments":[1,1]}})",
                 R"({"error":{"code":-32602,"message":"tools/call `arguments` must be an object, got: [1,1]"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"call_unknown_tool", R"({"id":1,"method":"tools/call","params":{"name":"Echo"}})",
                 R"({"error":{"code":-32602,"message":"unknown tool: Echo"},"id":1,"jsonrpc":"2.0"})"},
        LineCase{"call_missing_required",
                 R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":null}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"invalid arguments: missing required argument: text","type":"text"}],)" +
                     kFailureTail + R"("bad_args","message":"invalid arguments: missing required argument: text"}}})"},
        LineCase{"call_success",
                 R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":null}}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"args\":{\"text\":null},\"kind\":\"echo\",\"v\":1}","type":"text"}],"isError":false,"structuredContent":{"args":{"text":null},"kind":"echo","v":1}}})"},
        LineCase{"call_business_failure_keeps_payload",
                 R"({"id":1,"method":"tools/call","params":{"name":"refuse","arguments":{"text":""}}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"no app","type":"text"}],)" + kFailureTail +
                     R"("no_live_app","kind":"refuse","message":"no app","v":1}}})"},
        LineCase{"call_transport_error",
                 R"({"id":1,"method":"tools/call","params":{"name":"wire","arguments":{"text":""}}})",
                 R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"transport error: reset by peer","type":"text"}],)" +
                     kFailureTail + R"("transport","message":"transport error: reset by peer"}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply line of a successful call is written straight from the payload; it must equal
// the reply value written by the JSON library, for texts that need every kind of escape.
TEST(ServerTest, ToolReplyLineEqualsTheWrittenReplyValue) {
  const McpServer server("0.6.3", testing::fake_registry());
  const std::string texts[] = {
      "",
      R"(<pre class=\"code-block\"><code class=\"language-c\">a\\b \"q\" 'a'</code></pre>)",
      R"(tab\t newline\n cr\r nul\u0000 unit separator\u001f delete\u007f)",
      R"(caf\u00e9 \u20ac \ud83d\ude00 \ue000 é)",
      R"(already escaped: \\\" and \\u0041)",
  };
  for (const std::string& text : texts) {
    // Each text is pasted unquoted into the request, so its escapes are decoded by the parser.
    const std::string request =
        R"({"id":7,"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo","arguments":{"text":")" + text + R"("}}})";
    // `handle_message` takes an already parsed value and returns an optional reply value rather
    // than a line.
    const auto value = server.handle_message(Json::parse(request));
    ASSERT_TRUE(value);
    // The result is dumped compactly with no ASCII escaping and invalid UTF-8 replaced, then
    // wrapped by hand in the sorted id, jsonrpc and result keys.
    const std::string expected = R"({"id":7,"jsonrpc":"2.0","result":)" +
                                 value->at("result").dump(-1, ' ', false, Json::error_handler_t::replace) + "}\n";
    // The line built straight from the payload must match this dump byte for byte.
    EXPECT_EQ(server.handle_line(request), expected) << text;
  }
}

// A tools/call without an id still runs its tool once, counted through the `runs` pointer, but
// sends nothing back.
TEST(ServerTest, NotificationCallRunsTheToolWithoutReply) {
  int runs = 0;
  const McpServer server("0.6.3", testing::fake_registry(&runs));
  EXPECT_EQ(server.handle_line(R"({"method":"tools/call","params":{"name":"echo","arguments":{"text":"x"}}})"), "");
  EXPECT_EQ(runs, 1);
}

TEST(ServerTest, ToolsListDescribesEveryToolInOrder) {
  const McpServer server("0.6.3", testing::fake_registry());
  // A cursor in the params changes nothing, because the whole list comes back in one reply.
  auto reply = server.handle_message(Json{{"id", 9}, {"method", "tools/list"}, {"params", {{"cursor", "x"}}}});
  ASSERT_TRUE(reply);
  const Json& tools = (*reply)["result"]["tools"];
  // The four tools are echo, refuse, wire and steps, in the order fake_registry registers them.
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0]["name"], "echo");
  // readOnlyHint is the opposite of the spec's `mutating` flag: echo is not mutating, refuse is.
  EXPECT_EQ(tools[0]["annotations"], (Json{{"readOnlyHint", true}}));
  EXPECT_EQ(tools[1]["annotations"], (Json{{"readOnlyHint", false}}));
  EXPECT_EQ(tools[0]["inputSchema"]["required"], Json::array({"text"}));
  // The third tool is wire, and its output schema fixes "kind" to the tool's name.
  EXPECT_EQ(tools[2]["outputSchema"]["properties"]["kind"]["const"], "wire");
  EXPECT_EQ(tools[0]["description"], "fake echo");
  // The result holds only "tools", with no cursor for a further page.
  EXPECT_EQ((*reply)["result"].size(), 1u);
}

TEST(ServerTest, ToolsListLineMatchesTheMessageReplyAndKeepsTheId) {
  const McpServer server("0.6.3", testing::fake_registry());
  const auto reply = server.handle_message(Json{{"id", 9}, {"method", "tools/list"}});
  ASSERT_TRUE(reply);
  // The line reply equals the message reply written by `to_compact_json` plus a line feed.
  EXPECT_EQ(server.handle_line(R"({"id":9,"method":"tools/list"})"), to_compact_json(*reply) + "\n");
  // A negative id past 64 bits is echoed in its exact digits.
  const std::string wide = server.handle_line(R"({"id":-123456789012345678901234567890,"method":"tools/list"})");
  EXPECT_TRUE(wide.starts_with(R"({"id":-123456789012345678901234567890,"jsonrpc":"2.0","result":{"tools":[)")) << wide;
  // Without an id, tools/list is a notification and gets no reply.
  EXPECT_EQ(server.handle_line(R"({"method":"tools/list"})"), "");
}

// A tool's input schema function runs at most once, when the server is built, and never again for
// later list requests by line or by message.
TEST(ServerTest, CatalogueIsBuiltOnce) {
  int schemas_built = 0;
  tools::ToolRegistry registry;
  // The spec comes from `fake_tool`, then its input schema is replaced with one that counts its
  // calls.
  tools::ToolSpec spec = testing::fake_tool("echo", false, [](tools::AppBridge&, const Json&, const tools::Progress&) {
    return tools::ToolAnswer(tools::ToolOutcome{tools::new_payload("echo"), std::nullopt});
  });
  spec.input_schema = [&schemas_built] {
    ++schemas_built;
    return Json{{"type", "object"}, {"properties", Json::object()}};
  };
  ASSERT_TRUE(registry.register_tool(std::move(spec)));
  // The registry is moved into the server, which owns it from here on.
  const McpServer server("0.6.3", std::move(registry));
  // Whatever count the constructor left must not grow across the three rounds of requests.
  const int at_start = schemas_built;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(server.handle_line(R"({"id":1,"method":"tools/list"})").find(R"("name":"echo")") != std::string::npos);
    EXPECT_TRUE(server.handle_message(Json{{"id", 1}, {"method", "tools/list"}}));
  }
  EXPECT_EQ(schemas_built, at_start);
  EXPECT_LE(at_start, 1);
}

TEST(ServerTest, ParseErrorQuotesOnlyAnExcerptOfAHugeToken) {
  const McpServer server("0.6.3", testing::fake_registry());
  // The request is 18 bytes of prefix followed by 5 << 20 = 5,242,880 'x' with no closing quote,
  // so the error sits at column 18 + 5,242,880 + 1 = 5,242,899.
  const std::string reply = server.handle_line(std::string(R"({"id":1,"method":")").append(5 << 20, 'x'));
  // The unclosed token is the quote plus every 'x', 5,242,881 bytes, yet only its first 32 bytes
  // (the escaped quote and 31 'x') are quoted, followed by its length.
  EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error at line 1, column 5242899: )"
                   R"(syntax error while parsing value - invalid string: missing closing quote; last read: '\")" +
                       std::string(31, 'x') + R"(... (5242881 bytes)'"}})" "\n");
}

TEST(ServerTest, ParseErrorMessagesAreValidJsonEvenForBrokenUtf8Tokens) {
  const McpServer server("0.6.3", testing::fake_registry());
  // These two bytes are not a JSON token; whatever part of them the message quotes, the whole
  // reply must still parse as JSON.
  const std::string reply = server.handle_line("\xc3\xa9");
  ASSERT_TRUE(reply.starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":")")) << reply;
  EXPECT_TRUE(Json::accept(reply));
}

TEST(ServerTest, DeepNestingIsAParseErrorNotACrash) {
  const McpServer server("0.6.3", testing::fake_registry());
  // 100,000 opening brackets must give a -32700 reply instead of exhausting the stack.
  const std::string reply = server.handle_line(std::string(100000, '['));
  EXPECT_TRUE(reply.starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)")) << reply;
}


// Progress lines go out only for a call that carries a usable token, and always before
// the reply, which handle_line returns after the tool has finished.
TEST(ServerTest, ProgressIsSentOnlyWhenAskedFor) {
  const McpServer server("0.6.3", testing::fake_registry());
  struct Case {
    std::string meta;
    std::vector<std::string> expected;
  };
  // The start of the first notification from the steps tool, up to its token.
  const std::string first = R"(,"method":"notifications/progress","params":{"message":"first","progress":1,"progressToken":)";
  // A missing `_meta`, a `_meta` without a token, or a null, object or fractional token, or a
  // `_meta` that is not an object, gives no progress. A string or integer token gives two lines.
  // The first carries message "first", progress 1 and total 2; the second has progress 2.5 and
  // neither total nor message, since the tool passed no total and an empty message.
  const std::vector<Case> cases = {
      {"", {}},
      {R"(,"_meta":{})", {}},
      {R"(,"_meta":{"progressToken":null})", {}},
      {R"(,"_meta":{"progressToken":{"a":1}})", {}},
      {R"(,"_meta":{"progressToken":1.5})", {}},
      {R"(,"_meta":"tok")", {}},
      {R"(,"_meta":{"progressToken":"tok-1"})",
       {R"({"jsonrpc":"2.0")" + first + R"("tok-1","total":2}})" "\n",
        R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":2.5,"progressToken":"tok-1"}})" "\n"}},
      {R"(,"_meta":{"progressToken":7})",
       {R"({"jsonrpc":"2.0")" + first + R"(7,"total":2}})" "\n",
        R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":2.5,"progressToken":7}})" "\n"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    // The second argument receives each progress line, line feed included, while the tool is still
    // running.
    const std::string reply = server.handle_line(
        R"({"id":3,"method":"tools/call","params":{"name":"steps","arguments":{"text":""})" + c.meta + "}}",
        [&sent](std::string_view line) { sent.emplace_back(line); });
    EXPECT_EQ(sent, c.expected) << c.meta;
    // Progress never replaces the reply, which comes back after the tool has finished.
    EXPECT_TRUE(reply.starts_with(R"({"id":3,"jsonrpc":"2.0","result":)")) << reply;
  }
}

TEST(ServerTest, ProgressWithoutAWriterIsDropped) {
  const McpServer server("0.6.3", testing::fake_registry());
  // No writer is given here, so the tool's progress reports go nowhere, and the call still gets
  // its reply.
  const std::string reply = server.handle_line(
      R"({"id":3,"method":"tools/call","params":{"name":"steps","arguments":{"text":""},"_meta":{"progressToken":"t"}}})");
  EXPECT_TRUE(reply.starts_with(R"({"id":3,"jsonrpc":"2.0","result":)")) << reply;
}

}  // namespace
}  // namespace quillo
