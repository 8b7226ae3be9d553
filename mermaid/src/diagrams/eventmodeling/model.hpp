#pragma once
// An event model as written: time frames in timeline order, each an entity (UI, processor,
// command, read model or event) with its identifier, the frames it explicitly draws from and
// the data shown in its box. Notes, given/when/then blocks and entity declarations are read
// and not drawn, as in Mermaid.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::eventmodeling {

enum class EntityType { Ui, Processor, Command, ReadModel, Event };

struct Frame {
  std::string id;  // the frame's number as written ("01")
  bool reset = false;  // a reset frame starts a new flow: nothing points into it
  EntityType type = EntityType::Ui;
  std::string name_space;  // the part before '.' of a two-part identifier, else empty
  std::string name;        // what the box shows in bold
  std::vector<std::string> sources;  // frame ids after `->>`
  bool has_data = false;
  std::vector<std::string> data;  // the data's lines, inline or from a `data` block
};

struct Model {
  std::string title;  // read, not drawn (Mermaid draws none)
  std::vector<Frame> frames;
};

// Each frame is a box along one timeline; past this the picture is tens of thousands of pixels wide.
inline constexpr std::size_t kMaxFrames = 2000;
// Lines of one data block; each is a line of its box.
inline constexpr std::size_t kMaxDataLines = 500;
// `->>` sources of one frame.
inline constexpr std::size_t kMaxSources = 100;

/// Reads the model after `preamble`'s header line and resolves data references. Errors name
/// the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::eventmodeling
