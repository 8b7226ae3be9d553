#pragma once

#include <string>

namespace quillo::tools {

/// A random version-4 UUID from the operating system's cryptographic source, as 36
/// lower-case characters (8-4-4-4-12).
std::string new_uuid_v4();

}  // namespace quillo::tools
