// Windows: starts a program in a console of its own and sends that console
// a control-C while the program is held at a point of its run.
//
//   console_event_parent HOW BYTES PROGRAM
//
// The program runs in the current directory with its standard output on a
// pipe of the smallest size: after BYTES bytes of it are read, nothing more
// is, so that its next console write waits. Then control-C goes to every
// process of the console. HOW says what the program was given at its start:
//   handled     nothing: the program handles the event as it chooses
//   ignored     control-C ignored, inherited from this process
//   new-group   a new process group, in which control-C is ignored
// For "handled" the parent waits for the program's end without reading on;
// otherwise it waits a second and then reads on, so that an ignored event
// lets the run finish.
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

}  // namespace

int main(int argc, char** argv) {
  originalOut = GetStdHandle(STD_OUTPUT_HANDLE);
  originalErr = GetStdHandle(STD_ERROR_HANDLE);
  if (argc != 4) {
    writeAll(originalErr, "usage: console_event_parent handled|ignored|new-group BYTES PROGRAM\r\n");
    return 2;
  }
  const std::string how = argv[1];
  const size_t holdAfter = std::strtoul(argv[2], nullptr, 10);

  // A console of its own: the event reaches only the processes in it.
  FreeConsole();
  if (!AllocConsole()) fault(1, "AllocConsole");
  if (how == "ignored") {
    if (!SetConsoleCtrlHandler(nullptr, TRUE)) fault(2, "SetConsoleCtrlHandler");
  } else if (!SetConsoleCtrlHandler(survive, TRUE)) {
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
  std::string program = argv[3];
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
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) fault(5, "GenerateConsoleCtrlEvent");
  if (how == "handled") {
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
      fault(6, "the program did not end after the event");
    }
  } else {
    Sleep(1000);
  }
  out += readSome(outRead, SIZE_MAX);
  errReader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  writeAll(originalOut, out);
  writeAll(originalErr, err);
  ExitProcess(status);
}
