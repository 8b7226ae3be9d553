#include "quillo/tools/app_bridge.hpp"

namespace quillo::tools {

AppOutcome AppBridge::request(std::string_view, Json) { return NoLiveApp{}; }

bool AppBridge::launch_app() { return false; }

}  // namespace quillo::tools
