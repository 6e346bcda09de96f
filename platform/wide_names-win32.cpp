#include "platform/wide_names-win32.h"

#include <windows.h>

#include <vector>

namespace vardo::platform {
namespace {

// Shorter names go to the system as they are, where every version of it
// takes them.
constexpr size_t kPlainNameLimit = 240;

const std::wstring kLongPrefix = L"\\\\?\\";
const std::wstring kLongUncPrefix = L"\\\\?\\UNC\\";

}  // namespace

bool fullName(const std::wstring& name, std::wstring& full) {
  // The empty name stands for the working directory itself, as on POSIX.
  const std::wstring asked = name.empty() ? std::wstring(L".\\") : name;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD length = GetFullPathNameW(asked.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return false;
    if (length < buffer.size()) {
      full.assign(buffer.data(), length);
      return true;
    }
    buffer.resize(length + 1);  // the size asked for, which grows if the directory changed meanwhile
  }
}

std::wstring wideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::wstring systemName(const std::wstring& name) {
  if (name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0) return name;
  // The empty name names no file (not the working directory).
  std::wstring full;
  if (name.empty() || !fullName(name, full)) return name;
  if (full.size() < kPlainNameLimit || full.rfind(L"\\\\.\\", 0) == 0) return full;
  return withLongNamePrefix(full);
}

std::wstring withLongNamePrefix(const std::wstring& full) {
  if (full.rfind(kLongPrefix, 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return kLongUncPrefix + full.substr(2);
  return kLongPrefix + full;
}

std::wstring systemName(const std::string& name) { return systemName(wideFromUtf8(name)); }

std::wstring withoutLongNamePrefix(const std::wstring& name) {
  if (name.rfind(kLongUncPrefix, 0) == 0) return L"\\\\" + name.substr(kLongUncPrefix.size());
  if (name.rfind(kLongPrefix, 0) == 0) return name.substr(kLongPrefix.size());
  return name;
}

}  // namespace vardo::platform
