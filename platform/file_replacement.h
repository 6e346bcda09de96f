// Whole replacement of a file: its new contents are made in a new file
// beside it, which takes its name only once complete and on disk. The
// platform decides whether that keeps everything else about the file (its
// identity); where it would not, the caller writes into the file itself.
// Where the systems differ, each declaration says how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"

namespace vardo::platform {

// The directory and the name in it of the file that a name stands for,
// symbolic links followed, so that the link stays and the file it names is
// replaced. POSIX: the files of the place are reached by names relative to
// the directory's handle, whatever the length of its full name. Windows: by
// the directory's full name as the system gives it, with the long-name
// prefix, so that no length limit applies either.
struct ReplacementPlace {
  FileHandle directory;
  std::string name;
  std::string directoryName;  // Windows only: its full name, long-name prefix and separator included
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

// What a new file must carry to take an old one's place unnoticed. POSIX:
// owner, group, permission bits, the number of names and every extended
// attribute (the access list is one). Windows: the attributes that a
// file's owner sets (read-only, hidden, system, archive, not indexed) in
// `permissions`, the number of names, and the access list as the one
// attribute; the owner stays this user's and `owner`/`group` are 0. Read
// and given only by the platform.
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

// Creates a new empty file, open for reading and writing, under `name` in
// the place's directory, with the rights that giving it an identity and
// renaming it need; alreadyExists when the name is taken. POSIX: readable
// by its owner alone until given an identity. Windows: with the access
// list that the directory gives new files until then.
SystemError createFileBeside(const ReplacementPlace& place, const std::string& name,
                             FileHandle& file);

// Whether a refusal of createFileBeside means that this directory takes no
// new file from this user (the new contents are then written into the file itself), rather than
// a failure.
bool directoryRefusesNewFile(SystemError error);

// Gives the new file the old identity; `kept` tells whether all of it holds
// exactly, read back from the new file on both systems (a change of owner
// that this user may not make, or an attribute or access list that cannot
// be set, leaves it false, with no error). Attributes that the new file got
// on its own (a directory's default access list) and the old one lacks are
// taken away.
SystemError giveIdentity(FileHandle newFile, const FileIdentity& identity, bool& kept);

// The new file takes the place of the old one, under the old one's name, in
// one step; `newFile` is its open handle and `oldFile` the old file's, and
// both are closed here on every system, whatever the outcome (a refusal
// leaves the old file under its name and the new one under `newName`).
// POSIX: a rename, which no other process holding either file holds up.
// Windows: a rename by the new file's handle; where the system offers it,
// the kind that replaces a file that other processes hold open with delete
// sharing; otherwise the plain kind, for which `oldFile` is closed first and
// which every other holder of the old file refuses. A holder's refusal is
// tried again for about half a second before it is returned.
SystemError replaceWithNewFile(const ReplacementPlace& place, const std::string& newName,
                               FileHandle& newFile, FileHandle& oldFile);

// Removes a file of the place's directory. Safe on a thread of its own
// while another thread works on the place's files (console events).
SystemError removeBeside(const ReplacementPlace& place, const char* name);

// Makes the directory's new entries last through a crash, as far as the
// system allows; a refusal is no failure (the contents are in place).
// Windows journals them with the file system's own metadata: nothing to do.
void syncDirectory(const ReplacementPlace& place);

}  // namespace vardo::platform
