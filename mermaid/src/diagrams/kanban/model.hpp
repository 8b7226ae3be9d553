#pragma once
// A Kanban board as written: columns in order, each with its cards and their metadata.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::kanban {

enum class Priority { None, VeryHigh, High, Medium, Low, VeryLow };

struct Card {
  std::string id;
  std::string text;
  std::string ticket;
  std::string assigned;
  Priority priority = Priority::None;
};

struct Column {
  std::string id;
  std::string title;
  std::vector<Card> cards;
};

struct Model {
  std::vector<Column> columns;
  std::string ticket_base_url;  // `kanban.ticketBaseUrl`, "#TICKET#" standing for the ticket
};

// Columns sit side by side and cards stack; past these the board is wider or taller than any
// page that could show it.
inline constexpr std::size_t kMaxColumns = 100;
inline constexpr std::size_t kMaxCards = 2000;

/// Reads the board after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::kanban
