#pragma once
// An RGBA8 picture in memory, uploaded to the GPU on first draw. Loaded from PNG files
// (relative paths resolve against the assets folder); loaded textures are shared per path.

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::render {

class Texture {
 public:
  Texture(int width, int height, std::vector<uint8_t> rgba);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Loads a PNG file (told by its signature) of at most 16 MB, 8192 pixels a side and 64 MB
  // unpacked (width x height x channels x bytes per channel, checked before unpacking): an asset
  // path (relative, inside the assets folder) or a file the program names by an absolute path. On failure returns nullptr and sets `error` to a message naming the file and the reason.
  static std::shared_ptr<Texture> Load(const std::string& path, std::string& error);
  // A picture named by authored data (asset paths only), shared per resolved path; logs an
  // error and returns nullptr when the path or the file is bad.
  static std::shared_ptr<Texture> LoadCached(const std::string& path);
  // A one-colour texture.
  static std::shared_ptr<Texture> Solid(glm::vec4 color, int width = 4, int height = 4);
  // The shared plain white texture that untextured elements draw with.
  static std::shared_ptr<Texture> White();

  int Width() const { return _width; }
  int Height() const { return _height; }
  const std::vector<uint8_t>& Pixels() const { return _rgba; }
  glm::vec4 PixelAt(int x, int y) const;  // y from the top row
  const std::string& Path() const { return _path; }

  bool smooth = true;  // linear filtering
  bool repeat = false;

  // The GL texture of the current context (uploads on first call); 0 without a context.
  unsigned GlId() const;

 private:
  int _width, _height;
  std::vector<uint8_t> _rgba;
  std::string _path;
  mutable unsigned _glId = 0;
  mutable unsigned _glContext = 0;
};

}  // namespace engine::render
