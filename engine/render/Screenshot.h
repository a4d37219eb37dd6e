#pragma once
// Screenshots: the picture in the current GL context's back buffer (what the last frame drew)
// written as a PNG. Folders on the way are made.

#include <memory>
#include <string>

namespace engine::render {

class Texture;

// Reads the back buffer (width x height pixels of the engine's screen) into a PNG at `path`.
// Returns false and logs an error naming the path when there is no context or the file
// cannot be written.
bool SaveScreenshot(const std::string& path);
// Writes an RGBA picture (rows top first) as a PNG.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba, std::string& error);
// The back buffer as a texture (rows top first), for checking pixels; nullptr without a context.
std::shared_ptr<Texture> ReadBackBuffer();

}  // namespace engine::render
