// The least that any program doing the run's job must pay, as a command to
// time beside the run: every input read once, in order, into a buffer used
// again (as cat reads it), then each output's bytes written into a new file
// beside its name and synced to disk before the file is closed, which a
// program that keeps its outputs whole through a power loss cannot skip.
// The bytes written are those last read: what they hold costs nothing.
//
//   job_floor [--output PATH BYTES]... -- INPUT...
//
// The new files are PATH.floor, removed again before exit. Exits 0, or 1
// with a line on standard error when a file cannot be read or written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "job_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

struct Output {
  std::string path;
  int64_t bytes;
};

void readWhole(const char* path, char* buffer) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) fail(path);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kBufferBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path);
    if (got == 0) break;
  }
  ::close(fd);
}

void writeSynced(const Output& output, const char* buffer) {
  const std::string name = output.path + ".floor";
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail(name);
  for (int64_t done = 0; done < output.bytes;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(output.bytes - done, kBufferBytes));
    const ssize_t put = ::write(fd, buffer, want);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail(name);
    done += put;
  }
  if (::fsync(fd) != 0) fail(name);
  ::close(fd);
  ::unlink(name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Output> outputs;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--output") == 0 && i + 2 < argc) {
      outputs.push_back({argv[i + 1], std::strtoll(argv[i + 2], nullptr, 10)});
      i += 2;
      continue;
    }
    std::fprintf(stderr, "usage: job_floor [--output PATH BYTES]... -- INPUT...\n");
    return 2;
  }
  std::vector<char> buffer(kBufferBytes);
  for (++i; i < argc; ++i) readWhole(argv[i], buffer.data());
  for (const Output& output : outputs) writeSynced(output, buffer.data());
  return 0;
}
