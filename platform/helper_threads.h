// Second threads for the parts of a run that split their work in two: the
// caller starts one and goes on with its own share at once.
#pragma once

#include <functional>
#include <thread>

namespace vardo::platform {

// Starts `work` on a thread of its own, put first on a processor other than
// the caller's where the system lets a program choose: a new thread is
// otherwise queued behind its busy caller, and on the virtual machines this
// program runs on it waited there 1 to 5 ms, most of a short share of work
// (measured; see bench/README.md). Once running it may go anywhere again.
// Throws std::system_error where no thread can be had, as std::thread does.
std::thread startHelperThread(std::function<void()> work);

// Joins the thread when the scope is left, however it is left: a scope whose
// own share of the work can end the call that it is in (a failure made to end
// one call, not the process) must not leave the helper running on its data.
struct JoinAtEnd {
  std::thread& thread;
  ~JoinAtEnd() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace vardo::platform
