// Windows: starts a program in a console of its own and sends it a console
// event while the program is held at a point of its run.
//
//   console_event_parent HOW EVENT BYTES WAIT PROGRAM
//
// The program runs in the current directory with its standard output on a
// pipe of the smallest size: after BYTES bytes of it are read, nothing more
// is, so that its next console write waits. Then the event comes. HOW says
// what the program was given at its start:
//   handled     nothing: the program handles the event as it chooses
//   ignored     control-C ignored, inherited from this process
//   new-group   a new process group, in which control-C is ignored
// EVENT says which event, and how it comes:
//   control-C      GenerateConsoleCtrlEvent to every process of the console
//   control-BREAK  the same; where the console cannot send it (wine's
//                  answers error 6), as a console delivers each event: a
//                  thread of the program started at the system's routine
//                  for console events (CtrlRoutine)
//   close          the window-close event, in that second way: a program
//                  cannot close the window of a console (wine makes none
//                  without a display)
//   control-C/routine
//                  control-C in that second way alone: the step at which
//                  a process that ignores control-C passes it by (wine's
//                  console does not even send it to a process started so)
// After the event the parent waits up to WAIT milliseconds for the
// program's end, then reads on, so that a run that goes on through the
// event can finish.
//
// The program's standard output and error are passed on to this process's
// own, and this process ends with the program's exit status, so that a
// caller sees the run as if it had started it. A fault of this parent
// itself ends it with E0000000 plus a number.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr DWORD kParentFault = 0xE0000000u;

HANDLE originalOut = INVALID_HANDLE_VALUE;
HANDLE originalErr = INVALID_HANDLE_VALUE;

void writeAll(HANDLE to, const std::string& bytes) {
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

[[noreturn]] void fault(DWORD number, const char* what) {
  writeAll(originalErr, std::string("console_event_parent: ") + what + ": error " + std::to_string(GetLastError()) +
                            "\r\n");
  ExitProcess(kParentFault + number);
}

// This parent lives through the event it sends.
BOOL WINAPI survive(DWORD) { return TRUE; }

std::string readSome(HANDLE pipe, size_t bytes) {
  std::string text;
  char buffer[4096];
  while (text.size() < bytes) {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(bytes - text.size() < sizeof buffer ? bytes - text.size() : sizeof buffer);
    if (!ReadFile(pipe, buffer, ask, &got, nullptr) || got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

// The event as a console delivers it: a thread of the program that starts
// at the system's routine for console events, with the event's number.
// The routine lies in a system library, which every process of a session
// has at the same address.
void startEventRoutine(HANDLE process, DWORD type) {
  HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "CtrlRoutine") : nullptr));
  if (routine == nullptr) fault(7, "CtrlRoutine");
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(type)), 0, nullptr);
  if (thread == nullptr) fault(8, "CreateRemoteThread");
  CloseHandle(thread);
}

void sendEvent(const std::string& event, HANDLE process) {
  if (event == "control-C") {
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) fault(5, "GenerateConsoleCtrlEvent");
  } else if (event == "control-BREAK") {
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) startEventRoutine(process, CTRL_BREAK_EVENT);
  } else if (event == "control-C/routine") {
    startEventRoutine(process, CTRL_C_EVENT);
  } else {
    startEventRoutine(process, CTRL_CLOSE_EVENT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  originalOut = GetStdHandle(STD_OUTPUT_HANDLE);
  originalErr = GetStdHandle(STD_ERROR_HANDLE);
  const std::string how = argc == 6 ? argv[1] : "";
  const std::string event = argc == 6 ? argv[2] : "";
  if ((how != "handled" && how != "ignored" && how != "new-group") ||
      (event != "control-C" && event != "control-BREAK" && event != "close" && event != "control-C/routine")) {
    writeAll(originalErr,
             "usage: console_event_parent handled|ignored|new-group control-C|control-BREAK|close|control-C/routine "
             "BYTES WAIT PROGRAM\r\n");
    return 2;
  }
  const size_t holdAfter = std::strtoul(argv[3], nullptr, 10);
  const DWORD wait = std::strtoul(argv[4], nullptr, 10);

  // A console of its own: the event reaches only the processes in it.
  FreeConsole();
  if (!AllocConsole()) fault(1, "AllocConsole");
  if (!SetConsoleCtrlHandler(survive, TRUE) || (how == "ignored" && !SetConsoleCtrlHandler(nullptr, TRUE))) {
    fault(2, "SetConsoleCtrlHandler");
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 1) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    fault(3, "CreatePipe");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::string program = argv[5];
  for (char& c : program) {
    if (c == '/') c = '\\';
  }
  std::string commandLine = "\"" + program + "\"";
  const DWORD flags = how == "new-group" ? CREATE_NEW_PROCESS_GROUP : 0;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                      &process))
    fault(4, "CreateProcess");
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(input);

  std::string err;
  std::thread errReader([&] { err = readSome(errRead, SIZE_MAX); });
  std::string out = readSome(outRead, holdAfter);
  // The run now waits in its next console write.
  sendEvent(event, process.hProcess);
  WaitForSingleObject(process.hProcess, wait);
  out += readSome(outRead, SIZE_MAX);
  errReader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  writeAll(originalOut, out);
  writeAll(originalErr, err);
  ExitProcess(status);
}
