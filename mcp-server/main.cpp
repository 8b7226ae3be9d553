// quillo-mcp-server: serves the tool catalogue over MCP on stdio, or lists the tools.

#include "server.hpp"

#include "quillo/highlight/highlight.hpp"
#include "quillo/tools/registry.hpp"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "0.6.3";
constexpr int kUsageStatus = 2;

enum class Command { Stdio, Tools };

// Help lists the subcommands before the options, and a subcommand's usage line
// names the program too ("quillo-mcp-server stdio").
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_description(app) + make_usage(app, std::move(name)) + make_positionals(app) +
           make_subcommands(app, mode) + make_groups(app, mode) + "\n" + make_footer(app);
  }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    if (name.empty() && app->get_parent() != nullptr) name = app->get_parent()->get_name() + " " + app->get_name();
    return CLI::Formatter::make_usage(app, std::move(name));
  }
};

// Keeps the protocol stream to ourselves: the replies go to a private duplicate of
// descriptor 1, and descriptor 1 itself is pointed at standard error, so a linked
// library that prints (fontconfig, librsvg, GLib's default log handler) cannot
// corrupt it. The duplicate is close-on-exec, so child processes never see it.
int claim_protocol_output() {
  const int protocol_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return protocol_fd;
}

int serve() {
  auto registry = quillo::tools::build_registry();
  if (!registry) {
    std::cerr << registry.error() << '\n';
    return 1;
  }
  const int protocol_fd = claim_protocol_output();
  // The highlighter's index and themes load while the client is still starting up, so the
  // first code block only pays for its own grammar; a call that needs them sooner waits.
  std::jthread preload([] {
    const auto& resources = quillo::highlight::HighlightResources::get();
    resources.code_theme(quillo::highlight::CodeColors::Light);
    resources.code_theme(quillo::highlight::CodeColors::Dark);
  });
  quillo::McpServer server(kVersion, std::move(*registry));
  server.run(STDIN_FILENO, protocol_fd);
  return 0;
}

int list_tools() {
  auto registry = quillo::tools::build_registry();
  if (!registry) {
    std::cerr << registry.error() << '\n';
    return 1;
  }
  std::string out;
  for (const auto& name : registry->names()) out += name + '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that closes its end must not kill us in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app{"Quillo MCP server", "quillo-mcp-server"};
  app.set_version_flag("-V,--version", std::string("quillo-mcp-server ") + kVersion, "Print version");
  app.require_subcommand(1);
  app.formatter(std::make_shared<HelpFormatter>());

  Command command = Command::Stdio;
  app.add_subcommand("stdio", "Run in stdio transport mode (default, for MCP clients)")
      ->callback([&] { command = Command::Stdio; });
  app.add_subcommand("tools", "Print the list of available tools")->callback([&] { command = Command::Tools; });

  std::string help_topic;
  auto* help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  help->add_option("subcommand", help_topic, "The subcommand whose help to print");

  if (argc <= 1) {
    std::cerr << app.help();
    return kUsageStatus;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageStatus;
  }

  if (help->parsed()) {
    if (help_topic.empty()) {
      std::cout << app.help();
      return 0;
    }
    for (const auto* sub : app.get_subcommands({})) {
      if (sub->get_name() == help_topic) {
        std::cout << sub->help(app.get_name());
        return 0;
      }
    }
    std::cerr << "error: unrecognized subcommand '" << help_topic << "'\n\n" << app.help();
    return kUsageStatus;
  }
  return command == Command::Tools ? list_tools() : serve();
}
