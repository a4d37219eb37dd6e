#pragma once
// A user data folder whose disk can be made to fail and mend again, for the settings store.
//
// Where the test may mount (root on Linux) the folder is a small tmpfs of its own: "full" fills
// it with a filler file until the system refuses more, "read-only" remounts it read-only. Where
// it may not, the same failures come from a wrapper around SQLite's file layer that the folder
// installs as the default: writes answer SQLITE_FULL, or files open read-only and nothing new
// can be created. Mend() undoes either.

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace settingstest {

enum class Failure { Full, ReadOnly };
inline const char* NameOf(Failure f) { return f == Failure::Full ? "full" : "read-only"; }

// ---- The wrapper around SQLite's file layer ----
namespace shim {

inline std::atomic<int> gMode{0};  // 0 healthy, 1 full, 2 read-only, 3 failing writes, 4 unreadable
// Mode 3: what every write and sync answers, and the system's error number behind it.
inline std::atomic<int> gWriteRc{SQLITE_IOERR_WRITE};
inline std::atomic<int> gErrno{EIO};
// While set, every sync keeps a copy of the file as the disk then holds it ("<name>.synced"):
// what a power cut would leave.
inline std::atomic<bool> gKeepSynced{false};
inline sqlite3_vfs* gReal = nullptr;

struct File {
  sqlite3_file base;
  sqlite3_file* real;
  char name[512];
};
inline sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

inline int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
inline int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  if (gMode == 4) return SQLITE_IOERR_READ;
  return Real(f)->pMethods->xRead(Real(f), b, n, o);
}
inline int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (gMode == 1) return SQLITE_FULL;
  if (gMode == 2) return SQLITE_READONLY;
  if (gMode == 3) return gWriteRc;
  return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (gMode != 0) return SQLITE_IOERR_TRUNCATE;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
inline int Sync(sqlite3_file* f, int flags) {
  if (gMode == 3) return SQLITE_IOERR_FSYNC;
  int rc = Real(f)->pMethods->xSync(Real(f), flags);
  const char* name = reinterpret_cast<File*>(f)->name;
  if (rc == SQLITE_OK && gKeepSynced && name[0]) {
    sqlite3_int64 size = 0;
    Real(f)->pMethods->xFileSize(Real(f), &size);
    std::vector<char> bytes(static_cast<size_t>(size));
    if (size > 0) Real(f)->pMethods->xRead(Real(f), bytes.data(), static_cast<int>(size), 0);
    std::ofstream(std::string(name) + ".synced", std::ios::binary | std::ios::trunc).write(bytes.data(), size);
  }
  return rc;
}
inline int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
inline int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
inline int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
inline int CheckLock(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
inline int FileControl(sqlite3_file* f, int op, void* a) {
  if (op == SQLITE_FCNTL_LAST_ERRNO && gMode == 3) {
    *static_cast<int*>(a) = gErrno;
    return SQLITE_OK;
  }
  return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
inline int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
inline int DeviceChar(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
inline int ShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), pg, sz, extend, p);
}
inline int ShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
inline void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
inline int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }

inline const sqlite3_io_methods kMethods = {
    2,       Close,     Read,        Write,      Truncate, Sync,   FileSize,   Lock,     Unlock, CheckLock,
    FileControl, SectorSize, DeviceChar, ShmMap, ShmLock,  ShmBarrier, ShmUnmap, nullptr, nullptr};

inline int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + (sizeof(File) + 15) / 16 * 16);
  file->base.pMethods = nullptr;
  file->name[0] = 0;
  if (name && std::strlen(name) < sizeof file->name) std::strcpy(file->name, name);
  if (gMode == 2) {
    if (name && (flags & SQLITE_OPEN_CREATE) && access(name, F_OK) != 0) return SQLITE_CANTOPEN;
    if (flags & SQLITE_OPEN_READWRITE) flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
  if (rc == SQLITE_OK) file->base.pMethods = &kMethods;
  return rc;
}
inline int Delete(sqlite3_vfs*, const char* name, int sync) {
  if (gMode != 0) return SQLITE_IOERR_DELETE;
  return gReal->xDelete(gReal, name, sync);
}
inline int Access(sqlite3_vfs*, const char* n, int fl, int* r) { return gReal->xAccess(gReal, n, fl, r); }
inline int FullPath(sqlite3_vfs*, const char* n, int sz, char* out) { return gReal->xFullPathname(gReal, n, sz, out); }
inline int Random(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
inline int Sleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
inline int Now(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
inline int LastError(sqlite3_vfs*, int, char*) {
  return gMode == 1 ? ENOSPC : gMode == 2 ? EROFS : gMode == 3 ? gErrno.load() : gMode == 4 ? EIO : 0;
}

inline void Install() {
  static sqlite3_vfs vfs;
  if (gReal) return;
  gReal = sqlite3_vfs_find("unix");
  vfs = sqlite3_vfs{1, static_cast<int>(sizeof(File) + 15) / 16 * 16 + gReal->szOsFile, gReal->mxPathname, nullptr, "failing-disk",
                    nullptr, Open, Delete, Access, FullPath, nullptr, nullptr, nullptr, nullptr, Random, Sleep, Now,
                    LastError};
  sqlite3_vfs_register(&vfs, 1);
}

}  // namespace shim

class FailingFolder {
 public:
  // `tryMount` false always uses the wrapper.
  explicit FailingFolder(bool tryMount = true, const char* size = "512k") {
    std::random_device rd;
    _path = std::filesystem::temp_directory_path() / ("ropepose-disk-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(_path);
    _mounted = tryMount && mount("ropepose-test", _path.c_str(), "tmpfs", 0, (std::string("size=") + size + ",mode=0700").c_str()) == 0;
    if (!_mounted) shim::Install();
  }
  ~FailingFolder() {
    Mend();
    if (_mounted) umount2(_path.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }

  std::string Path() const { return _path.string(); }
  std::string File(const std::string& name) const { return (_path / name).string(); }
  // Which kind of failure the folder produces: a real file system, or the wrapper.
  const char* Medium() const { return _mounted ? "tmpfs" : "SQLite file-layer wrapper"; }
  bool Mounted() const { return _mounted; }
  // The wrapper's own failures, whatever the folder is: 3 failing writes, 4 unreadable.
  static void FailWrapper(int mode) {
    shim::Install();
    shim::gMode = mode;
  }
  static void MendWrapper() { shim::gMode = 0; }

  void Fail(Failure f) {
    if (!_mounted) {
      shim::gMode = f == Failure::Full ? 1 : 2;
    } else if (f == Failure::Full) {
      std::ofstream filler(_path / "filler", std::ios::binary);
      std::vector<char> block(4096, 'x');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    } else {
      mount(nullptr, _path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
    }
    _failing = f;
    _isFailing = true;
  }
  void Mend() {
    if (!_isFailing) return;
    _isFailing = false;
    if (!_mounted) {
      shim::gMode = 0;
    } else if (_failing == Failure::Full) {
      std::error_code ec;
      std::filesystem::remove(_path / "filler", ec);
    } else {
      mount(nullptr, _path.c_str(), nullptr, MS_REMOUNT, nullptr);
    }
  }

 private:
  std::filesystem::path _path;
  bool _mounted = false;
  bool _isFailing = false;
  Failure _failing = Failure::Full;
};

// The bytes of a file, to show it untouched.
inline std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace settingstest
