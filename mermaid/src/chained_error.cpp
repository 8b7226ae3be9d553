#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {

ChainedError::ChainedError(std::string message) : message_(std::move(message)) {}

ChainedError::ChainedError(std::string message, ChainedError cause)
    : message_(std::move(message)), cause_(std::make_shared<const ChainedError>(std::move(cause))) {}

std::string ChainedError::full_chain() const {
  std::string text = message_;
  for (const ChainedError* link = cause(); link != nullptr; link = link->cause()) {
    text += ": ";
    text += link->message();
  }
  return text;
}

}  // namespace quillo::mermaid
