// Whole replacement of a file: its new contents are made in a new file
// beside it, which takes its name only once complete and on disk. The
// platform decides whether that keeps everything else about the file (its
// identity); where it would not, the caller writes the file in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"

namespace vardo::platform {

// The directory and the name in it of the file that a name stands for,
// symbolic links followed, so that the link stays and the file it names is
// replaced. Names stay relative to the working directory, whatever the
// length of its full name.
struct ReplacementPlace {
  FileHandle directory;
  std::string name;
};
SystemError findReplacementPlace(const std::string& name, ReplacementPlace& place);
void releaseReplacementPlace(ReplacementPlace& place);

// A named attribute that goes with a file (an extended attribute; the
// access list is one), its value as the system gives it.
struct FileAttribute {
  std::string name;
  std::string value;
  friend bool operator==(const FileAttribute&, const FileAttribute&) = default;
};

// What a new file must carry to take an old one's place unnoticed (here
// owner, group, permission bits, the number of names and the attributes,
// access list included). Read and given only by the platform.
struct FileIdentity {
  uint64_t owner = 0;
  uint64_t group = 0;
  uint32_t permissions = 0;
  uint64_t names = 0;
  std::vector<FileAttribute> attributes;  // in name order
  bool attributesRead = true;  // false: some could not be read, so no new file could carry them
};
SystemError readFileIdentity(FileHandle file, FileIdentity& identity);

// Whether a new file could take this one's place: not where the file has
// other names, which would go on naming the old contents, nor where its
// attributes could not all be read.
bool newFileCanTakeItsPlace(const FileIdentity& identity);

// Creates a new empty file, open for reading and writing and readable by
// its owner alone, under `name` in the place's directory; alreadyExists
// when the name is taken.
SystemError createFileBeside(const ReplacementPlace& place, const std::string& name,
                             FileHandle& file);

// Whether a refusal of createFileBeside means that this directory takes no
// new file from this user (the file is then written in place), rather than
// a failure.
bool directoryRefusesNewFile(SystemError error);

// Gives the new file the old identity; `kept` tells whether all of it holds
// exactly, checked on the new file (a change of owner that this user may not
// make, or an attribute that cannot be set, leaves it false, with no error).
// Attributes that the new file got on its own (a directory's default access
// list) and the old one lacks are taken away.
SystemError giveIdentity(FileHandle newFile, const FileIdentity& identity, bool& kept);

// The new file takes the place of the old one, under the old one's name.
SystemError replaceWithNewFile(const ReplacementPlace& place, const std::string& newName);

// Removes a file of the place's directory. Safe on a thread of its own
// while another thread works on the place's files (console events).
SystemError removeBeside(const ReplacementPlace& place, const char* name);

// Makes the directory's new entries last through a crash, as far as the
// system allows; a refusal is no failure (the contents are in place).
void syncDirectory(const ReplacementPlace& place);

}  // namespace vardo::platform
