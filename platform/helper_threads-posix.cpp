#include "platform/helper_threads.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <utility>

namespace vardo::platform {

std::thread startHelperThread(std::function<void()> work) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const bool known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  const int here = sched_getcpu();
  // Set once the caller has put the thread elsewhere: the thread frees
  // itself only after that, or the caller's narrowing would hold it for good.
  // It sleeps until then rather than spin: a caller that the system holds
  // back between the start and the placement (a busy machine) would
  // otherwise cost a processor's time in calls to yield.
  auto placed = std::make_shared<std::atomic<bool>>(false);
  std::thread helper([work = std::move(work), allowed, known, placed] {
    placed->wait(false, std::memory_order_acquire);
    if (known) pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    work();
  });
  if (known && here >= 0 && CPU_ISSET(here, &allowed) && CPU_COUNT(&allowed) > 1) {
    cpu_set_t elsewhere = allowed;
    CPU_CLR(here, &elsewhere);
    // Advice only: where it is refused the thread runs where the system puts it.
    pthread_setaffinity_np(helper.native_handle(), sizeof elsewhere, &elsewhere);
  }
  placed->store(true, std::memory_order_release);
  placed->notify_one();
  return helper;
}

}  // namespace vardo::platform
