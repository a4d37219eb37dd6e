/*
 * Pictures are held as RGBA8 bytes with the top row first and turned into GL textures only when
 * something asks for their id. Load reads and checks a file, LoadCached puts a shared cache in
 * front of it, and Solid builds a picture from one colour. GlId then uploads the bytes and
 * remembers both the id and the context it belongs to, so the kept bytes can be uploaded again
 * when the context changes.
 */
#include "engine/render/Texture.h"

#include "engine/render/Gl.h"

#include <stb/stb_image.h>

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
  // The header is read first: a small file may claim a picture too large to unpack.
  constexpr int kMaxSide = 8192;
  int w = 0, h = 0, n = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  // A header that cannot be parsed passes this test on purpose; the full decode below then fails
  // and reports the reason.
  if (stbi_info_from_memory(data, size, &w, &h, &n) && (w > kMaxSide || h > kMaxSide)) {
    error = Log::Escape(file.string(), 500) + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels, larger than " + std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide);
    return nullptr;
  }
  // The last argument forces four channels whatever the file holds, so n may be 3 while the buffer
  // still has 4 bytes a pixel.
  unsigned char* pixels = stbi_load_from_memory(data, size, &w, &h, &n, 4);
  if (!pixels) {
    error = Log::Escape(file.string(), 500) + ": cannot read the picture (" +
            (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
    return nullptr;
  }
  std::vector<uint8_t> rgba(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  auto t = std::make_shared<Texture>(w, h, std::move(rgba));
  // Path() gives back the caller's spelling, not the resolved file.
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
