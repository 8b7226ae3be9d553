#include "flowchart.hpp"

#include "layout.hpp"
#include "parse.hpp"
#include "svg.hpp"

namespace quillo::mermaid::flowchart {

bool detect(std::string_view keyword) {
  return keyword == "graph" || keyword == "flowchart" || keyword == "flowchart-v2" ||
         keyword == "flowchart-elk";
}

std::expected<std::string, ChainedError> render(const Preamble& preamble) {
  auto chart = parse(preamble);
  if (!chart) return std::unexpected(chart.error());
  auto scene = lay_out(*chart, preamble.config);
  if (!scene) return std::unexpected(scene.error());
  return write_svg(*scene);
}

}  // namespace quillo::mermaid::flowchart
