#include "tests/support/event_sending.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace vardo::testing {

void sendConsoleEventToThisProcess(platform::ConsoleEvent event) {
  DWORD type = CTRL_C_EVENT;
  switch (event) {
    case platform::ConsoleEvent::controlC:
      break;
    case platform::ConsoleEvent::controlBreak:
      type = CTRL_BREAK_EVENT;
      break;
    case platform::ConsoleEvent::windowClose:
      type = CTRL_CLOSE_EVENT;
      break;
    case platform::ConsoleEvent::terminationRequest:
      ADD_FAILURE() << "Windows has no termination request to send";
      return;
  }
  // A console starts this routine in each of its processes for an event;
  // started here, it is the event as the console would deliver it, without
  // a console of the process's own.
  HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "CtrlRoutine") : nullptr));
  if (routine == nullptr) {
    ADD_FAILURE() << "the system's console event routine (CtrlRoutine) is not there";
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(type)), 0, nullptr);
  if (thread == nullptr) {
    ADD_FAILURE() << "CreateThread: error " << GetLastError();
    return;
  }
  CloseHandle(thread);
}

}  // namespace vardo::testing
