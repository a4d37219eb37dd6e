#include "engine/core/RecentChanges.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace engine {
namespace {

constexpr uint32_t kMagic = 0x31525052;  // "RPR1"
constexpr size_t kHeader = 32;
constexpr size_t kRecordHead = 24;
constexpr uint8_t kSet = 1, kDelete = 2;

uint32_t Checksum(const unsigned char* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

size_t RecordSize(size_t keyLen) { return (kRecordHead + keyLen + 7) & ~size_t{7}; }

template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The generation a half's header names, 0 when the header is not valid.
uint64_t GenerationOf(const unsigned char* half) {
  if (Load<uint32_t>(half) != kMagic) return 0;
  if (Load<uint32_t>(half + 16) != Checksum(half, 16)) return 0;
  return Load<uint64_t>(half + 8);
}

void WriteHeader(unsigned char* half, uint64_t generation) {
  unsigned char head[kHeader] = {};
  Store<uint32_t>(head, kMagic);
  Store<uint64_t>(head + 8, generation);
  Store<uint32_t>(head + 16, Checksum(head, 16));
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(half, head, kHeader);
}

// Writes one record at `at`; its checksum goes last, so a record cut short never counts.
void WriteRecord(unsigned char* at, const RecentChanges::Change& c, uint64_t generation, bool last) {
  Store<uint16_t>(at + 4, static_cast<uint16_t>(c.key.size()));
  at[6] = c.value ? kSet : kDelete;
  at[7] = last ? 1 : 0;
  Store<uint64_t>(at + 8, generation);
  Store<int64_t>(at + 16, c.value ? *c.value : 0);
  std::memcpy(at + kRecordHead, c.key.data(), c.key.size());
  uint32_t sum = Checksum(at + 4, kRecordHead - 4 + c.key.size());
  std::atomic_thread_fence(std::memory_order_release);
  Store<uint32_t>(at, sum);
}

// Scans a half's records; returns where the valid ones end, and fills `out` with the changes of
// its complete groups.
size_t Scan(const unsigned char* half, uint64_t generation, std::vector<RecentChanges::Change>* out) {
  size_t at = kHeader, end = kHeader;
  std::vector<RecentChanges::Change> group;
  while (at + kRecordHead <= RecentChanges::kHalf) {
    const unsigned char* r = half + at;
    size_t keyLen = Load<uint16_t>(r + 4);
    size_t size = RecordSize(keyLen);
    if (keyLen > RecentChanges::kMaxKey || at + size > RecentChanges::kHalf) break;
    if (Load<uint64_t>(r + 8) != generation) break;
    if (Load<uint32_t>(r) != Checksum(r + 4, kRecordHead - 4 + keyLen)) break;
    uint8_t kind = r[6];
    if (kind != kSet && kind != kDelete) break;
    RecentChanges::Change c;
    c.key.assign(reinterpret_cast<const char*>(r + kRecordHead), keyLen);
    if (kind == kSet) c.value = static_cast<int>(Load<int64_t>(r + 16));
    group.push_back(std::move(c));
    at += size;
    if (r[7]) {
      end = at;
      if (out) out->insert(out->end(), group.begin(), group.end());
      group.clear();
    }
  }
  return end;
}

}  // namespace

RecentChanges::~RecentChanges() { Close(); }

std::vector<RecentChanges::Change> RecentChanges::Parse(const unsigned char* data, size_t size) {
  std::vector<Change> out;
  if (size < 2 * kHalf) return out;
  uint64_t g0 = GenerationOf(data), g1 = GenerationOf(data + kHalf);
  if (g0 == 0 && g1 == 0) return out;
  const unsigned char* live = g0 >= g1 ? data : data + kHalf;
  Scan(live, std::max(g0, g1), &out);
  return out;
}

std::vector<RecentChanges::Change> RecentChanges::ReadBack() const {
  if (!_map) return {};
  return Parse(_map, 2 * kHalf);
}

#ifdef __EMSCRIPTEN__

// The browser page keeps one tab at a time itself, and a closed tab loses its memory whole.
RecentChanges::Lock RecentChanges::Open(const std::string&, std::string& error) {
  error = "not kept in the browser";
  return Lock::Held;
}
void RecentChanges::Close() {}
std::vector<RecentChanges::Change> RecentChanges::ReadBack(const std::string&) { return {}; }

#else

RecentChanges::Lock RecentChanges::Open(const std::string& path, std::string& error) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    // A folder we may only read still tells whether another copy holds it.
    int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (ro < 0) return Lock::Unavailable;
    bool other = flock(ro, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(ro);
    return other ? Lock::HeldByAnother : Lock::Unavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Lock::HeldByAnother;
    error = std::strerror(err);
    return Lock::Unavailable;
  }
  _fd = fd;
  // The space is taken now: a store into a mapped page the disk has no room for would kill us.
  int rc = posix_fallocate(fd, 0, static_cast<off_t>(2 * kHalf));
  if (rc != 0) {
    error = std::strerror(rc);
    return Lock::Held;
  }
  void* map = mmap(nullptr, 2 * kHalf, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    error = std::strerror(errno);
    return Lock::Held;
  }
  _map = static_cast<unsigned char*>(map);
  uint64_t g0 = GenerationOf(Half(0)), g1 = GenerationOf(Half(1));
  if (g0 == 0 && g1 == 0) {
    std::memset(_map, 0, 2 * kHalf);
    WriteHeader(Half(0), 1);
    g0 = 1;
  }
  _live = g0 >= g1 ? 0 : 1;
  _generation = std::max(g0, g1);
  _end = Scan(Half(_live), _generation, nullptr);
  // Every page is written once now, so a write of the game finds it ready.
  for (size_t page = 0; page < 2 * kHalf; page += 4096) {
    volatile unsigned char* p = _map + page;
    *p = *p;
  }
  return Lock::Held;
}

void RecentChanges::Close() {
  if (_map) munmap(_map, 2 * kHalf);
  _map = nullptr;
  if (_fd >= 0) ::close(_fd);  // the lock goes with it
  _fd = -1;
  _end = 0;
}

std::vector<RecentChanges::Change> RecentChanges::ReadBack(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::vector<unsigned char> data(2 * kHalf);
  ssize_t n = pread(fd, data.data(), data.size(), 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(data.size())) return {};
  return Parse(data.data(), data.size());
}

#endif

bool RecentChanges::Append(const std::vector<Change>& group) {
  if (!_map || group.empty()) return false;
  size_t need = 0;
  for (const Change& c : group) {
    if (c.key.size() > kMaxKey) return false;
    need += RecordSize(c.key.size());
  }
  if (_end + need > kHalf) return false;
  unsigned char* half = Half(_live);
  for (size_t i = 0; i < group.size(); ++i) {
    WriteRecord(half + _end, group[i], _generation, i + 1 == group.size());
    _end += RecordSize(group[i].key.size());
  }
  return true;
}

bool RecentChanges::Restart(const std::vector<Change>& unsaved) {
  if (!_map) return false;
  size_t need = kHeader;
  for (const Change& c : unsaved) {
    if (c.key.size() > kMaxKey) return false;
    need += RecordSize(c.key.size());
  }
  if (need > kHalf) return false;
  int other = 1 - _live;
  uint64_t generation = _generation + 1;
  unsigned char* half = Half(other);
  size_t at = kHeader;
  for (size_t i = 0; i < unsaved.size(); ++i) {
    WriteRecord(half + at, unsaved[i], generation, i + 1 == unsaved.size());
    at += RecordSize(unsaved[i].key.size());
  }
  // An older generation's record right after ours must not read as ours: it cannot, it carries
  // its own generation number.
  WriteHeader(half, generation);
  _live = other;
  _generation = generation;
  _end = at;
  return true;
}

}  // namespace engine
