#include "platform/console_events.h"

#include <windows.h>

#include <atomic>

#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

// The status that the system itself gives a program ended by control-C.
constexpr uint32_t kControlCExit = 0xC000013Au;

std::atomic<ConsoleEventHandler> installedHandler{nullptr};

// The system calls this on a thread of its own for each event.
BOOL WINAPI onConsoleControl(DWORD type) {
  ConsoleEventHandler handler = installedHandler.load();
  if (handler == nullptr) return FALSE;
  switch (type) {
    case CTRL_C_EVENT:
      handler(ConsoleEvent::controlC);
      break;
    case CTRL_BREAK_EVENT:
      handler(ConsoleEvent::controlBreak);
      break;
    case CTRL_CLOSE_EVENT:
      handler(ConsoleEvent::windowClose);
      break;
    default:
      return FALSE;  // log-off, shut-down: the system's default handling
  }
  return TRUE;
}

}  // namespace

int consoleEventExitStatus(ConsoleEvent event) {
  switch (event) {
    case ConsoleEvent::controlC:
      return static_cast<int>(kControlCExit);
    case ConsoleEvent::controlBreak:
      return 1;
    case ConsoleEvent::windowClose:
      return 2;
    case ConsoleEvent::terminationRequest:
      break;  // never delivered here: a process is ended from outside at once
  }
  return 1;
}

// A run started with control-C ignored (a parent's SetConsoleCtrlHandler
// with no routine, or a new process group) keeps ignoring it: the system
// then passes control-C to no routine of the process, and nothing here
// clears that setting (only SetConsoleCtrlHandler(nullptr, FALSE) would).
SystemError installConsoleEventHandler(ConsoleEventHandler handler) {
  if (SystemError planned = plannedRefusal(SystemCall::consoleEvents)) return planned;
  installedHandler.store(handler);
  if (!SetConsoleCtrlHandler(onConsoleControl, TRUE)) return lastSystemError();
  return {};
}

}  // namespace vardo::platform
