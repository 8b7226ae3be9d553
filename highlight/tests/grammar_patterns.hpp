#pragma once
// Every pattern source a raw grammar lists (match, begin, end and while), in grammar order.

#include <string>
#include <vector>

#include "grammar.hpp"

namespace quillo::highlight::detail {

inline void collect_patterns(const Json& node, std::vector<std::string>& out) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (value.is_string() && (key == "match" || key == "begin" || key == "end" || key == "while")) {
        out.push_back(value.get<std::string>());
      } else {
        collect_patterns(value, out);
      }
    }
  } else if (node.is_array()) {
    for (const auto& item : node) collect_patterns(item, out);
  }
}

}  // namespace quillo::highlight::detail
