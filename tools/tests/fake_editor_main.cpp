// quillo-fake-editor: serves the editor socket at the place the server looks for it
// (QUILLO_SOCK, HOME or the fixed fallback) until a successful `quit`, or until no
// connection arrived for QUILLO_FAKE_EDITOR_IDLE_MS milliseconds (default 60 000).
#include "fake_editor.hpp"
#include "quillo/tools/app_socket.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const char* idle_text = std::getenv("QUILLO_FAKE_EDITOR_IDLE_MS");
  const long idle_ms = idle_text != nullptr ? std::atol(idle_text) : 60'000;
  try {
    quillo::testing::FakeEditor editor(quillo::tools::socket_path());
    editor.wait_until_quit_or_idle(std::chrono::milliseconds(idle_ms));
  } catch (const std::exception& error) {
    std::cerr << "quillo-fake-editor: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
