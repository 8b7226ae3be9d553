// quillo-mermaid <in.mmd> <out.png> [--svg <out.svg>]: renders one diagram the way render_png does,
// to look at the result and time it. Part of the build only.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "quillo/mermaid/render.hpp"

namespace {

// Why `path` could not be written, or the empty text. Only a regular file, or nothing, is
// replaced: opening a FIFO would wait for a reader.
std::string write_file(const std::string& path, const char* data, std::size_t size) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return "not a regular file";
  std::ofstream out(path, std::ios::binary);
  out.write(data, std::streamsize(size));
  return out ? std::string() : std::string("the write failed");
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, svg_output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--svg" && i + 1 < argc) {
      svg_output = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << "usage: quillo-mermaid <in.mmd> <out.png> [--svg <out.svg>]\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "could not read " << input << '\n';
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto start = std::chrono::steady_clock::now();
  auto png = quillo::mermaid::render_png(source);
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  if (!png) {
    std::cerr << png.error().full_chain() << '\n';
    return 1;
  }
  if (!svg_output.empty()) {
    auto svg = quillo::mermaid::render_svg(source);
    if (const auto failed = svg ? write_file(svg_output, svg->data(), svg->size()) : std::string(); !failed.empty()) {
      std::cerr << "could not write " << svg_output << ": " << failed << '\n';
    }
  }
  if (const auto failed = write_file(output, reinterpret_cast<const char*>(png->data()), png->size()); !failed.empty()) {
    std::cerr << "could not write " << output << ": " << failed << '\n';
    return 1;
  }
  std::cerr << output << ": " << png->size() << " bytes in " << elapsed.count() << " ms\n";
  return 0;
}
