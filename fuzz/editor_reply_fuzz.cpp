// The check every reply frame from the editor application passes: UTF-8, one JSON
// value within the nesting limit, the JSON-RPC response form and the request's id.
#include "quillo/tools/app_socket.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto result = quillo::tools::decode_reply(frame, 7);
  if (!result) (void)result.error().display();
  return 0;
}
