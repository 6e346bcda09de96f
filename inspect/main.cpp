#include "inspect/inspect_program.h"

int main(int argc, char** argv) {
  return vardo::inspect::runInspect(std::vector<std::string>(argv + 1, argv + argc));
}
