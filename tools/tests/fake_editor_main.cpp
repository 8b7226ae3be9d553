// quillo-fake-editor: serves the editor socket at the place the server looks for it
// (QUILLO_SOCK, HOME or the fixed fallback) until a successful `quit`, or until no
// connection arrived for QUILLO_FAKE_EDITOR_IDLE_MS milliseconds (default 60 000).
//
// QUILLO_FAKE_EDITOR_LISTEN = serving (default) | refusing | never_accepting
// QUILLO_FAKE_EDITOR_MISBEHAVE = none (default) | wrong_id | slow_reply | ... (see
// misbehaviour_named), applied to every request.
#include "fake_editor.hpp"
#include "quillo/tools/app_socket.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

}  // namespace

int main() {
  using quillo::testing::FakeEditor;
  std::signal(SIGPIPE, SIG_IGN);
  const long idle_ms = std::atol(env_or("QUILLO_FAKE_EDITOR_IDLE_MS", "60000").c_str());
  const std::string listen = env_or("QUILLO_FAKE_EDITOR_LISTEN", "serving");
  const auto misbehaviour = quillo::testing::misbehaviour_named(env_or("QUILLO_FAKE_EDITOR_MISBEHAVE", "none"));
  if (!misbehaviour || (listen != "serving" && listen != "refusing" && listen != "never_accepting")) {
    std::cerr << "quillo-fake-editor: unknown QUILLO_FAKE_EDITOR_LISTEN or QUILLO_FAKE_EDITOR_MISBEHAVE\n";
    return 2;
  }
  try {
    FakeEditor editor(quillo::tools::socket_path(), listen == "refusing"          ? FakeEditor::Listen::Refusing
                                                    : listen == "never_accepting" ? FakeEditor::Listen::NeverAccepting
                                                                                  : FakeEditor::Listen::Serving);
    editor.misbehave(*misbehaviour);
    editor.wait_until_quit_or_idle(std::chrono::milliseconds(idle_ms));
  } catch (const std::exception& error) {
    std::cerr << "quillo-fake-editor: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
