// Runs a program in each directory of a list, one after another, and keeps
// what each run left: RESULTS/ID.out and RESULTS/ID.err (its standard output
// and error) and RESULTS/ID.status ("exit N" with the whole status, "signal
// N", "timeout", or "cannot start E").
//
//   cross_runner PROGRAM LIST RESULTS
//
// LIST holds lines "ID<tab>DIRECTORY". One runner serves many runs, so that
// under wine the runs cost a process start each and not a wine start.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// A run that takes longer has hung: small cases take well under a second.
constexpr auto kTimeout = std::chrono::seconds(120);

#ifdef _WIN32

// Converts UTF-8 in two calls: the first only measures, the second fills. The length is passed
// explicitly, so no terminating null is counted into the result, and empty text gives an empty
// string.
std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

// The handle is inheritable so that the child can write to it, and CREATE_ALWAYS empties a file
// left by an earlier run.
HANDLE createOutput(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

std::string runIn(const std::string& program, const std::string& directory, const std::string& results,
                  const std::string& id) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
  HANDLE out = createOutput(results + "\\" + id + ".out");
  HANDLE err = createOutput(results + "\\" + id + ".err");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring application = wide(program);
  // Quoted so that a program path with blanks stays one argument. CreateProcessW may write into
  // this buffer, hence a string of its own and not a constant.
  std::wstring commandLine = L"\"" + application + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      wide(directory).c_str(), &startup, &process);
  // Read before the CloseHandle calls, which could overwrite the last error.
  const DWORD startError = GetLastError();
  CloseHandle(input);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return "cannot start " + std::to_string(startError);
  std::string status;
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(kTimeout.count() * 1000)) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only starts the ending; the wait makes sure the process is gone before the
    // next run begins.
    WaitForSingleObject(process.hProcess, INFINITE);
    status = "timeout";
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The whole 32-bit code is kept: C0000005 becomes "exit 3221225477", which the comparison in
    // cross_cases reads as "exit 5".
    status = "exit " + std::to_string(code);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status;
}

#else

std::string runIn(const std::string& program, const std::string& directory, const std::string& results,
                  const std::string& id) {
  // A relative RESULTS still counts from the runner's own directory, because the child opens both
  // files before its chdir. A relative PROGRAM counts from the case directory, since execl comes
  // after it.
  const std::string outPath = results + "/" + id + ".out", errPath = results + "/" + id + ".err";
  const pid_t pid = fork();
  if (pid < 0) return "cannot start fork";
  if (pid == 0) {
    const int input = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Failures in the child reach the parent only as a status: 126 when preparing the run fails,
    // 127 when execl does. _exit leaves the stdio buffers copied from the parent unflushed.
    if (input < 0 || out < 0 || err < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  int status = 0;
  // The pause between polls doubles from 200 microseconds until it is at least 20 milliseconds, so
  // it settles at 25.6. Short runs are noticed quickly and long ones cost little polling.
  auto pause = std::chrono::microseconds(200);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so that no zombie remains.
      waitpid(pid, &status, 0);
      return "timeout";
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cross_runner PROGRAM LIST RESULTS\n");
    return 2;
  }
  std::ifstream list(argv[2]);
  if (!list) {
    std::fprintf(stderr, "cross_runner: cannot read %s\n", argv[2]);
    return 2;
  }
  const std::string separator =
#ifdef _WIN32
      "\\";
#else
      "/";
#endif
  std::string line;
  while (std::getline(list, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string id = line.substr(0, tab);
    const std::string status = runIn(argv[1], line.substr(tab + 1), argv[3], id);
    std::ofstream(std::string(argv[3]) + separator + id + ".status") << status << '\n';
  }
  // The programs' own failures are only recorded in the status files; they don't change this
  // result.
  return 0;
}
