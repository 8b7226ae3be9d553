// Sankey syntax: after `sankey` or `sankey-beta`, one CSV row `source,target,value` per line.
// Fields may be quoted ("a, b" with "" for a quote); blank lines are skipped.
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/numbers.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::sankey {
namespace {

// One CSV field. `text` holds the value with quotes undone, and `at` is the rest of the line from
// where the field starts, so an error can point at the field's column.
struct Field {
  std::string text;
  std::string_view at;  // where it starts in the line, for errors
};

// Walks the preamble's lines after the header, turning each row into a Flow, then checks the flows
// for a cycle. Errors go through the inherited `error` and `limit` helpers, and the result comes
// from the inherited `finish`.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    expect_bare_header("expected nothing after the keyword");
    // `line_` is a 0-based index into `preamble_.lines`; flows store it plus one.
    for (line_ = preamble_.header_line + 1; line_ < preamble_.lines.size(); ++line_) {
      const std::string_view line = trim(preamble_.lines[line_]);
      if (line.empty() || line.starts_with("%%")) continue;
      row(line);
    }
    // The empty-diagram error is raised only when no row failed, so input whose rows were all
    // wrong is not also blamed for having none.
    if (diagnostics_.empty() && model_.flows.empty()) {
      error(preamble_.header_line, preamble_.lines[preamble_.header_line], "expected at least one 'source,target,value' row");
    }
    // Runs only when every row parsed, so a cycle is never reported alongside row errors.
    if (diagnostics_.empty()) find_cycle();
    return finish(std::move(model_));
  }

 private:
  // Example: `"a, b",c,3` gives the fields `a, b`, `c` and `3`. `a,b,` gives three fields whose
  // last is empty, and that empty field then fails as a number.
  void row(std::string_view line) {
    std::vector<Field> fields;
    std::size_t i = 0;
    while (true) {
      Field field{{}, line.substr(i)};
      // A quote opens a quoted field only as the field's very first character: after `a, "b"` the
      // space comes first, so the field is read unquoted and keeps its quotes.
      if (i < line.size() && line[i] == '"') {
        std::size_t j = i + 1;
        while (true) {
          if (j >= line.size()) return error(line_, line.substr(i), "unclosed '\"' in a field");
          // A doubled quote inside a quoted field stands for one literal quote; the bounds check
          // keeps a closing quote at the end of the line from being read as a doubled one.
          if (line[j] == '"' && j + 1 < line.size() && line[j + 1] == '"') {
            field.text += '"';
            j += 2;
          } else if (line[j] == '"') {
            break;
          } else {
            field.text += line[j++];
          }
        }
        // Steps past the closing quote and any blanks; what follows must be a comma or the end of
        // the line.
        i = j + 1;
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i < line.size() && line[i] != ',') return error(line_, line.substr(i), "expected ',' after a quoted field");
      } else {
        // `std::min` turns `npos` (no more commas) into the end of the line.
        const std::size_t comma = std::min(line.find(',', i), line.size());
        field.text = std::string(trim(line.substr(i, comma - i)));
        i = comma;
      }
      fields.push_back(std::move(field));
      // A comma at the very end still leads to one more, empty, field on the next pass.
      if (i >= line.size()) break;
      ++i;  // the comma
    }
    if (fields.size() != 3) {
      return error(line_, line, "expected 'source,target,value' but found " + std::to_string(fields.size()) + " fields");
    }
    if (fields[0].text.empty() || fields[1].text.empty()) return error(line_, line, "a flow needs a source and a target");
    // Trimmed again because quoted fields keep their spaces.
    const std::string_view value_text = trim(fields[2].text);
    const auto value = read_number(value_text);
    if (!value) return error(line_, fields[2].at, value.error() + " but found '" + std::string(value_text) + "'");
    // Zero is accepted; only negative values are rejected.
    if (*value < 0) return error(line_, fields[2].at, "a flow's value must not be negative");
    // The flow limit is checked before `node` is called, so a row over that limit adds no nodes.
    if (model_.flows.size() == kMaxFlows) return limit(line_, line, errors::too_many("flows", kMaxFlows));
    const auto source = node(fields[0].text), target = node(fields[1].text);
    if (!source || !target) return limit(line_, line, errors::too_many("nodes", kMaxNodes));
    model_.flows.push_back({*source, *target, *value, line_ + 1});
  }

  // Returns the existing index for a name already seen. Otherwise it appends the name, and returns
  // `nullopt` only when a new name would pass `kMaxNodes`; names already seen still resolve at the
  // limit. Names are compared exactly, so `A` and `a` are two nodes.
  std::optional<std::size_t> node(const std::string& name) {
    const auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    if (model_.nodes.size() == kMaxNodes) return std::nullopt;
    index_.emplace(name, model_.nodes.size());
    model_.nodes.push_back(name);
    return model_.nodes.size() - 1;
  }

  // Flows must run one way: a cycle has no left-to-right order. Names the nodes of the first
  // cycle found, at the line of its first flow.
  void find_cycle() {
    const std::size_t n = model_.nodes.size();
    // `out[n]` lists the indices of the flows leaving node `n`.
    std::vector<std::vector<std::size_t>> out(n);  // flow indices
    for (std::size_t f = 0; f < model_.flows.size(); ++f) out[model_.flows[f].source].push_back(f);
    // Open marks nodes on the current search path, so a flow into an Open node closes a cycle.
    // Done nodes are never entered again, so each node is pushed at most once.
    enum class Mark { New, Open, Done };
    std::vector<Mark> mark(n, Mark::New);
    std::vector<std::size_t> via(n, 0);  // the flow that reached each open node
    for (std::size_t start = 0; start < n; ++start) {
      if (mark[start] != Mark::New) continue;
      // Iterative depth-first search: (node, next outgoing flow to try).
      std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
      mark[start] = Mark::Open;
      while (!stack.empty()) {
        // The reference is taken afresh each pass because `emplace_back` below may move the
        // stack's storage.
        auto& [node, next] = stack.back();
        if (next == out[node].size()) {
          mark[node] = Mark::Done;
          stack.pop_back();
          continue;
        }
        const std::size_t flow = out[node][next++];
        const std::size_t target = model_.flows[flow].target;
        // A self-flow such as `a,a,1` is caught here at once, since `start` is already Open; it is
        // reported as `a -> a`.
        if (mark[target] == Mark::Open) return report_cycle(stack, target, flow);
        if (mark[target] == Mark::New) {
          mark[target] = Mark::Open;
          via[target] = flow;
          stack.emplace_back(target, 0);
        }
      }
    }
  }

  // `stack` holds the path from the search's start to the current node, and the cycle is its tail
  // from `first`. Example: with flows a→b, b→c and c→a the stack is [a, b, c] and `first` is a,
  // giving `a -> b -> c -> a`. The error is placed at the closing flow's line, turned back into a
  // 0-based index.
  void report_cycle(const std::vector<std::pair<std::size_t, std::size_t>>& stack, std::size_t first,
                    std::size_t closing_flow) {
    std::string names;
    std::size_t i = 0;
    while (stack[i].first != first) ++i;
    for (; i < stack.size(); ++i) names += model_.nodes[stack[i].first] + " -> ";
    names += model_.nodes[first];
    const std::size_t line = model_.flows[closing_flow].line - 1;
    error(line, preamble_.lines[line], "the flows form a cycle: " + names);
  }

  Model model_;
  // Maps each name to its position in `model_.nodes`; `node` keeps the two in step.
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::sankey
