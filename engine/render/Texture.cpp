#include "engine/render/Texture.h"

#include "engine/render/Gl.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/render/GlContext.h"

namespace engine::render {

Texture::Texture(int width, int height, std::vector<uint8_t> rgba)
    : _width(width), _height(height), _rgba(std::move(rgba)) {
  // Pixels() and GlId rely on exactly width x height x 4 bytes. A 2 x 2 picture needs 16: given
  // 12, the last pixel becomes opaque white; given 20, the extra 4 are cut.
  _rgba.resize(static_cast<size_t>(_width) * _height * 4, 255);
}

Texture::~Texture() { GlContext::ReleaseTexture(_glId, _glContext); }

namespace {

// Pictures are PNG files, told by their signature (not their name), and are checked before they
// are unpacked: a small file may claim a huge picture, or hold pixel data that unpacks far past
// the size its header gives (the decoder would grow its buffer until memory runs out).
constexpr int kMaxSide = 8192;
constexpr uint64_t kMaxUnpacked = 64u << 20;  // a 4096 x 4096 RGBA picture

uint32_t Be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint32_t(uint8_t(b[at + 3]));
}

std::string Megabytes(uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

bool CheckPng(const std::string& b, std::string& reason) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (b.size() < 8 + 25 || b.compare(0, 8, kSignature, 8) != 0) {
    reason = "not a PNG picture (it does not begin with the PNG signature)";
    return false;
  }
  if (Be32(b, 8) != 13 || b.compare(12, 4, "IHDR") != 0) {
    reason = "not a PNG picture (its first chunk is not the header)";
    return false;
  }
  const uint64_t w = Be32(b, 16), h = Be32(b, 20);
  const int depth = uint8_t(b[24]), colour = uint8_t(b[25]), interlace = uint8_t(b[28]);
  // Samples per pixel as stored, and as unpacked (a palette index becomes red, green, blue, alpha).
  int stored = 0, unpacked = 0;
  switch (colour) {
    case 0: stored = unpacked = 1; break;
    case 2: stored = unpacked = 3; break;
    case 3: stored = 1, unpacked = 4; break;
    case 4: stored = unpacked = 2; break;
    case 6: stored = unpacked = 4; break;
    default: reason = "not a PNG picture (colour type " + std::to_string(colour) + ")"; return false;
  }
  if (w == 0 || h == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || interlace > 1) {
    reason = "not a PNG picture (its header is damaged)";
    return false;
  }
  if (w > kMaxSide || h > kMaxSide) {
    reason = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, larger than " +
             std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide);
    return false;
  }
  // width x height x channels x bytes per channel, as the decoder unpacks it and as it is kept (RGBA).
  const uint64_t bytesPerChannel = depth == 16 ? 2 : 1;
  const uint64_t decoded = std::max(w * h * unpacked * bytesPerChannel, w * h * 4);
  if (decoded > kMaxUnpacked) {
    reason = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels of " + std::to_string(unpacked) +
             " channels of " + std::to_string(depth) + " bits, " + Megabytes(decoded) + " unpacked, over the limit of " +
             Megabytes(kMaxUnpacked);
    return false;
  }
  // The pixel data as stored: one filter byte and the packed samples of each row, of each of the
  // seven interlace passes when interlaced.
  uint64_t expected = 0;
  auto rows = [&](uint64_t pw, uint64_t ph) {
    if (pw && ph) expected += ph * (1 + (pw * stored * depth + 7) / 8);
  };
  if (interlace == 0) {
    rows(w, h);
  } else {
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) rows((w - x0[p] + dx[p] - 1) / dx[p], (h - y0[p] + dy[p] - 1) / dy[p]);
  }
  std::string compressed;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint64_t length = Be32(b, at);
    if (at + 12 + length > b.size()) break;
    if (b.compare(at + 4, 4, "IDAT") == 0) compressed.append(b, at + 8, static_cast<size_t>(length));
    if (b.compare(at + 4, 4, "IEND") == 0) break;
    at += 12 + static_cast<size_t>(length);
  }
  // Unpacked once into a buffer of exactly the expected size: more data than that fails here.
  std::vector<char> out(static_cast<size_t>(expected) + 1);
  const int got = stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()), compressed.data(),
                                          static_cast<int>(compressed.size()));
  if (got < 0 || static_cast<uint64_t>(got) > expected) {
    reason = "the picture's pixel data does not unpack to the " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels its header gives (damaged, or more data than the picture holds)";
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string& error) {
  // An absolute path comes from the program (a screenshot read back); a relative one is an
  // asset path and stays inside the assets folder.
  std::filesystem::path file = path;
  std::string reason, bytes;
  if (!file.is_absolute() && !data::Assets::Resolve(path, file, reason)) {
    error = Log::Escape(path, 500) + ": " + reason;
    return nullptr;
  }
  if (!data::Assets::ReadText(file, FileLimits::kPicture, bytes, reason)) {
    error = Log::Escape(file.string(), 500) + ": " + reason;
    return nullptr;
  }
  int w = 0, h = 0, n = 0;
  if (!CheckPng(bytes, reason)) {
    error = Log::Escape(file.string(), 500) + ": " + reason;
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  unsigned char* pixels = stbi_load_from_memory(data, size, &w, &h, &n, 4);
  if (!pixels) {
    error = Log::Escape(file.string(), 500) + ": cannot read the picture (" +
            (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
    return nullptr;
  }
  std::vector<uint8_t> rgba(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  auto t = std::make_shared<Texture>(w, h, std::move(rgba));
  t->_path = path;
  return t;
}

std::shared_ptr<Texture> Texture::LoadCached(const std::string& path) {
  static std::mutex mutex;
  // Weak entries let a picture go once its last user drops it; the next request loads it anew.
  static std::map<std::string, std::weak_ptr<Texture>> cache;
  // Pictures named by authored data: asset paths only.
  std::filesystem::path file;
  std::string error;
  if (!data::Assets::Resolve(path, file, error)) {
    Log::Error(Log::Escape(path, 500) + ": " + error);
    return nullptr;
  }
  std::string key = file.string();
  // The lock is held through the load, so two threads asking for one picture cannot both decode
  // it. A failed load stores no texture, so the next call tries again.
  std::lock_guard lock(mutex);
  if (auto t = cache[key].lock()) return t;
  auto t = Load(path, error);
  if (!t) {
    Log::Error(error);
    return nullptr;
  }
  cache[key] = t;
  return t;
}

std::shared_ptr<Texture> Texture::Solid(glm::vec4 color, int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5, then 128, and 1.0 becomes
  // 255.5, cut to 255.
  glm::vec4 c = glm::clamp(color, 0.0f, 1.0f) * 255.0f + 0.5f;
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<uint8_t>(c.r);
    px[i + 1] = static_cast<uint8_t>(c.g);
    px[i + 2] = static_cast<uint8_t>(c.b);
    px[i + 3] = static_cast<uint8_t>(c.a);
  }
  return std::make_shared<Texture>(width, height, std::move(px));
}

std::shared_ptr<Texture> Texture::White() {
  static std::shared_ptr<Texture> white = Solid(glm::vec4(1.0f));
  return white;
}

glm::vec4 Texture::PixelAt(int x, int y) const {
  x = glm::clamp(x, 0, _width - 1);
  y = glm::clamp(y, 0, _height - 1);
  const uint8_t* p = &_rgba[(static_cast<size_t>(y) * _width + x) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

unsigned Texture::GlId() const {
  unsigned ctx = GlContext::Current();
  if (ctx == 0) return 0;
  // A GL id means something only in the context that made it. An id from another context is
  // dropped without a delete call, since the number could name a different texture in this one.
  if (_glId && _glContext == ctx) return _glId;
  _glId = 0;
  _glContext = ctx;
  glGenTextures(1, &_glId);
  glBindTexture(GL_TEXTURE_2D, _glId);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows are stored top first; GL's first row is the bottom one, so texture v = 0 is the
  // picture's bottom edge, as meshes and the interface expect.
  std::vector<uint8_t> flipped(_rgba.size());
  size_t row = static_cast<size_t>(_width) * 4;
  for (int y = 0; y < _height; ++y)
    std::copy_n(&_rgba[static_cast<size_t>(_height - 1 - y) * row], row, &flipped[static_cast<size_t>(y) * row]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  // smooth and repeat are read only during the upload; changing them later shows only after an
  // upload into another context.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return _glId;
}

}  // namespace engine::render
