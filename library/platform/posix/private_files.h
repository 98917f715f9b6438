// Files of the device directory that only this user may touch: the shared
// device table and its lock. A user who could create or change them could
// make every process of ours read, and act on, whatever they wrote there.
#ifndef QUARNEL_PLATFORM_POSIX_PRIVATE_FILES_H
#define QUARNEL_PLATFORM_POSIX_PRIVATE_FILES_H

#include <string>

namespace quarnel::platform::posix {

// Opens `path` as a directory for the private files below. -1, with the
// reason in `*why`, when it is no directory, is not owned by this user, or
// group or others may write it (they could plant or replace files in it).
int OpenPrivateDirectory(const std::string& path, std::string* why);

// Opens the file `name` of the directory `dirFd` for reading and writing;
// when there is none, creates it exclusively with mode 0600 and sets
// `*created`. -1, with the reason in `*why`, when the name is a symlink or
// anything but a regular file, is not owned by this user, or has access
// bits for group or others. Never blocks on a FIFO.
int OpenPrivateFile(int dirFd, const std::string& name, bool* created, std::string* why);

}  // namespace quarnel::platform::posix

#endif  // QUARNEL_PLATFORM_POSIX_PRIVATE_FILES_H
