/*
 * Maps a console event to a signal and sends it to the whole process, not to one thread.
 */
#include "tests/support/event_sending.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vardo::testing {

void sendConsoleEventToThisProcess(platform::ConsoleEvent event) {
  int signalNumber = SIGTERM;
  switch (event) {
    case platform::ConsoleEvent::controlC:
      signalNumber = SIGINT;
      break;
    case platform::ConsoleEvent::controlBreak:
      signalNumber = SIGQUIT;
      break;
    case platform::ConsoleEvent::windowClose:
      signalNumber = SIGHUP;
      break;
    case platform::ConsoleEvent::terminationRequest:
      // Keeps the SIGTERM that signalNumber started with, so this case has nothing to assign.
      break;
  }
  if (kill(getpid(), signalNumber) != 0) ADD_FAILURE() << "kill";
}

}  // namespace vardo::testing
