#include "tests/support/test_child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"

// How runInChild works, the same way on both systems (Windows has no fork):
// the test program is started again for the one test, with a marker in its
// environment naming the test, the index of the runInChild call within it,
// and a file that holds what the test had seen so far: the paths of the
// scratch directories it made and the results of its earlier calls. The
// child runs the test from its start; its k-th scratch directory is the
// parent's k-th, earlier calls hand back the parent's results without
// running their bodies, and the call whose index matches runs its body and
// ends the process with 0 when the body returns. The child prints nothing of
// its own, so what it writes is the body's alone.

namespace vardo::testing {
namespace {

const char kMarker[] = "VARDO_TEST_CHILD";

// What the test now running has made and seen (the parent's side; in the
// child, what it has made so far).
struct TestRecord {
  const ::testing::TestInfo* test = nullptr;
  std::vector<std::string> scratchPaths;
  std::vector<ChildResult> results;
  size_t calls = 0;
};

// In the child: what the parent handed over.
struct ChildTask {
  bool active = false;
  std::string test;
  size_t index = 0;
  std::vector<std::string> scratchPaths;
  std::vector<ChildResult> results;
  bool reached = false;
};

std::mutex recordLock;

std::filesystem::path utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

TestRecord& recordOfThisTest() {
  static TestRecord record;
  const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
  if (record.test != now) { record = TestRecord{}; record.test = now; }
  return record;
}

std::string fullName(const ::testing::TestInfo* test) {
  return test == nullptr ? std::string() : std::string(test->test_suite_name()) + "." + test->name();
}

void putText(std::ostream& out, const std::string& text) { out << text.size() << ' ' << text; }

std::string getText(std::istream& in) {
  size_t size = 0;
  in >> size;
  in.get();
  std::string text(size, '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  return text;
}

void writeState(const std::string& path, const TestRecord& record) {
  std::ofstream out(utf8Path(path), std::ios::binary);
  out << record.scratchPaths.size() << ' ';
  for (const auto& scratch : record.scratchPaths) putText(out, scratch);
  out << record.results.size() << ' ';
  for (const auto& result : record.results) {
    out << result.exitCode << ' ' << result.exitStatus << ' ' << result.termSignal << ' ';
    putText(out, result.out);
    putText(out, result.err);
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

void readState(const std::string& path, ChildTask& task) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  size_t count = 0;
  in >> count;
  for (size_t i = 0; i < count; ++i) task.scratchPaths.push_back(getText(in));
  in >> count;
  for (size_t i = 0; i < count; ++i) {
    ChildResult result;
    in >> result.exitCode >> result.exitStatus >> result.termSignal;
    result.out = getText(in);
    result.err = getText(in);
    task.results.push_back(result);
  }
}

// The marker reads "<test>#<index>#<state file>".
ChildTask readTask() {
  ChildTask task;
  const char* marker = std::getenv(kMarker);
  if (marker == nullptr) return task;
  std::string text = marker;
  size_t first = text.find('#'), second = text.find('#', first + 1);
  if (first == std::string::npos || second == std::string::npos) return task;
  task.active = true;
  task.test = text.substr(0, first);
  task.index = std::stoul(text.substr(first + 1, second - first - 1));
  readState(text.substr(second + 1), task);
  return task;
}

ChildTask& childTask() {
  static ChildTask task = readTask();
  return task;
}

bool inChildOfThisTest() {
  ChildTask& task = childTask();
  return task.active && task.test == fullName(::testing::UnitTest::GetInstance()->current_test_info());
}

std::string stateFileName() {
  std::random_device seed;
  std::mt19937_64 pick(seed());
  return (std::filesystem::temp_directory_path() / ("vardo-child-" + std::to_string(pick()) + ".state")).string();
}

}  // namespace

ChildResult runInChild(const std::function<void()>& body) {
  size_t index = 0;
  {
    std::lock_guard hold(recordLock);
    index = recordOfThisTest().calls++;
  }
  if (inChildOfThisTest()) {
    ChildTask& task = childTask();
    if (index < task.results.size() && index != task.index) return task.results[index];
    if (index == task.index) {
      task.reached = true;
      body();
      std::fflush(nullptr);
      std::_Exit(0);
    }
    std::fprintf(stderr, "runInChild: call %zu of the test came after call %zu\n", index, task.index);
    std::_Exit(125);
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) throw std::logic_error("runInChild outside a test");
  std::string state = stateFileName();
  {
    std::lock_guard hold(recordLock);
    writeState(state, recordOfThisTest());
  }
  ProgramOptions options;
  options.inheritEnvironment = true;
  options.environment.push_back(std::string(kMarker) + "=" + fullName(test) + "#" + std::to_string(index) + "#" +
                                state);
  ChildResult result = runInDirectory(std::filesystem::current_path().string(),
                                      {testProgramPath(), "--gtest_filter=" + fullName(test)}, options);
  std::error_code ignored;
  std::filesystem::remove(utf8Path(state), ignored);
  // 125: the child lost its way to the call; what it wrote says where.
  if (result.exitCode == 125 && result.err.rfind("runInChild: ", 0) == 0) ADD_FAILURE() << result.err;
  std::lock_guard hold(recordLock);
  recordOfThisTest().results.push_back(result);
  return result;
}

std::string claimScratchDirectory(bool& removeAtEnd) {
  std::lock_guard hold(recordLock);
  TestRecord& record = recordOfThisTest();
  const size_t index = record.scratchPaths.size();
  std::string path;
  removeAtEnd = true;
  if (inChildOfThisTest() && index < childTask().scratchPaths.size()) {
    // The parent's directory, left to the parent; one the parent has
    // already removed (an earlier round of a loop) is made again for the
    // round and removed after it.
    path = childTask().scratchPaths[index];
    std::error_code error;
    removeAtEnd = std::filesystem::create_directory(utf8Path(path), error);
  } else {
    path = makeScratchDirectory();
  }
  if (record.test != nullptr) record.scratchPaths.push_back(path);
  return path;
}

bool isTestChild() { return childTask().active; }

int endTestChild() {
  std::fprintf(stderr, "runInChild: the test %s never reached its call %zu\n", childTask().test.c_str(),
               childTask().index);
  return 125;
}

}  // namespace vardo::testing
