/*
 * Finds cycle-closing arcs with an explicit-stack depth-first walk from each unvisited node in
 * order: a node stays Open while it is on the stack, and any arc reaching an Open node is marked
 * as a back arc.
 */
#include "back_arcs.hpp"

namespace quillo::mermaid::layout {

std::vector<bool> back_arcs(const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& out,
                            std::size_t arc_count) {
  enum class Mark : unsigned char { New, Open, Done };
  std::vector<Mark> mark(out.size(), Mark::New);
  std::vector<bool> back(arc_count, false);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next outgoing arc to look at
  for (std::size_t root = 0; root < out.size(); ++root) {
    if (mark[root] != Mark::New) continue;
    mark[root] = Mark::Open;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == out[node].size()) {
        mark[node] = Mark::Done;
        stack.pop_back();
        continue;
      }
      const auto [head, arc] = out[node][next++];
      // Arcs reaching a Done node stay unmarked; a self-loop finds its own node Open, so it is
      // marked.
      if (mark[head] == Mark::Open) {
        back[arc] = true;
      } else if (mark[head] == Mark::New) {
        mark[head] = Mark::Open;
        stack.emplace_back(head, 0);
      }
    }
  }
  return back;
}

}  // namespace quillo::mermaid::layout
