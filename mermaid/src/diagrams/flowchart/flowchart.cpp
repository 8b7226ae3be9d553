/*
 * Recognises the four flowchart header keywords for the diagram type registered in flowchart.hpp,
 * and render returns an error for every input.
 */
#include "flowchart.hpp"

namespace quillo::mermaid::flowchart {

bool detect(std::string_view keyword) {
  return keyword == "graph" || keyword == "flowchart" || keyword == "flowchart-v2" ||
         keyword == "flowchart-elk";
}

std::expected<std::string, ChainedError> render(const Preamble&) {
  return std::unexpected(ChainedError("flowcharts are not drawn yet"));
}

}  // namespace quillo::mermaid::flowchart
