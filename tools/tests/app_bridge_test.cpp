// The bridge without a socket: locating it, the error texts, reply checks, the retry
// after a launch, the transport-less platform, and call_app's mapping.
#include "quillo/tools/app_bridge.hpp"
#include "quillo/tools/editor_tools.hpp"

#include "editor_test_support.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <functional>
#include <ostream>

namespace quillo::tools {
namespace {

using testing::ScopedEnv;
using Kind = SocketError::Kind;

// Covers how socket_path picks its location from QUILLO_SOCK and HOME.
TEST(SocketPath, FollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> sock, home;
    std::string expected;
  };
  // QUILLO_SOCK wins when set, even when empty; otherwise HOME plus /.quillo/sock, with a trailing
  // slash not doubled; otherwise /tmp/.quillo-sock. A value that is not valid UTF-8 counts as
  // unset, so the last two cases fall through to HOME or to /tmp.
  const std::vector<Case> cases = {
      {"/run/q.sock", "/home/ann", "/run/q.sock"},
      {"", "/home/ann", ""},
      {std::nullopt, "/home/ann", "/home/ann/.quillo/sock"},
      {std::nullopt, "/home/ann/", "/home/ann/.quillo/sock"},
      {std::nullopt, std::nullopt, "/tmp/.quillo-sock"},
      {"/run/\xff.sock", "/home/\xfe", "/tmp/.quillo-sock"},
      {"/run/\xff.sock", "/home/ann", "/home/ann/.quillo/sock"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("QUILLO_SOCK", c.sock);
    env.set("HOME", c.home);
    // The streamed values name the failing case, with "(unset)" for an absent variable.
    EXPECT_EQ(socket_path(), c.expected) << c.sock.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

TEST(Autolaunch, AcceptsOnlyTheYesWords) {
  // The yes words match case-insensitively after trimming Unicode white space, including no-break,
  // tab and ideographic spaces; abbreviations, other numbers, inner spaces, empty, unset and
  // invalid UTF-8 all disable autolaunch.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {" Yes ", true}, {"TRUE", true},      {"on", true},      {"1", true},   {"\u00a0\tyes\u3000", true},
      {"y", false},    {"2", false},        {"enable", false}, {"", false},   {std::nullopt, false},
      {"ye s", false}, {"yes\xff", false},
  };
  for (const auto& [value, expected] : cases) {
    ScopedEnv env;
    env.set("QUILLO_MCP_AUTOLAUNCH", value);
    EXPECT_EQ(autolaunch_enabled(), expected) << value.value_or("(unset)");
  }
}

TEST(SocketError, DisplayTexts) {
  // Each SocketError factory paired with its display text; frame_too_large reports both the bytes
  // read and the limit, and error_reply prints the code before the message.
  const std::vector<std::pair<SocketError, std::string>> cases = {
      {SocketError::not_listening("/s", NoLiveReason::NotFound), "no Quillo running (socket /s: NotFound)"},
      {SocketError::not_listening("/s", NoLiveReason::ConnectionRefused),
       "no Quillo running (socket /s: ConnectionRefused)"},
      {SocketError::permission_denied("/s"), "permission denied connecting to Quillo socket /s"},
      {SocketError::of_kind(Kind::ConnectTimeout), "timed out connecting to the Quillo socket"},
      {SocketError::of_kind(Kind::WriteTimeout), "timed out writing request to the Quillo socket"},
      {SocketError::of_kind(Kind::ReplyTimeout), "timed out waiting for a reply from the Quillo app"},
      {SocketError::io("Broken pipe"), "socket I/O error: Broken pipe"},
      {SocketError::frame_too_large(16777217, 16777216), "reply frame too large: read 16777217 bytes, limit 16777216"},
      {SocketError::of_kind(Kind::NotUtf8), "reply is not valid UTF-8"},
      {SocketError::not_json("oops"), "reply is not valid JSON: oops"},
      {SocketError::bad_envelope(EnvelopeViolation::BadVersion),
       "reply violates the JSON-RPC envelope: missing or unsupported `jsonrpc` version (expected \"2.0\")"},
      {SocketError::bad_envelope(EnvelopeViolation::BadId),
       "reply violates the JSON-RPC envelope: missing or non-integer `id`"},
      {SocketError::bad_envelope(EnvelopeViolation::BothResultAndError),
       "reply violates the JSON-RPC envelope: both `result` and `error` present"},
      {SocketError::bad_envelope(EnvelopeViolation::NeitherResultNorError),
       "reply violates the JSON-RPC envelope: neither `result` nor `error` present"},
      {SocketError::bad_envelope(EnvelopeViolation::BadErrorObject),
       "reply violates the JSON-RPC envelope: `error` member is not a valid JSON-RPC error object"},
      {SocketError::id_mismatch(7, 8), "reply id 8 does not match request id 7"},
      {SocketError::error_reply(-32601, "method not found", std::nullopt), "Quillo app error -32601: method not found"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(DecodeReply, ChecksEveryFrame) {
  struct Case {
    std::string frame;
    std::string expected;  // the result as JSON, or the error's display text
  };
  // 100000 nested arrays: the parser's nesting limit rejects this at column 128 instead of
  // descending the whole depth.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The expected id is 7 throughout. Unknown members are ignored, but bytes after the object make
  // the JSON invalid, even after a NUL kept in by the explicit length 38. Ids must be non-negative
  // integers, error codes must fit the signed 32-bit range (2147483648 fails, -2147483648 passes),
  // and an id mismatch is reported for error replies too.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":7,"result":{"a":1}})", R"({"a":1})"},
      {R"({"jsonrpc":"2.0","id":7,"result":null})", "null"},
      {R"({"jsonrpc":"2.0","id":7,"result":[1],"extra":true})", "[1]"},
      {"{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"\xc3\x28\"}", "reply is not valid UTF-8"},
      {"{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"\xed\xa0\x80\"}", "reply is not valid UTF-8"},
      {"", "reply is not valid JSON: "},
      {"{\"jsonrpc\":\"2.0\"", "reply is not valid JSON: "},
      {R"({"jsonrpc":"2.0","id":7,"result":1} {})", "reply is not valid JSON: "},
      {deep, "reply is not valid JSON: recursion limit exceeded at line 1, column 128"},
      {std::string("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}\0{}", 38),
       "reply is not valid JSON: parse error at line 1, column 36: syntax error while parsing value - unexpected NUL byte"},
      {R"({"jsonrpc":"1.0","id":7,"result":1})", "reply violates the JSON-RPC envelope: missing or unsupported"},
      {R"({"id":7,"result":1})", "reply violates the JSON-RPC envelope: missing or unsupported"},
      {R"({"jsonrpc":2.0,"id":7,"result":1})", "reply violates the JSON-RPC envelope: missing or unsupported"},
      {R"([1,2])", "reply violates the JSON-RPC envelope: missing or unsupported"},
      {R"({"jsonrpc":"2.0","result":1})", "reply violates the JSON-RPC envelope: missing or non-integer `id`"},
      {R"({"jsonrpc":"2.0","id":"7","result":1})", "reply violates the JSON-RPC envelope: missing or non-integer"},
      {R"({"jsonrpc":"2.0","id":7.0,"result":1})", "reply violates the JSON-RPC envelope: missing or non-integer"},
      {R"({"jsonrpc":"2.0","id":-7,"result":1})", "reply violates the JSON-RPC envelope: missing or non-integer"},
      {R"({"jsonrpc":"2.0","id":7,"result":1,"error":{"code":1,"message":"m"}})",
       "reply violates the JSON-RPC envelope: both `result` and `error` present"},
      {R"({"jsonrpc":"2.0","id":7})", "reply violates the JSON-RPC envelope: neither"},
      {R"({"jsonrpc":"2.0","id":7,"error":"boom"})", "reply violates the JSON-RPC envelope: `error` member"},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":2147483648,"message":"m"}})", "reply violates the JSON-RPC envelope: `error`"},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":1.5,"message":"m"}})", "reply violates the JSON-RPC envelope: `error`"},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":1}})", "reply violates the JSON-RPC envelope: `error`"},
      {R"({"jsonrpc":"2.0","id":8,"result":1})", "reply id 8 does not match request id 7"},
      {R"({"jsonrpc":"2.0","id":8,"error":{"code":1,"message":"m"}})", "reply id 8 does not match request id 7"},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":-2147483648,"message":"low"}})", "Quillo app error -2147483648: low"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_reply(c.frame, 7);
    const std::string got = decoded ? to_compact_json(*decoded) : decoded.error().display();
    // Only a prefix is compared, since parser messages carry positions and detail; the failing
    // frame is cut to 80 characters for the log.
    EXPECT_TRUE(got.starts_with(c.expected)) << c.frame.substr(0, 80) << "\n  got: " << got;
  }
}

// Processor time rather than wall time: the bound is on the work done, however busy the
// machine is with other jobs.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// One oversized reply for the timing check; PrintTo lets gtest label a parameter by its name
// instead of dumping the std::function.
struct HostileReply {
  std::string_view name;
  std::function<std::string()> make;
  std::string_view expected;  // how the result as JSON, or the error's display text, starts
  friend void PrintTo(const HostileReply& reply, std::ostream* os) { *os << reply.name; }
};

// Builds [{"a":1},...] with n entries; each takes 8 bytes with its comma, so n = 2 gives the
// 17-character [{"a":1},{"a":1}] within the n * 8 + 2 reserved.
std::string small_objects(std::size_t n) {
  std::string out = "[";
  out.reserve(n * 8 + 2);
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? R"({"a":1})" : R"(,{"a":1})";
  return out + "]";
}

// Replies close to the frame limit (16 MiB) in shapes that once took minutes to check.
// Linear checking takes about a second here, a few under the sanitizers.
const HostileReply kHostileReplies[] = {
    {"result_of_small_objects",
     [] { return R"({"jsonrpc":"2.0","id":7,"result":)" + small_objects(2'000'000) + "}"; }, R"([{"a":1},{"a":1})"},
    {"error_data_of_small_objects",
     [] { return R"({"jsonrpc":"2.0","id":7,"error":{"code":1,"message":"m","data":)" + small_objects(2'000'000) + "}}"; },
     "Quillo app error 1: m"},
    {"result_object_of_objects",
     [] {
       // A result object with a million keys "0" to "999999", each mapped to an empty object.
       std::string out = R"({"jsonrpc":"2.0","id":7,"result":{)";
       // Every key after the first is preceded by a comma.
       for (int i = 0; i < 1'000'000; ++i) out += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
       return out + "}}";
     },
     R"({"0":{},"1":{})"},
    {"small_objects_then_bad_id",
     [] { return R"({"jsonrpc":"2.0","result":)" + small_objects(2'000'000) + R"(,"id":8})"; },
     "reply id 8 does not match request id 7"},
};

// Fixture for the parameterised timing check over kHostileReplies.
class HostileReplies : public ::testing::TestWithParam<HostileReply> {};

TEST_P(HostileReplies, AreCheckedInLinearTime) {
  const HostileReply& reply = GetParam();
  const std::string frame = reply.make();
  // Keeps the timed frames no larger than the default reply limit allows.
  ASSERT_LE(frame.size(), SocketLimits{}.max_reply_bytes);
  // Only decode_reply sits between the two readings, so building the frame is not timed.
  const double start = cpu_seconds();
  auto decoded = decode_reply(frame, 7);
  const double seconds = cpu_seconds() - start;
  // The result is cut to 100 characters before comparing, so a failure message stays readable.
  const std::string got = decoded ? to_compact_json(*decoded).substr(0, 100) : decoded.error().display();
  EXPECT_TRUE(got.starts_with(reply.expected)) << got;
  // Far above the expected run time, so only non-linear checking should trip it.
  EXPECT_LT(seconds, 60.0);
}

// Names each instantiated case after its parameter's `name`.
INSTANTIATE_TEST_SUITE_P(Hostile, HostileReplies, ::testing::ValuesIn(kHostileReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeReply, ErrorReplyKeepsCodeMessageAndData) {
  // Code, message and data survive into the SocketError: the message lands in `detail`, and `data`
  // is kept as JSON.
  auto decoded = decode_reply(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"bad params","data":[1]}})", 3);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind, Kind::ErrorReply);
  EXPECT_EQ(decoded.error().code, -32602);
  EXPECT_EQ(decoded.error().detail, "bad params");
  EXPECT_EQ(decoded.error().data, Json::array({1}));
}

// A transport that plays back a script of answers and counts what it was asked.
class ScriptedTransport : public AppTransport {
 public:
  // Answers are popped front-first, one per exchange, so each case scripts exactly as many as the
  // exchanges it expects.
  std::deque<std::expected<std::string, SocketError>> answers;
  bool launch_result = false;
  // exchanges and launches count calls; sent keeps each request line parsed as JSON.
  int exchanges = 0;
  int launches = 0;
  std::vector<Json> sent;

  // The socket path is ignored; only the request line matters.
  std::expected<std::string, SocketError> exchange(const std::string&, std::string_view line) override {
    ++exchanges;
    sent.push_back(Json::parse(line));
    auto answer = answers.front();
    answers.pop_front();
    // "RESULT x" is shorthand for a well-formed reply carrying x and echoing the id of the request
    // just sent, so id checks pass whatever id the bridge chose; any other answer is returned
    // verbatim.
    if (answer && answer->starts_with("RESULT ")) {
      return to_compact_json(Json{{"jsonrpc", "2.0"}, {"id", sent.back()["id"]}, {"result", Json::parse(answer->substr(7))}});
    }
    return answer;
  }
  // Counts the attempt and reports the scripted outcome without starting anything.
  bool launch_app() override {
    ++launches;
    return launch_result;
  }
};

// The not-listening error, the only answer that the cases below meet with a launch.
std::unexpected<SocketError> nobody() { return std::unexpected(SocketError::not_listening("/s", NoLiveReason::NotFound)); }

TEST(Request, RetriesOnceAfterALaunchAndOnlyWhenAsked) {
  struct Case {
    std::optional<std::string> autolaunch;
    bool launch_result;
    std::deque<std::expected<std::string, SocketError>> answers;
    int exchanges, launches;
    bool replied;
  };
  // Unset or "0" autolaunch never launches; with autolaunch on, a failed launch stops after one
  // exchange, a successful one earns exactly one retry, a second refusal is final, a reply timeout
  // never triggers a launch, and a direct result needs none.
  const std::vector<Case> cases = {
      {std::nullopt, true, {nobody()}, 1, 0, false},
      {"0", true, {nobody()}, 1, 0, false},
      {"yes", false, {nobody()}, 1, 1, false},
      {"yes", true, {nobody(), "RESULT {}"}, 2, 1, true},
      {"yes", true, {nobody(), nobody()}, 2, 1, false},
      {"yes", true, {std::unexpected(SocketError::of_kind(Kind::ReplyTimeout))}, 1, 0, false},
      {"yes", true, {"RESULT 5"}, 1, 0, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("QUILLO_MCP_AUTOLAUNCH", c.autolaunch);
    auto transport = std::make_shared<ScriptedTransport>();
    transport->answers = c.answers;
    transport->launch_result = c.launch_result;
    // A fresh transport and bridge per case keep the counters and ids independent.
    AppBridge bridge(transport);
    AppOutcome outcome = bridge.request("state", Json::object());
    EXPECT_EQ(transport->exchanges, c.exchanges);
    EXPECT_EQ(transport->launches, c.launches);
    EXPECT_EQ(std::holds_alternative<AppReply>(outcome), c.replied);
  }
}

// Ids start at 1, and the retry after a launch sends a new id rather than reusing the first.
TEST(Request, SendsAJsonRpcRequestWithFreshIds) {
  ScopedEnv env;
  env.set("QUILLO_MCP_AUTOLAUNCH", "1");
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers = {nobody(), "RESULT {}"};
  transport->launch_result = true;
  AppBridge bridge(transport);
  bridge.request("read", Json{{"path", "a.md"}});
  ASSERT_EQ(transport->sent.size(), 2u);
  // The exact request object: jsonrpc, id, method and params, with params passed through
  // unchanged.
  EXPECT_EQ(transport->sent[0], (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "read"}, {"params", {{"path", "a.md"}}}}));
  EXPECT_EQ(transport->sent[1]["id"], 2);
}

TEST(NoTransport, EveryRequestFindsNoAppWithoutLaunching) {
  ScopedEnv env;
  env.set("QUILLO_MCP_AUTOLAUNCH", "1");
  env.set("QUILLO_SOCK", "/run/q.sock");
  // NoTransport reports the socket as not listening at the given path and declines to launch, even
  // with autolaunch on.
  NoTransport transport;
  auto attempt = transport.exchange(socket_path(), "{}\n");
  ASSERT_FALSE(attempt);
  EXPECT_EQ(attempt.error().display(), "no Quillo running (socket /run/q.sock: NotFound)");
  EXPECT_FALSE(transport.launch_app());

  AppBridge bridge(std::make_shared<NoTransport>());
  for (const char* method : {"list_tabs", "read", "quit"}) {
    // Each method tried ends as NoLiveApp rather than a reply.
    EXPECT_TRUE(std::holds_alternative<NoLiveApp>(bridge.request(method, Json::object()))) << method;
  }
  // call_app turns a missing app into a successful ToolAnswer that carries a no_live_app failure
  // and the bare payload of kind and version.
  auto answer = call_app(bridge, "read", "read", Json{{"path", "a.md"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->payload, (Json{{"kind", "read"}, {"v", 1}}));
  ASSERT_TRUE(answer->failure);
  EXPECT_EQ(answer->failure->code, "no_live_app");
  EXPECT_EQ(answer->failure->message, "no Quillo app is running for `read`");
}

// Runs call_app against a bridge whose transport holds a single scripted answer, with empty
// params.
ToolAnswer call_with(std::expected<std::string, SocketError> frame, std::string_view method, std::string_view kind) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers = {std::move(frame)};
  AppBridge bridge(transport);
  return call_app(bridge, method, kind, Json::object());
}

TEST(CallApp, ResultObjectMembersJoinThePayload) {
  // Members of an object result are merged into the payload beside kind and v; arrays, strings and
  // null add nothing; result members named kind or v replace the defaults.
  const std::vector<std::pair<std::string, Json>> cases = {
      {R"({"tab_id":"t1","reloaded":false})", {{"kind", "open"}, {"reloaded", false}, {"tab_id", "t1"}, {"v", 1}}},
      {R"([1,2])", {{"kind", "open"}, {"v", 1}}},
      {R"("text")", {{"kind", "open"}, {"v", 1}}},
      {R"(null)", {{"kind", "open"}, {"v", 1}}},
      {R"({"kind":"other","v":9})", {{"kind", "other"}, {"v", 9}}},
  };
  for (const auto& [result, payload] : cases) {
    auto answer = call_with("RESULT " + result, "open", "open");
    ASSERT_TRUE(answer) << result;
    EXPECT_FALSE(answer->failure) << result;
    EXPECT_EQ(answer->payload, payload) << result;
  }
}

TEST(CallApp, FailuresKeepTheBarePayload) {
  // The literal id 1 matches because a fresh bridge numbers its first request 1.
  auto refused = call_with(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"bad params","data":1}})",
                           "set_theme", "set_theme");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->payload, (Json{{"kind", "set_theme"}, {"v", 1}}));
  // An app error becomes a tool failure whose message is the code, a colon and the app's message,
  // with the error data left out of it.
  EXPECT_EQ(refused->failure->code, "app_error");
  EXPECT_EQ(refused->failure->message, "-32602: bad params");

  auto nobody_there = call_with(nobody(), "close", "close_tab");
  ASSERT_TRUE(nobody_there);
  EXPECT_EQ(nobody_there->payload, (Json{{"kind", "close_tab"}, {"v", 1}}));
  // The message names the app method `close`, while the payload kind is the tool's close_tab.
  EXPECT_EQ(nobody_there->failure->message, "no Quillo app is running for `close`");

  auto broken = call_with(R"({"jsonrpc":"2.0","id":1,"result":1,"error":{"code":1,"message":"m"}})", "save", "save");
  // An envelope violation is not a tool failure but a ToolError of kind Transport, so the call
  // yields no answer at all.
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ToolError::Kind::Transport);
  EXPECT_EQ(broken.error().display(),
            "transport error: reply violates the JSON-RPC envelope: both `result` and `error` present");
}

}  // namespace
}  // namespace quillo::tools
