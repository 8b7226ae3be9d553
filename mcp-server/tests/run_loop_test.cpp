/*
 * Tests `McpServer::run`, which reads newline-separated messages from one file descriptor and
 * writes reply lines to another. The cases cover how lines are split, empty input, invalid UTF-8
 * ending the loop, parse errors not ending it, lines larger than one read, reply order across many
 * lines, and an output whose reader has gone.
 */
#include "server.hpp"
#include "test_registry.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillo {
namespace {

// Runs the loop over `input` through temporary files and gives everything written.
std::string run_loop(const std::string& input) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  // The input must be flushed and rewound so that `run` reads it from the start through the
  // descriptor.
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  McpServer("0.6.3", testing::fake_registry()).run(fileno(in), fileno(out));
  std::string written;
  // `run` wrote through the descriptor, so the output file is rewound and read back in 4096-byte
  // chunks until `fread` returns 0.
  std::rewind(out);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, out)) > 0;) written.append(chunk, got);
  std::fclose(in);
  std::fclose(out);
  return written;
}

const std::string kPing = R"({"id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

TEST(RunLoop, SplitsOnLineFeedAndOneCarriageReturn) {
  // "\r\n" ends a line just as "\n" does, the empty line between "\n\n" gets no reply, and the
  // last ping is answered even without a line feed, so there are three pongs.
  EXPECT_EQ(run_loop(kPing + "\r\n" + kPing + "\n\n" + kPing), kPong + "\n" + kPong + "\n" + kPong + "\n");
}

TEST(RunLoop, EmptyInputWritesNothing) { EXPECT_EQ(run_loop(""), ""); }

TEST(RunLoop, InvalidUtf8EndsTheLoopSilently) {
  // The byte 0xff on the second line stops the loop with no output, so the ping after it is never
  // answered.
  EXPECT_EQ(run_loop(kPing + "\n\"\xff\"\n" + kPing + "\n"), kPong + "\n");
}

TEST(RunLoop, ParseErrorDoesNotStopTheLoop) {
  const std::string out = run_loop("{\n" + kPing + "\n");
  // The lone "{" gets a -32700 reply with a null id, and the ping that follows is still answered.
  EXPECT_TRUE(out.starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)")) << out;
  EXPECT_TRUE(out.ends_with(kPong + "\n"));
}

TEST(RunLoop, LinesLongerThanTheReadBuffer) {
  // The line carries 3 << 20 = 3,145,728 padding bytes and must be put back together across
  // several reads.
  const std::string big = R"({"id":"x","method":"ping","pad":")" + std::string(3 << 20, 'p') + "\"}";
  EXPECT_EQ(run_loop(big + "\n" + kPing), R"({"id":"x","jsonrpc":"2.0","result":{}})"
                                              "\n" + kPong + "\n");
}

TEST(RunLoop, ManyShortLinesKeepTheirOrder) {
  std::string input, expected;
  for (int i = 0; i < 20000; ++i) {
    input += R"({"id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n";
    expected += R"({"id":)" + std::to_string(i) + R"(,"jsonrpc":"2.0","result":{}})" "\n";
  }
  EXPECT_EQ(run_loop(input), expected);
}

TEST(RunLoop, ClosedOutputIsIgnored) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  std::FILE* in = std::tmpfile();
  std::fputs((kPing + "\n" + kPing + "\n").c_str(), in);
  std::fflush(in);
  std::rewind(in);
  // Ignoring SIGPIPE turns those writes into errors instead of a signal that ends the process; the
  // test passes if `run` returns.
  std::signal(SIGPIPE, SIG_IGN);
  McpServer("0.6.3", testing::fake_registry()).run(fileno(in), pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::fclose(in);
}

}  // namespace
}  // namespace quillo
