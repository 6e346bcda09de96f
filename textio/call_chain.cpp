/*
 * Builds the call-chain text of a failure report: a title line, then one fixed-column line per
 * active call. callChainListing takes return addresses from backtrace, resolves each through
 * dladdr to an image, a symbol and an offset, skips the frames up to the last reporting routine
 * and passes the rest to callChainLine. The title and the call lines set their widths separately,
 * so a column change has to be made in both.
 */
#include "textio/call_chain.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vardo {
namespace {

constexpr int kMaxCallLines = 20;

// Left-aligned in width columns; longer names are cut to the width.
void appendPadded(std::string& line, const std::string& text, size_t width) {
  std::string field = text.empty() ? std::string("Unknown") : text;
  if (field.size() > width) field.resize(width);
  line += field;
  // The cut above keeps field.size() at or below width, so this unsigned subtraction cannot wrap.
  line.append(width - field.size(), ' ');
}

std::string baseName(const char* path) {
  if (path == nullptr) return {};
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

// The routine's name without its argument list, so that it fits the column.
std::string routineName(const char* symbol) {
  if (symbol == nullptr) return {};
  int status = 0;
  // A symbol that is not a mangled C++ name fails here and is kept as it stands. The result comes
  // from malloc, hence the free below, which accepts null.
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : symbol;
  std::free(demangled);
  size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0) name.resize(paren);
  // "vardo::callChainListing[abi:cxx11]()" loses its parentheses, then this tag, then its scope,
  // leaving "callChainListing", the bare form isReportingRoutine compares.
  size_t tag = name.find("[abi:");
  if (tag != std::string::npos) name.resize(tag);
  size_t scope = name.rfind("::");
  if (scope != std::string::npos) name = name.substr(scope + 2);
  return name;
}

bool isReportingRoutine(const std::string& routine) {
  return routine == "callChainListing" || routine == "formatReport" || routine == "failRun";
}

}  // namespace

std::string callChainTitleLine() {
  std::string line;
  appendPadded(line, "Image", 19);
  appendPadded(line, "PC", 10);
  appendPadded(line, "Routine", 19);
  appendPadded(line, "Line", 12);
  appendPadded(line, "Source", 19);
  return line;
}

std::string callChainLine(const std::string& image, unsigned long address,
                          const std::string& routine, long line,
                          const std::string& source) {
  std::string text;
  appendPadded(text, image, 17);
  char buffer[32];
  // Only the low 32 bits are shown, so the field stays eight digits wide where unsigned long has
  // 64 bits.
  std::snprintf(buffer, sizeof buffer, "  %08lX  ", address & 0xFFFFFFFFul);
  text += buffer;
  appendPadded(text, routine, 17);
  if (line > 0) {
    std::snprintf(buffer, sizeof buffer, "  %10ld  ", line);
  } else {
    std::snprintf(buffer, sizeof buffer, "  %10s  ", "Unknown");
  }
  text += buffer;
  text += source.empty() ? std::string("Unknown") : source;
  return text;
}

std::string callChainListing() {
  void* frames[kMaxCallLines + 16];
  int count = backtrace(frames, kMaxCallLines + 16);
  if (count <= 1) return {};
  std::string listing = callChainTitleLine();
  listing += "\r\n";
  // The listing starts at the routine that met the failure, not inside the
  // reporting itself.
  struct Frame {
    std::string image, routine;
    unsigned long address;
  };
  std::vector<Frame> frames_;
  size_t first = 0;
  for (int i = 0; i < count; ++i) {
    auto pc = reinterpret_cast<unsigned long>(frames[i]);
    Dl_info info{};
    Frame frame{{}, {}, pc};
    if (dladdr(frames[i], &info) != 0) {
      frame.image = baseName(info.dli_fname);
      frame.routine = routineName(info.dli_sname);
      // Position-independent images load anywhere: the offset into the
      // image is the address that stays the same from run to run.
      if (info.dli_fbase != nullptr) frame.address = pc - reinterpret_cast<unsigned long>(info.dli_fbase);
    }
    // The last match wins: reporting routines at 0, 1 and 2 give first = 3. With no match first
    // stays 0 and the listing starts at the innermost frame.
    if (isReportingRoutine(frame.routine)) first = frames_.size() + 1;
    frames_.push_back(std::move(frame));
  }
  for (size_t i = first; i < frames_.size() && i < first + kMaxCallLines; ++i) {
    listing += callChainLine(frames_[i].image, frames_[i].address, frames_[i].routine, 0, "");
    listing += "\r\n";
  }
  return listing;
}

}  // namespace vardo
