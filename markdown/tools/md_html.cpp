// quillo-md-html: Markdown on stdin, HTML on stdout. Used by the conformance runner.
//   quillo-md-html [--options tables,footnotes,...]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quillo/markdown/html.hpp"

int main(int argc, char** argv) {
  CLI::App app{"Reads Markdown on stdin and writes its HTML on stdout."};
  std::string option_list;
  app.add_option("--options", option_list,
                 "comma-separated extensions: tables, footnotes, old_footnotes, strikethrough, tasklists, "
                 "smart_punct, heading_attributes, yaml_metadata, pluses_metadata, math, gfm, "
                 "definition_list, autolink (bare www./http(s):// links and e-mail addresses), "
                 "tagfilter (raw <script>, <style>, ... written as &lt;script>) (unknown names are ignored)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    // Help and version requests exit with 0; any real parse failure becomes 2, kept apart from the
    // 1 returned when output fails.
    return status == 0 ? 0 : 2;
  }
  quillo::markdown::Options options;
  std::stringstream names(option_list);
  // Each comma-separated name goes to enable in turn; a doubled comma passes an empty name.
  for (std::string name; std::getline(names, name, ',');) options.enable(name);

  std::string input;
  char chunk[1 << 16];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin)) input.append(chunk, n);
  std::string html = quillo::markdown::to_html(input, options);
  std::cout.write(html.data(), static_cast<std::streamsize>(html.size()));
  // Returns 1 when writing the HTML to stdout failed.
  return std::cout.good() ? 0 : 1;
}
