// What the saves' tests need around the files they write: a file size limit
// that makes writes fail as a full disk would, and a picture of a folder to
// show that a failed save left every entry as it was.
#ifndef PLOVIX_TESTS_APP_SAVED_FILES_H
#define PLOVIX_TESTS_APP_SAVED_FILES_H

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

// While it lives, every write of this process past `bytes` bytes of a file
// fails with "File too large" (EFBIG; the signal that would end the process
// is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &before_), 0);
    std::signal(SIGXFSZ, signalBefore_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signalBefore_)(int) = SIG_DFL;
};

// Every entry below `folder`, links not followed: a link by its target, a
// file by its mode and bytes. Equal pictures mean nothing was added,
// removed, replaced or changed. A folder of the test's own: the library's
// device table and log in the working directory change by themselves.
inline std::map<std::string, std::string> FolderPicture(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> picture;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string();
    struct stat info {};
    EXPECT_EQ(::lstat(name.c_str(), &info), 0) << name;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if (S_ISLNK(info.st_mode)) {
      picture[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      std::ifstream in(name, std::ios::binary);
      picture[name] =
          std::string("file ") + mode + ": " + std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      picture[name] = std::string(S_ISDIR(info.st_mode) ? "folder " : "other ") + mode;
    }
  }
  return picture;
}

#endif  // PLOVIX_TESTS_APP_SAVED_FILES_H
