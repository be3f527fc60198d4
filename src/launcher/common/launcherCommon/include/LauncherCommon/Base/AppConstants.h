#pragma once

#include <string>

namespace launcher_common {

// The reason a client gives when the user ends it on purpose. Every source that includes this
// header has its own copy; the start-up program itself never reads it.
const std::string kUserExitReason = "user_exit";

} // namespace launcher_common
