/*
 * Reads and writes whole files through POSIX calls. A write goes to a temporary file beside the
 * target, is flushed and then renamed over it, so a failure before the rename leaves the previous
 * save in place. System errors become exceptions carrying the path and the error text.
 */
#include "game/persistence/SystemReadFileInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace game::persistence {

namespace {

// Takes the error number as an argument because clean-up calls made before the throw may overwrite
// errno.
std::runtime_error FileError(const std::string& what, const std::string& path, int err) {
  return std::runtime_error(what + " \"" + path + "\": " + std::strerror(err));
}

// Closes the descriptor on every path out of a function.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The rename itself lives in the directory, so that is synced too. A bare file name has an empty
// parent path, which stands for the current directory.
void SyncDirectoryOf(const std::string& filePath) {
  std::filesystem::path dir = std::filesystem::path(filePath).parent_path();
  if (dir.empty()) dir = ".";
  Descriptor d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);  // best effort: some file systems refuse to sync a directory
}

}  // namespace

void SystemReadFileInterface::WriteBytes(const std::string& filePath, std::span<const std::uint8_t> bytes) {
  // Calls on this object share the temporary name for a given path, so they must take turns.
  std::lock_guard lock(_writeLock);
  const std::string tempPath = filePath + ".tmp";
  {
    Descriptor d;
    d.fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (d.fd < 0) throw FileError("Cannot create the save file's temporary file", tempPath, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
      // May accept fewer bytes than asked: if 600 of 1000 are taken, the next round sends the
      // remaining 400 from offset 600.
      const ssize_t n = ::write(d.fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::unlink(tempPath.c_str());
        throw FileError("Cannot write the save file's temporary file", tempPath, err);
      }
      done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name pointing at incomplete
    // data.
    if (::fsync(d.fd) != 0) {
      const int err = errno;
      ::unlink(tempPath.c_str());
      throw FileError("Cannot flush the save file's temporary file", tempPath, err);
    }
    const int fd = d.fd;
    // Disarms the destructor so the descriptor is not closed twice; closing by hand lets its error
    // be reported.
    d.fd = -1;
    if (::close(fd) != 0) {
      const int err = errno;
      ::unlink(tempPath.c_str());
      throw FileError("Cannot close the save file's temporary file", tempPath, err);
    }
  }
  // Replaces the old file in one step, so a reader opening the path finds either the old content
  // or the new.
  if (::rename(tempPath.c_str(), filePath.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempPath.c_str());
    throw FileError("Cannot replace the save file", filePath, err);
  }
  SyncDirectoryOf(filePath);
}

std::vector<std::uint8_t> SystemReadFileInterface::ReadBytes(const std::string& filePath) {
  Descriptor d;
  d.fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (d.fd < 0) {
    // Only a missing file counts as empty. Other failures throw, so an unreadable save is not
    // taken for a new store and later overwritten.
    if (errno == ENOENT) return {};
    throw FileError("Cannot open the save file", filePath, errno);
  }
  struct stat info {};
  if (::fstat(d.fd, &info) != 0) throw FileError("Cannot inspect the save file", filePath, errno);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("The save file \"" + filePath + "\" is not a regular file");
  std::vector<std::uint8_t> bytes;
  // The size is only a hint for the allocation; the loop reads until the end of the file, whatever
  // its length by then.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[16384];
  for (;;) {
    const ssize_t n = ::read(d.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("Cannot read the save file", filePath, errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace game::persistence
