#include "platform/helper_threads.h"

#include <utility>

namespace vardo::platform {

// The Windows scheduler puts a new thread on an idle processor when there
// is one.
std::thread startHelperThread(std::function<void()> work) { return std::thread(std::move(work)); }

}  // namespace vardo::platform
