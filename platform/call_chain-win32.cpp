#include "platform/call_chain.h"

#include <windows.h>


#include <cstdlib>
#include <cstring>

#include "platform/wide_names-win32.h"
#include "platform/routine_names.h"

namespace vardo::platform {
namespace {

std::string imageName(HMODULE module) {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0) return {};
  std::wstring name(path, length);
  size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) name = name.substr(separator + 1);
  return utf8FromWide(name);
}

// Whether the offset lies inside the image that the module loaded.
bool insideImage(HMODULE module, uint64_t offset) {
  auto base = reinterpret_cast<const unsigned char*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return offset < nt->OptionalHeader.SizeOfImage;
}

// The exported routine that begins closest below the offset: the programs
// export every routine of their own for this listing.
const char* exportedRoutine(HMODULE module, uint64_t offset) {
  auto base = reinterpret_cast<const unsigned char*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0 || directory.Size == 0) return nullptr;
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  auto functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  const char* best = nullptr;
  DWORD bestStart = 0;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    DWORD start = functions[ordinals[i]];
    bool forwarded = start >= directory.VirtualAddress && start < directory.VirtualAddress + directory.Size;
    if (forwarded || start > offset || start < bestStart) continue;
    bestStart = start;
    best = reinterpret_cast<const char*>(base + names[i]);
  }
  return best;
}

}  // namespace

std::vector<CallFrame> activeCallFrames(int most) {
  std::vector<void*> addresses(static_cast<size_t>(most) + 1);
  // This routine itself is left out.
  USHORT count = CaptureStackBackTrace(1, static_cast<DWORD>(addresses.size()), addresses.data(), nullptr);
  std::vector<CallFrame> frames;
  for (USHORT i = 0; i < count && static_cast<int>(frames.size()) < most; ++i) {
    CallFrame frame;
    auto address = reinterpret_cast<uint64_t>(addresses[i]);
    HMODULE module = nullptr;
    // A code address outside every image means that the walk has gone past
    // the start of the thread: the chain ends there.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(addresses[i]), &module) ||
        !insideImage(module, address - reinterpret_cast<uint64_t>(module))) {
      break;
    }
    // Images may load anywhere: the offset into the image is the address
    // that stays the same from run to run.
    frame.address = address - reinterpret_cast<uint64_t>(module);
    frame.image = imageName(module);
    frame.routine = bareRoutineName(exportedRoutine(module, frame.address));
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace vardo::platform
