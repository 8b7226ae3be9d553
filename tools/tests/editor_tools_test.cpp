// The fifteen editor tools through the registry: catalogue, the params they send,
// list_tabs' reply check, and a session against the fake editor.
#include "quillo/tools/editor_tools.hpp"

#include "editor_test_support.hpp"
#include "fake_editor.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillo::tools {
namespace {

using testing::FakeEditor;
using testing::Misbehaviour;
using testing::ScopedEnv;
using testing::ScratchDir;

// The registry lists these fifteen tools last, in this order. close_tab is sent to the editor as
// the method "close".
const std::vector<std::string> kEditorTools = {"list_tabs", "open",      "read",      "find",    "section",
                                               "edit",      "save",      "reload",    "state",   "set_theme",
                                               "view_mode", "set_vim",   "logs",      "quit",    "close_tab"};

// The set-up matches AppSocketTest: autolaunch off and a private socket path. The registry is
// built once for each test, and dir must be declared before sock, which is derived from it.
class EditorToolsTest : public ::testing::Test {
 protected:
  EditorToolsTest() {
    env.set("QUILLO_SOCK", sock);
    env.set("QUILLO_MCP_AUTOLAUNCH", std::nullopt);
  }

  // A ToolAnswer's error covers invalid arguments and transport faults. Its value holds the
  // payload, plus an optional business failure such as no_live_app.
  ToolAnswer call(std::string_view tool, Json arguments) {
    AppBridge bridge = testing::short_bridge();
    return registry->call(tool, bridge, arguments);
  }

  // payload_of records a test failure unless the call succeeded with no business failure. After a
  // failed call it returns null, so the caller's comparison fails too instead of reading an empty
  // expected.
  Json payload_of(std::string_view tool, Json arguments) {
    auto answer = call(tool, std::move(arguments));
    EXPECT_TRUE(answer) << tool << ": " << (answer ? "" : answer.error().display());
    if (!answer) return nullptr;
    // gtest streams the message only when the expectation fails, that is when failure is set, so
    // the dereference is reached only then.
    EXPECT_FALSE(answer->failure) << tool << ": " << answer->failure->message;
    return answer->payload;
  }

  std::expected<ToolRegistry, std::string> registry = build_registry();
  ScratchDir dir;
  std::string sock = dir / "q.sock";
  ScopedEnv env;
};

TEST_F(EditorToolsTest, CatalogueOrderAndFlags) {
  ASSERT_TRUE(registry);
  std::vector<std::string> names = registry->names();
  ASSERT_GE(names.size(), kEditorTools.size());
  // Only the last fifteen names are kept. For example, with 20 names the first 5 are erased.
  names.erase(names.begin(), names.end() - static_cast<long>(kEditorTools.size()));
  EXPECT_EQ(names, kEditorTools);
  const std::set<std::string> read_only = {"list_tabs", "read", "find", "section", "state", "logs"};
  for (const auto& name : kEditorTools) {
    const ToolSpec* spec = registry->find(name);
    // Every tool is mutating except the six read-only ones.
    EXPECT_EQ(spec->mutating, !read_only.contains(name)) << name;
    const Json output = spec->output_schema();
    EXPECT_EQ(output["properties"]["kind"]["const"], name);
    EXPECT_EQ(output["required"][0], "v");
  }
}

// The required arrays are compared whole, so their order matters. A tool without required inputs
// has no "required" member, and value() then returns a null Json that equals nullptr.
TEST_F(EditorToolsTest, SchemasCarryTheirRequiredMembersInOrder) {
  const std::vector<std::tuple<std::string, Json, Json>> cases = {
      {"list_tabs", nullptr, {"v", "kind", "tabs", "count"}},
      {"edit", {"path", "start_line", "end_line", "content"}, {"v", "kind", "applied", "size_after", "is_dirty"}},
      {"find", {"pattern"}, {"v", "kind", "hits"}},
      {"state", nullptr,
       {"v", "kind", "active_path", "active_title", "is_dirty", "view_mode", "theme", "vim", "wrap", "open_paths"}},
      {"logs", nullptr, {"v", "kind", "lines"}},
      {"close_tab", {"path"}, {"v", "kind", "applied"}},
  };
  for (const auto& [name, input_required, output_required] : cases) {
    const ToolSpec* spec = registry->find(name);
    const Json input = spec->input_schema();
    EXPECT_EQ(input.value("required", Json()), input_required) << name;
    EXPECT_EQ(spec->output_schema()["required"], output_required) << name;
  }
  // list_tabs forbids extra input members, while state's schema allows them, which is why state
  // accepts the "ignored" member below.
  EXPECT_EQ(registry->find("list_tabs")->input_schema(),
            (Json{{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", false}}));
  EXPECT_EQ(registry->find("state")->input_schema(), (Json{{"type", "object"}, {"properties", Json::object()}}));
  EXPECT_EQ(registry->find("quit")->output_schema()["properties"]["applied"],
            registry->find("close_tab")->output_schema()["properties"]["applied"]);
}

// Each row pairs the arguments given with the params the editor receives. A wrong-typed text
// becomes "" and a wrong-typed flag becomes false. Unknown members are dropped. find's paths and
// edit's line numbers pass through unchanged. logs keeps tail only when it is a non-negative
// integer, up to the uint64 maximum.
TEST_F(EditorToolsTest, ArgumentsAreReadLenientlyAndEveryParamIsSent) {
  struct Case {
    std::string tool;
    Json arguments;
    Json sent;
  };
  const std::vector<Case> cases = {
      {"list_tabs", Json::object(), Json::object()},
      {"open", {{"path", nullptr}}, {{"path", ""}}},
      {"read", {{"path", "a.md"}, {"extra", 1}}, {{"path", "a.md"}}},
      {"find", {{"pattern", "x"}}, {{"pattern", "x"}, {"paths", Json::array()}, {"literal", false}, {"case_sensitive", false}}},
      {"find", {{"pattern", 3}, {"paths", "notes.md"}, {"literal", true}, {"case_sensitive", "yes"}},
       {{"pattern", ""}, {"paths", "notes.md"}, {"literal", true}, {"case_sensitive", false}}},
      {"find", {{"pattern", "x"}, {"paths", nullptr}}, {{"pattern", "x"}, {"paths", nullptr}, {"literal", false}, {"case_sensitive", false}}},
      {"section", {{"path", "a.md"}, {"heading", false}}, {{"path", "a.md"}, {"heading", ""}}},
      {"edit", {{"path", "a.md"}, {"start_line", "3"}, {"end_line", -1}, {"content", 5}},
       {{"path", "a.md"}, {"start_line", "3"}, {"end_line", -1}, {"content", ""}}},
      {"save", {{"path", "a.md"}}, {{"path", "a.md"}}},
      {"reload", {{"path", "a.md"}, {"force", "yes"}}, {{"path", "a.md"}, {"force", false}}},
      {"reload", {{"path", "a.md"}, {"force", true}}, {{"path", "a.md"}, {"force", true}}},
      {"close_tab", {{"path", "a.md"}}, {{"path", "a.md"}}},
      {"state", {{"ignored", true}}, Json::object()},
      {"set_theme", {{"theme", 3}}, {{"theme", ""}}},
      {"set_theme", {{"theme", "neon"}}, {{"theme", "neon"}}},
      {"view_mode", {{"mode", "cycle"}}, {{"mode", "cycle"}}},
      {"set_vim", {{"enabled", "true"}}, {{"enabled", false}}},
      {"set_vim", {{"enabled", nullptr}}, {{"enabled", false}}},
      {"logs", Json::object(), {{"tail", nullptr}}},
      {"logs", {{"tail", 20}}, {{"tail", 20}}},
      {"logs", {{"tail", 0}}, {{"tail", 0}}},
      {"logs", {{"tail", 1000}}, {{"tail", 1000}}},
      {"logs", {{"tail", -5}}, {{"tail", nullptr}}},
      {"logs", {{"tail", 2.5}}, {{"tail", nullptr}}},
      {"logs", {{"tail", "20"}}, {{"tail", nullptr}}},
      {"logs", {{"tail", 18446744073709551615ull}}, {{"tail", 18446744073709551615ull}}},
      {"quit", Json::object(), {{"force", false}}},
  };
  // One peer answers {} to every request, so only the sent params and method are checked.
  FakeEditor peer(sock);
  peer.misbehave(Misbehaviour::FixedResult);
  peer.answer_with(Json::object());
  for (const auto& c : cases) {
    auto answer = call(c.tool, c.arguments);
    ASSERT_TRUE(answer) << c.tool;
    EXPECT_EQ(peer.last_params(), c.sent) << c.tool << " " << c.arguments.dump();
    const std::string method = c.tool == "close_tab" ? "close" : c.tool;
    EXPECT_EQ(peer.requests().back()["method"], method);
  }
}

// Each case removes one required member. The tool rejects the call before sending, so the peer
// records no request at all.
TEST_F(EditorToolsTest, MissingRequiredArgumentsSendNothing) {
  FakeEditor peer(sock);
  for (const auto& [tool, member] : std::vector<std::pair<std::string, std::string>>{
           {"set_vim", "enabled"}, {"edit", "start_line"}, {"section", "heading"}, {"set_theme", "theme"}}) {
    Json arguments = {{"path", "a.md"}, {"start_line", 1}, {"end_line", 1}, {"content", ""}, {"heading", "h"},
                      {"theme", "dark"}, {"enabled", true}};
    arguments.erase(member);
    auto answer = call(tool, arguments);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().display(), "invalid arguments: missing required argument: " + member);
  }
  EXPECT_TRUE(peer.requests().empty());
}

// The arguments hold every required member, so no tool fails validation. With nothing listening,
// each call still returns a value whose failure is no_live_app. list_tabs adds an empty tab list
// with count 0, while the others carry only v and kind.
TEST_F(EditorToolsTest, WithNoAppEveryToolReportsNoLiveApp) {
  const Json arguments = {{"path", "a.md"}, {"pattern", "x"}, {"heading", "h"}, {"start_line", 1}, {"end_line", 1},
                          {"content", ""}, {"theme", "dark"}, {"mode", "edit"}, {"enabled", true}};
  for (const auto& tool : kEditorTools) {
    auto answer = call(tool, arguments);
    ASSERT_TRUE(answer) << tool;
    ASSERT_TRUE(answer->failure) << tool;
    EXPECT_EQ(answer->failure->code, "no_live_app");
    if (tool == "list_tabs") {
      EXPECT_EQ(answer->failure->message, "no Quillo app is running to list tabs");
      EXPECT_EQ(answer->payload, (Json{{"count", 0}, {"kind", "list_tabs"}, {"tabs", Json::array()}, {"v", 1}}));
    } else {
      const std::string method = tool == "close_tab" ? "close" : tool;
      EXPECT_EQ(answer->failure->message, "no Quillo app is running for `" + method + "`");
      EXPECT_EQ(answer->payload, (Json{{"kind", tool}, {"v", 1}}));
    }
  }
}

// tab builds a record with exactly the five fields that a parsed tab list keeps.
Json tab(std::string path, bool active) {
  return {{"path", path}, {"title", path}, {"is_dirty", false}, {"view_mode", "both"}, {"active", active}};
}

// The editor may reply with a bare array or with an object holding tabs. Either way, extra members
// such as tab_id and other are dropped from the payload.
TEST_F(EditorToolsTest, ListTabsAcceptsBothReplyShapes) {
  Json with_extra = tab("b.md", true);
  with_extra["tab_id"] = "t2";
  const Json records = Json::array({tab("a.md", false), with_extra});
  const Json expected = {{"count", 2}, {"kind", "list_tabs"}, {"tabs", {tab("a.md", false), tab("b.md", true)}}, {"v", 1}};
  FakeEditor peer(sock);
  peer.misbehave(Misbehaviour::FixedResult);
  for (const Json& result : {records, Json{{"tabs", records}, {"other", 1}}}) {
    peer.answer_with(result);
    EXPECT_EQ(payload_of("list_tabs", Json::object()), expected);
  }
}

// read_tab_list reports a single fault. A record that both lacks title and has an integer
// view_mode reports the type fault. A bad second record fails the whole list.
TEST(ReadTabList, FaultsUseTheJsonLibraryWording) {
  Json no_active = tab("a.md", true);
  no_active.erase("active");
  Json dirty_text = tab("a.md", true);
  dirty_text["is_dirty"] = "no";
  Json two_faults = tab("a.md", true);
  two_faults.erase("title");
  two_faults["view_mode"] = 2;
  const std::vector<std::pair<Json, std::string>> cases = {
      {true, "invalid type: boolean `true`, expected struct ListTabsResult"},
      {nullptr, "invalid type: null, expected struct ListTabsResult"},
      {"tabs", "invalid type: string \"tabs\", expected struct ListTabsResult"},
      {2.5, "invalid type: floating point `2.5`, expected struct ListTabsResult"},
      {-3, "invalid type: integer `-3`, expected struct ListTabsResult"},
      {Json::object(), "missing field `tabs`"},
      {{{"tabs", Json::object()}}, "invalid type: map, expected a sequence"},
      {Json::array({7}), "invalid type: integer `7`, expected struct TabInfo"},
      {Json::array({Json::array()}), "invalid type: sequence, expected struct TabInfo"},
      {Json::array({no_active}), "missing field `active`"},
      {Json::array({dirty_text}), "invalid type: string \"no\", expected a boolean"},
      {Json::array({two_faults}), "invalid type: integer `2`, expected a string"},
      {Json::array({tab("a.md", true), no_active}), "missing field `active`"},
  };
  for (const auto& [result, fault] : cases) {
    auto tabs = read_tab_list(result);
    ASSERT_FALSE(tabs) << result.dump();
    EXPECT_EQ(tabs.error(), fault) << result.dump();
  }
}

// There are three failure layers. A malformed result becomes bad_reply, and an error reply becomes
// app_error as "code: message"; both are business failures that keep the empty list payload. An
// envelope violation such as a wrong id fails the call itself as a transport error.
TEST_F(EditorToolsTest, ListTabsFailures) {
  FakeEditor peer(sock);
  const Json empty = {{"count", 0}, {"kind", "list_tabs"}, {"tabs", Json::array()}, {"v", 1}};
  peer.misbehave(Misbehaviour::FixedResult);
  peer.answer_with(true);
  auto malformed = call("list_tabs", Json::object());
  ASSERT_TRUE(malformed && malformed->failure);
  EXPECT_EQ(malformed->failure->code, "bad_reply");
  EXPECT_EQ(malformed->failure->message,
            "malformed list_tabs reply: invalid type: boolean `true`, expected struct ListTabsResult");
  EXPECT_EQ(malformed->payload, empty);

  peer.misbehave(Misbehaviour::ErrorReply);
  auto refused = call("list_tabs", Json::object());
  ASSERT_TRUE(refused && refused->failure);
  EXPECT_EQ(refused->failure->code, "app_error");
  EXPECT_EQ(refused->failure->message, "-32602: bad params");
  EXPECT_EQ(refused->payload, empty);

  peer.misbehave(Misbehaviour::WrongId);
  auto broken = call("list_tabs", Json::object());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().display(), "transport error: reply id 2 does not match request id 1");
}

// Each step depends on the editor state left by the steps before it.
TEST_F(EditorToolsTest, ASessionWithTheEditor) {
  FakeEditor peer(sock);
  EXPECT_EQ(payload_of("open", {{"path", "/w/a.md"}}),
            (Json{{"kind", "open"}, {"reloaded", false}, {"tab_id", "t1"}, {"v", 1}}));
  EXPECT_EQ(payload_of("edit", {{"path", "/w/a.md"}, {"start_line", 1}, {"end_line", 1}, {"content", "# Title\nbody"}}),
            (Json{{"applied", true}, {"is_dirty", true}, {"kind", "edit"}, {"size_after", 13}, {"v", 1}}));
  EXPECT_EQ(payload_of("read", {{"path", "/w/a.md"}})["content"], "# Title\nbody\n");
  // "BODY" matches "body" because case_sensitive defaults to false.
  EXPECT_EQ(payload_of("find", {{"pattern", "BODY"}})["hits"],
            Json::array({{{"column", 1}, {"line", 2}, {"path", "/w/a.md"}, {"text", "body"}}}));
  EXPECT_EQ(payload_of("section", {{"path", "/w/a.md"}, {"heading", "title"}})["level"], 1);
  // While the edit is unsaved, quit is refused with -32000. After the save it is applied.
  auto refused = call("quit", Json::object());
  ASSERT_TRUE(refused && refused->failure);
  EXPECT_EQ(refused->failure->message, "-32000: unsaved edits");
  EXPECT_EQ(payload_of("save", {{"path", "/w/a.md"}})["was_dirty"], true);
  EXPECT_EQ(payload_of("list_tabs", Json::object())["tabs"], Json::array({{{"active", true},
                                                                           {"is_dirty", false},
                                                                           {"path", "/w/a.md"},
                                                                           {"title", "a.md"},
                                                                           {"view_mode", "both"}}}));
  EXPECT_EQ(payload_of("view_mode", {{"mode", "cycle"}})["mode"], "edit");
  EXPECT_EQ(payload_of("set_theme", {{"theme", "dark"}})["theme"], "dark");
  EXPECT_EQ(payload_of("set_vim", {{"enabled", true}})["enabled"], true);
  const Json state = payload_of("state", Json::object());
  EXPECT_EQ(state["active_path"], "/w/a.md");
  EXPECT_EQ(state["view_mode"], "edit");
  // tail 2 returns the last two log lines, the state request and this logs request itself.
  EXPECT_EQ(payload_of("logs", {{"tail", 2}})["lines"], Json::array({"request state", "request logs"}));
  EXPECT_EQ(payload_of("close_tab", {{"path", "/w/a.md"}})["applied"], true);
  // Closing the same path a second time finds no tab, so applied is false.
  EXPECT_EQ(payload_of("close_tab", {{"path", "/w/a.md"}})["applied"], false);
  EXPECT_EQ(payload_of("quit", Json::object())["applied"], true);
  EXPECT_TRUE(peer.quit_requested());
}

}  // namespace
}  // namespace quillo::tools
