// Names between the program (UTF-8) and the Windows file system calls
// (UTF-16), for the Windows implementation files of the layer and the
// tests that call the system themselves.
#pragma once

#include <string>

namespace vardo::platform {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const wchar_t* text, size_t length);
inline std::string utf8FromWide(const std::wstring& text) { return utf8FromWide(text.data(), text.size()); }

// The full name of a name relative to the working directory (the empty
// name: the working directory, ending in a separator), formed in a buffer
// that grows to what the system asks for; false when it cannot be formed.
bool fullName(const std::wstring& name, std::wstring& full);

// The name as the file system calls take it: its full name, with the
// prefix that lifts the 260-character limit when it is that long. Device
// names (NUL, CON, \\.\pipe\...) stay as they are.
std::wstring systemName(const std::string& name);
std::wstring systemName(const std::wstring& name);

// A full name with the long-name prefix, whatever its length.
std::wstring withLongNamePrefix(const std::wstring& full);

// A full name without the long-name prefix, for messages.
std::wstring withoutLongNamePrefix(const std::wstring& name);

}  // namespace vardo::platform
