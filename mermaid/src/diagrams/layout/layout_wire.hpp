#pragma once
// The messages between the renderer and its layout worker process: a graph to lay out and the
// layout (or dot's error) that comes back, as flat bytes. Both ends are the same program, so
// numbers travel in the machine's own representation; the reader still checks every length
// and index, so a truncated or garbled message is an error, never a crash.

#include <expected>
#include <string>
#include <string_view>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

struct LayoutRequest {
  GraphSpec graph;
  int attempt = 0;
};

/// The bytes of a request to lay `graph` out as dot attempt `attempt`.
std::string encode_request(const GraphSpec& graph, int attempt);
/// The request in `bytes`; fails naming what was malformed (a short message, a bad index).
std::expected<LayoutRequest, std::string> decode_request(std::string_view bytes);

/// The bytes of a reply: the layout, or dot's error message.
std::string encode_reply(const std::expected<GraphLayout, std::string>& reply);
/// The reply in `bytes`: outer error when the bytes are malformed; inner error is dot's message.
std::expected<std::expected<GraphLayout, std::string>, std::string> decode_reply(std::string_view bytes);

}  // namespace quillo::mermaid::layout
