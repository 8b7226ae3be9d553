// The socket client against a peer that plays the editor, well and badly.
#include "quillo/tools/app_bridge.hpp"

#include "editor_test_support.hpp"
#include "fake_editor.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::tools {
namespace {

using testing::FakeEditor;
using testing::Misbehaviour;
using testing::ScopedEnv;
using testing::ScratchDir;
using Kind = SocketError::Kind;

// The fixture points QUILLO_SOCK at a socket inside a fresh scratch folder and unsets
// QUILLO_MCP_AUTOLAUNCH. Each test therefore starts with autolaunch off and a path that no other
// test uses.
class AppSocketTest : public ::testing::Test {
 protected:
  AppSocketTest() {
    env.set("QUILLO_SOCK", sock);
    env.set("QUILLO_MCP_AUTOLAUNCH", std::nullopt);
  }

  // The text a request ends with: the reply as JSON, "no live app", or the failure.
  std::string outcome_text(std::string_view method = "state") {
    // Each call builds a new bridge with short_limits. A timeout case then costs at most about the
    // one-second reply limit.
    AppBridge bridge = testing::short_bridge();
    AppOutcome outcome = bridge.request(method, Json::object());
    if (auto* reply = std::get_if<AppReply>(&outcome)) return to_compact_json(reply->result);
    if (std::holds_alternative<NoLiveApp>(outcome)) return "no live app";
    // This branch covers an AppError: a reply the peer sent with an `error` member, shown as its
    // code and message.
    if (auto* error = std::get_if<AppError>(&outcome)) return "app error " + std::to_string(error->code) + ": " + error->message;
    // Any other alternative is read as a TransportFailure. std::get throws std::bad_variant_access
    // if the outcome holds something else.
    return std::get<TransportFailure>(outcome).text;
  }

  // Declaration order matters here. sock is built from dir, so dir must be declared first. Members
  // are destroyed in reverse, so env restores the variables before the folder is removed.
  ScratchDir dir;
  std::string sock = dir / "q.sock";
  ScopedEnv env;
};

// Each case checks only a prefix of the outcome. The success cases compare the start of the
// compact JSON result, and the parse-error cases stop before the column number.
TEST_F(AppSocketTest, EveryPeerBehaviourGivesItsOutcome) {
  struct Case {
    Misbehaviour misbehaviour;
    std::string expected;  // prefix of the outcome text
  };
  const std::vector<Case> cases = {
      {Misbehaviour::None, R"({"active_path":null,)"},
      {Misbehaviour::SplitReply, R"({"active_path":null,)"},
      {Misbehaviour::TrailingBytes, R"({"active_path":null,)"},
      {Misbehaviour::NoLineFeed, R"({"active_path":null,)"},
      {Misbehaviour::SlowReply, "timed out waiting for a reply from the Quillo app"},
      {Misbehaviour::CloseWithoutReply, "socket I/O error: connection closed before a reply arrived"},
      {Misbehaviour::OversizedFrame, "reply frame too large: read 1025 bytes, limit 1024"},
      {Misbehaviour::NotUtf8, "reply is not valid UTF-8"},
      {Misbehaviour::NotJson, "reply is not valid JSON: parse error at line 1, column "},
      {Misbehaviour::TruncatedJson, "reply is not valid JSON: parse error at line 1, column "},
      {Misbehaviour::BadVersion, "reply violates the JSON-RPC envelope: missing or unsupported `jsonrpc` version"},
      {Misbehaviour::MissingId, "reply violates the JSON-RPC envelope: missing or non-integer `id`"},
      {Misbehaviour::BothResultAndError, "reply violates the JSON-RPC envelope: both `result` and `error` present"},
      {Misbehaviour::NeitherResultNorError, "reply violates the JSON-RPC envelope: neither `result` nor `error`"},
      {Misbehaviour::BadErrorObject, "reply violates the JSON-RPC envelope: `error` member is not a valid"},
      {Misbehaviour::WrongId, "reply id 2 does not match request id 1"},
      {Misbehaviour::ErrorReply, "app error -32602: bad params"},
  };
  // A new peer is made in each iteration, so a misbehaviour set for one case never carries into
  // the next.
  for (const auto& c : cases) {
    FakeEditor peer(sock);
    peer.misbehave(c.misbehaviour);
    const std::string got = outcome_text();
    // The enum is cast to int so that the failing case is named in the message.
    EXPECT_TRUE(got.starts_with(c.expected)) << "behaviour " << static_cast<int>(c.misbehaviour) << ": " << got;
  }
}

// The peer offers 10 MiB, far more than the limit, and reading must still stop once the limit is
// passed. The reply limit is raised so that the result is FrameTooLarge, not a reply timeout.
TEST_F(AppSocketTest, AnOversizedReplyIsNotReadPastTheLimit) {
  FakeEditor peer(sock);
  peer.misbehave(Misbehaviour::OversizedFrame);
  peer.oversized_bytes = 10 * 1024 * 1024;
  auto limits = testing::short_limits();
  limits.reply = std::chrono::seconds(20);  // the peer needs a while to produce 10 MiB
  UnixSocketTransport transport(limits);
  auto frame = transport.exchange(sock, "{}\n");
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().kind, Kind::FrameTooLarge);
  // 1025 is max_reply_bytes (1024 in short_limits) plus one. Reading stops at the first byte over
  // the limit instead of draining the whole frame.
  EXPECT_EQ(frame.error().bytes_read, 1025u);
}

TEST_F(AppSocketTest, AReplyOfExactlyTheLimitIsAccepted) {
  FakeEditor peer(sock);
  peer.misbehave(Misbehaviour::FixedResult);
  // The bare envelope is 36 characters long.
  const std::string envelope = R"({"id":1,"jsonrpc":"2.0","result":""})";
  // 1024 − 36 = 988 filler bytes bring the envelope with its result to exactly the 1024-byte
  // limit.
  peer.answer_with(std::string(1024 - envelope.size(), 'a'));
  // The outcome is the result as compact JSON, a quoted string: 988 + 2 = 990 characters.
  EXPECT_EQ(outcome_text().size(), 1024 - envelope.size() + 2);
}

// If nothing listens at the path, the outcome is NoLiveApp and no file appears there. An empty
// path and a path under a missing folder also give NoLiveApp, not a transport failure.
TEST_F(AppSocketTest, NoSocketMeansNoLiveAppAndCreatesNothing) {
  EXPECT_EQ(outcome_text(), "no live app");
  EXPECT_FALSE(std::filesystem::exists(sock));
  for (const std::string& path : {std::string(), dir / "missing/dir/q.sock"}) {
    env.set("QUILLO_SOCK", path);
    EXPECT_EQ(outcome_text(), "no live app") << path;
  }
}

// Calling transport.exchange directly exposes the classified SocketError. outcome_text shows how
// the bridge maps the same failures: a refused connect becomes no live app, and a listener that
// never accepts becomes a connect timeout.
TEST_F(AppSocketTest, ConnectFailuresAreClassified) {
  UnixSocketTransport transport(testing::short_limits());
  {
    FakeEditor peer(sock, FakeEditor::Listen::Refusing);
    EXPECT_EQ(transport.exchange(sock, "{}\n").error().display(),
              "no Quillo running (socket " + sock + ": ConnectionRefused)");
    EXPECT_EQ(outcome_text(), "no live app");
  }
  {
    FakeEditor peer(sock, FakeEditor::Listen::NeverAccepting);
    EXPECT_EQ(outcome_text(), "timed out connecting to the Quillo socket");
  }
  // The test expects NotFound here, so once both peers are dropped no socket is left at the path.
  EXPECT_EQ(transport.exchange(sock, "{}\n").error().display(), "no Quillo running (socket " + sock + ": NotFound)");
  // A 200-character path is longer than a Unix socket address can hold, so the failure is an Io
  // error carrying the system's ENAMETOOLONG text.
  EXPECT_EQ(transport.exchange(std::string(200, 'a'), "{}\n").error().display(), "socket I/O error: File name too long");
}

// Root passes every permission check, so as root the connect runs in a child that
// has become nobody; the scratch folder (mode 0700, owned by root) then denies it.
std::string connect_as_unprivileged(const std::string& sock) {
  // The child's result comes back over this pipe. The child writes either "connected" or the
  // error's display text, then leaves with _exit.
  int pipe_ends[2];
  // Returning text that can never equal the expected message makes a pipe failure fail the test.
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string text = "could not drop privileges";
    // setgid has to come first. Once the uid is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      UnixSocketTransport transport(testing::short_limits());
      auto frame = transport.exchange(sock, "{}\n");
      text = frame ? "connected" : frame.error().display();
    }
    // The write's result is discarded. The parent sees whatever bytes arrived, so a short or
    // failed write surfaces as a mismatched string.
    [[maybe_unused]] auto written = ::write(pipe_ends[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char chunk[256];
  // The parent has closed its write end, so read returns 0 only when the child exits. The loop
  // gathers the whole text, in chunks of up to 256 bytes.
  for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

TEST_F(AppSocketTest, ADeniedSocketIsReported) {
  FakeEditor peer(sock);
  // As root, chmod would not stop the connect, so the check runs in the dropped-privilege child
  // instead.
  if (::geteuid() == 0) {
    EXPECT_EQ(connect_as_unprivileged(sock), "permission denied connecting to Quillo socket " + sock);
    return;
  }
  // Connecting to a Unix socket needs write permission on it. With mode 0 the connect fails with
  // EACCES, which is reported as permission denied.
  ASSERT_EQ(::chmod(sock.c_str(), 0), 0);
  EXPECT_EQ(outcome_text(), "permission denied connecting to Quillo socket " + sock);
}

// ENOENT and ECONNREFUSED both read "no Quillo running" but keep distinct kinds. EACCES gives the
// permission text, EAGAIN counts as a connect timeout, and an unlisted errno such as ENOMEM falls
// to Io.
TEST(ClassifyConnectError, MapsPlatformErrors) {
  EXPECT_EQ(classify_connect_error(ENOENT, "/s").display(), "no Quillo running (socket /s: NotFound)");
  EXPECT_EQ(classify_connect_error(ECONNREFUSED, "/s").display(), "no Quillo running (socket /s: ConnectionRefused)");
  EXPECT_EQ(classify_connect_error(EACCES, "/s").display(), "permission denied connecting to Quillo socket /s");
  EXPECT_EQ(classify_connect_error(EAGAIN, "/s").kind, Kind::ConnectTimeout);
  EXPECT_EQ(classify_connect_error(ENOMEM, "/s").kind, Kind::Io);
}

TEST_F(AppSocketTest, APeerThatNeverReadsTimesOutTheWrite) {
  FakeEditor peer(sock);
  peer.misbehave(Misbehaviour::NeverRead);
  UnixSocketTransport transport(testing::short_limits());
  // A 32 MiB request is more than the socket buffers absorb while the peer never reads. The write
  // therefore blocks until the 500 ms write limit ends it.
  const std::string huge_request(32 * 1024 * 1024, ' ');
  EXPECT_EQ(transport.exchange(sock, huge_request).error().display(), "timed out writing request to the Quillo socket");
}

class AutolaunchTest : public AppSocketTest {
 protected:
  // Autolaunch is turned on for every derived test, and QUILLO_FAKE_EDITOR_IDLE_MS is set to 5000.
  AutolaunchTest() {
    env.set("QUILLO_MCP_AUTOLAUNCH", "yes");
    env.set("QUILLO_FAKE_EDITOR_IDLE_MS", "5000");
  }
};

// No socket exists at first, so the request launches QUILLO_APP and retries. A fresh editor lists
// no tabs. The final quit must be applied.
TEST_F(AutolaunchTest, StartsTheAppAndRetries) {
  env.set("QUILLO_APP", QUILLO_FAKE_EDITOR);
  EXPECT_EQ(outcome_text("list_tabs"), "[]");
  EXPECT_EQ(outcome_text("quit"), R"({"applied":true})");
}

// With QUILLO_APP unset, the app is looked up as `quillo` on PATH. The first PATH entry does not
// exist, so the search has to move on to the symlink in bin.
TEST_F(AutolaunchTest, FindsTheAppOnPath) {
  const std::string bin = dir / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::create_symlink(QUILLO_FAKE_EDITOR, bin + "/quillo");
  env.set("QUILLO_APP", std::nullopt);
  env.set("PATH", "/nonexistent:" + bin);
  EXPECT_EQ(outcome_text("list_tabs"), "[]");
  EXPECT_EQ(outcome_text("quit"), R"({"applied":true})");
}

TEST_F(AutolaunchTest, GivesUpWhenTheAppCannotStartOrNeverListens) {
  const std::string not_executable = dir / "app.txt";
  std::FILE* file = std::fopen(not_executable.c_str(), "w");
  std::fclose(file);
  // These three apps never serve: a missing file, an empty file without execute permission, and
  // /bin/true, which exits without listening. launch_wait of 300 ms bounds each wait for the
  // socket.
  for (const std::string& app : {dir / "missing-app", not_executable, std::string("/bin/true")}) {
    env.set("QUILLO_APP", app);
    auto limits = testing::short_limits();
    limits.launch_wait = std::chrono::milliseconds(300);
    AppBridge bridge = testing::short_bridge(limits);
    EXPECT_TRUE(std::holds_alternative<NoLiveApp>(bridge.request("state", Json::object()))) << app;
  }
  // With no QUILLO_APP and no `quillo` anywhere on PATH, there is nothing to launch.
  env.set("QUILLO_APP", std::nullopt);
  env.set("PATH", dir / "nowhere");
  EXPECT_EQ(outcome_text(), "no live app");
}

TEST_F(AutolaunchTest, AutolaunchOffNeverStartsTheApp) {
  // "no" keeps autolaunch off even though QUILLO_APP names a working editor, so the socket never
  // appears.
  env.set("QUILLO_MCP_AUTOLAUNCH", "no");
  env.set("QUILLO_APP", QUILLO_FAKE_EDITOR);
  EXPECT_EQ(outcome_text(), "no live app");
  EXPECT_FALSE(std::filesystem::exists(sock));
}

}  // namespace
}  // namespace quillo::tools
