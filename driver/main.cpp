#include "driver/command_line.h"
#include "driver/main_sequence.h"

// Under the address sanitizer a table that cannot be had must still come
// back as a null pointer, so that the run reports 41 itself.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv) {
  // --help and --version touch no file; every other argument is ignored.
  if (auto status = vardo::answerCommandLine(argc, argv)) return *status;
  return vardo::runProgram();
}
