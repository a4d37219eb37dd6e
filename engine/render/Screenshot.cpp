/*
 * Copies the finished frame out of the back buffer into a texture and can write it to disk as a
 * PNG. SaveScreenshot chains the two steps and logs the outcome. It should be called after the
 * frame is drawn and before the buffers are swapped, as a swap leaves the back buffer undefined.
 */
#include "engine/render/Screenshot.h"

#include "engine/render/Gl.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/GlContext.h"
#include "engine/render/Texture.h"

namespace engine::render {

// Expects four bytes per pixel, top row first, without padding. A folder that can't be created is
// not reported by itself; the write then fails and fills error, which is otherwise left alone.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba, std::string& error) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4)) {
    error = path + ": cannot write the picture";
    return false;
  }
  return true;
}

std::shared_ptr<Texture> ReadBackBuffer() {
  Engine* engine = Engine::Current();
  if (!engine || GlContext::Current() == 0) return nullptr;
  glm::ivec2 s = glm::max(engine->ScreenSize(), glm::ivec2(1));
  std::vector<uint8_t> raw(static_cast<size_t>(s.x) * s.y * 4);
  // The shadow pass or other code may have bound another framebuffer, so the screen's is chosen
  // explicitly.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL reads bottom row first; pictures store the top row first.
  std::vector<uint8_t> rows(raw.size());
  size_t row = static_cast<size_t>(s.x) * 4;
  // With three rows, output row 0 comes from raw row 2, and 1 from 1.
  for (int y = 0; y < s.y; ++y) std::copy_n(&raw[static_cast<size_t>(s.y - 1 - y) * row], row, &rows[static_cast<size_t>(y) * row]);
  for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // the screen is opaque
  return std::make_shared<Texture>(s.x, s.y, std::move(rows));
}

bool SaveScreenshot(const std::string& path) {
  auto shot = ReadBackBuffer();
  // Null means there was no engine or no GL context.
  if (!shot) {
    Log::Error(path + ": no screenshot taken, there is no GL context (run with a window or SDL_VIDEODRIVER=offscreen)");
    return false;
  }
  std::string error;
  if (!WritePng(path, shot->Width(), shot->Height(), shot->Pixels().data(), error)) {
    Log::Error(error);
    return false;
  }
  Log::Info("screenshot " + path);
  return true;
}

}  // namespace engine::render
