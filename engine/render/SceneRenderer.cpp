/*
 * Turns cameras, renderers, materials and one light into OpenGL calls, then lays ImGui draw lists
 * on top. Render sorts the active cameras and hands them to ScenePass, which gathers draw items,
 * fills the shadow map from them if shadows are on, and shades them with the lit program; Overlay
 * follows once per frame. The passes share the item list, the shadow map and GL's global state, so
 * the order of binds, clears and resets matters throughout. Overlay passes and the current
 * renderer live at file scope, outside any single renderer. The constructor needs a current GL
 * context, since it builds programs, buffers and the font atlas at once.
 */
#include "engine/render/SceneRenderer.h"

// Sections: shaders | GPU meshes | shadow map | scene pass | overlay (ImGui backend) | frame.

#include "engine/render/Gl.h"
#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <limits>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Light.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine::render {

namespace {

// Not an owner: the constructor sets it as its last step and the destructor clears it only if it
// still points at that renderer, so the one made last wins.
SceneRenderer* gCurrentRenderer = nullptr;

// One registered pass. The name is the key for adding and removing; a lower order runs earlier and
// so ends up beneath later ones.
struct OverlayEntry {
  std::string name;
  int order;
  SceneRenderer::OverlayPass pass;
};
// A function-local static is built on first use, so passes can be registered during static
// initialisation, before any renderer exists. AddOverlayPass keeps the list sorted, and Overlay
// relies on that instead of sorting again.
std::vector<OverlayEntry>& OverlayPasses() {
  static std::vector<OverlayEntry> passes;
  return passes;
}

// ---------------------------------------------------------------------------------- shaders

const char* kLitVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLight;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vNormal = uNormalMatrix * aNormal;
  vUv = aUv;
  vColor = aColor;
  vLight = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

// Lighting is ambient plus sun times ndl times shadow. Points outside the shadow map count as lit.
// The depth bias grows as light grazes the surface: ndl 1 gives the floor of 0.0008, ndl 0.5 gives
// 0.00125 and ndl 0 gives 0.0025, which keeps a surface from shadowing itself. Filtered mode
// averages nine taps one texel apart, so 3 lit taps of 9 give 0.33. Back faces flip their normal,
// so surfaces drawn without culling are lit from either side.
const char* kLitFragment = R"(in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLight;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform sampler2DShadow uShadow;
uniform int uShadowMode;   // 0 off, 1 one tap, 2 filtered
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uLightDir;    // direction the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFaceCamera;
uniform float uCutoff;     // alpha test threshold, negative when off
uniform int uPremultiply;
out vec4 fragColor;

float Shadow(float ndl) {
  if (uShadowMode == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = max(0.0025 * (1.0 - ndl), 0.0008);
  float lit = 0.0;
  if (uShadowMode == 1) {
    lit = texture(uShadow, vec3(p.xy, p.z - bias));
  } else {
    for (int x = -1; x <= 1; ++x)
      for (int y = -1; y <= 1; ++y)
        lit += texture(uShadow, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z - bias));
    lit /= 9.0;
  }
  return mix(1.0, lit, uShadowStrength);
}

void main() {
  vec4 base = uColor * texture(uTex, vUv) * vColor;
  if (uCutoff >= 0.0 && base.a < uCutoff) discard;
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float ndl = max(dot(n, -uLightDir), 0.0);
  // Quads that face the camera are lit softly whichever way the sun shines.
  if (uFaceCamera == 1) ndl = 0.55 + 0.45 * ndl;
  vec3 lit = base.rgb * (uAmbient + uLightColor * ndl * Shadow(ndl));
  if (uPremultiply == 1) lit *= base.a;
  fragColor = vec4(lit, base.a);
}
)";

// Must place vertices exactly as the lit shader's vLight does, with the same model and light
// matrices, or the depth comparison would be made at the wrong spot.
const char* kDepthVertex = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPos, 1.0); }
)";

// Empty because the shadow framebuffer has no colour attachment; the depth write happens without
// it.
const char* kDepthFragment = R"(void main() {}
)";

// Makes one oversized triangle from the vertex index alone, with no vertex buffer: indices 0, 1
// and 2 give (-1,-1), (3,-1) and (-1,3), which covers the whole screen. vHeight is 0 at the bottom
// edge and 1 at the top edge; the part beyond 1 lies off screen.
const char* kSkyVertex = R"(out float vHeight;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vHeight = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Blends by screen height, not by view direction, so the gradient stays put when the camera tilts.
const char* kSkyFragment = R"(in float vHeight;
uniform vec4 uTop;
uniform vec4 uHorizon;
out vec4 fragColor;
void main() { fragColor = mix(uHorizon, uTop, smoothstep(0.0, 1.0, clamp(vHeight, 0.0, 1.0))); }
)";

// Positions arrive in pixels from the top-left corner; uProj, set in RenderDrawData, maps them to
// clip space.
const char* kUiVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() { vUv = aUv; vColor = aColor; gl_Position = uProj * vec4(aPos, 0.0, 1.0); }
)";

// Text and images share this shader: the bound texture is either the font atlas or the id a pass
// put in its draw command.
const char* kUiFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); }
)";

// Joins the shared prelude and the given source into one shader. A failure is logged under the
// given name and the shader is still returned, so Build goes on to a link that fails and is logged
// as well, and start-up continues.
GLuint Compile(GLenum type, const char* source, const char* name) {
  GLuint s = glCreateShader(type);
  const char* parts[] = {gl::kShaderPrelude, source};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string("render: shader ") + name + " does not compile: " + log);
  }
  return s;
}

// A linked program with its uniform locations looked up lazily. It doesn't delete the GL program
// itself; SceneRenderer's destructor does that while a context is current.
struct Program {
  GLuint id = 0;
  std::map<std::string, GLint> uniforms;
  // Meant to run once per Program: cached locations belong to the program linked here and are not
  // cleared by another call.
  void Build(const char* vs, const char* fs, const char* name) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name), f = Compile(GL_FRAGMENT_SHADER, fs, name);
    id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glLinkProgram(id);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetProgramInfoLog(id, sizeof log, nullptr, log);
      Log::Error(std::string("render: shader ") + name + " does not link: " + log);
    }
    // The shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program.
    glDeleteShader(v);
    glDeleteShader(f);
  }
  // Asks GL once per name and remembers the answer, including -1 for a uniform that doesn't exist
  // or was optimised away. GL ignores writes to location -1, so setting such a uniform does
  // nothing.
  GLint At(const char* name) {
    auto it = uniforms.find(name);
    if (it == uniforms.end()) it = uniforms.emplace(name, glGetUniformLocation(id, name)).first;
    return it->second;
  }
  // The Set overloads write to whichever program is in use, not to this one by itself, so
  // glUseProgram with this id must come first.
  void Set(const char* n, const glm::mat4& m) { glUniformMatrix4fv(At(n), 1, GL_FALSE, glm::value_ptr(m)); }
  void Set(const char* n, const glm::mat3& m) { glUniformMatrix3fv(At(n), 1, GL_FALSE, glm::value_ptr(m)); }
  void Set(const char* n, const glm::vec4& v) { glUniform4fv(At(n), 1, glm::value_ptr(v)); }
  void Set(const char* n, const glm::vec3& v) { glUniform3fv(At(n), 1, glm::value_ptr(v)); }
  void Set(const char* n, float v) { glUniform1f(At(n), v); }
  void Set(const char* n, int v) { glUniform1i(At(n), v); }
};

// ------------------------------------------------------------------------------ GPU meshes

void Upload(const Mesh& mesh) {
  // The GPU handles are a cache stored with the mesh, which is why a const mesh can be uploaded.
  // It is refreshed when the context or the mesh version changes, so edits that leave Version()
  // alone don't reach the GPU.
  Mesh::Gpu& g = mesh.gpu;
  unsigned ctx = GlContext::Current();
  // Names made in another context mean nothing in this one, and deleting them here could hit
  // unrelated objects, so they are simply forgotten and new ones are made.
  if (g.context != ctx) g = {};
  if (g.vao && g.version == mesh.Version()) return;
  if (!g.vao) {
    g.context = ctx;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  size_t n = mesh.positions.size();
  // Colours count only with exactly one per vertex. The n > 0 test stops an empty mesh, where 0
  // equals 0, from counting as coloured.
  bool hasColors = mesh.colors.size() == n && n > 0;
  // The attributes lie in one buffer as consecutive blocks, not interleaved. With 4 vertices and
  // colours, positions start at byte 0, normals at 48, uvs at 96 and colours at 128, for 192 bytes
  // in total.
  size_t posBytes = n * sizeof(glm::vec3), nrmBytes = n * sizeof(glm::vec3), uvBytes = n * sizeof(glm::vec2);
  size_t colBytes = hasColors ? n * sizeof(glm::vec4) : 0;
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  // Allocates the full size without data first; the blocks are then copied in at their offsets.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(posBytes + nrmBytes + uvBytes + colBytes), nullptr, GL_DYNAMIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(posBytes), mesh.positions.data());
  // Missing normals or uvs read as zeros.
  std::vector<glm::vec3> normals = mesh.normals;
  // Works on a copy, so the mesh is untouched. A short normal array is padded with straight up and
  // a long one is cut, so the block is exactly n entries and the upload can't read past the
  // vector.
  normals.resize(n, glm::vec3(0, 1, 0));
  std::vector<glm::vec2> uvs = mesh.uvs;
  uvs.resize(n, glm::vec2(0.0f));
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(posBytes), static_cast<GLsizeiptr>(nrmBytes), normals.data());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(posBytes + nrmBytes), static_cast<GLsizeiptr>(uvBytes), uvs.data());
  if (hasColors)
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(posBytes + nrmBytes + uvBytes), static_cast<GLsizeiptr>(colBytes),
                    mesh.colors.data());
  glEnableVertexAttribArray(0);
  // The offsets depend on the vertex count, so the pointers are set again at each upload, not just
  // when the vertex array is made. They refer to the buffer bound to GL_ARRAY_BUFFER at this
  // moment.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(posBytes));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(posBytes + nrmBytes));
  if (hasColors) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(posBytes + nrmBytes + uvBytes));
  } else {
    // A mesh that had colours before may have lost them, so the array must be switched off or it
    // would read beyond the new, smaller buffer. The shader then sees constant white, which leaves
    // the base colour unchanged.
    glDisableVertexAttribArray(3);
    glVertexAttrib4f(3, 1, 1, 1, 1);
  }
  // The index buffer binding is stored in the bound vertex array, so DrawMesh needs to bind only
  // the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
               GL_DYNAMIC_DRAW);
  // Recorded last, once the buffers hold this version's data.
  g.version = mesh.Version();
  g.vertexCapacity = n;
  g.indexCapacity = mesh.indices.size();
}

// Draws with whatever program and state the caller has set. ShadowPass and ScenePass both come
// through here, so a mesh is uploaded on first use by either and reused by the other.
void DrawMesh(const Mesh& mesh) {
  Upload(mesh);
  glBindVertexArray(mesh.gpu.vao);
  // Vertex attribute 3 is a constant when the mesh has no colours; it is not VAO state.
  if (mesh.colors.size() != mesh.positions.size()) glVertexAttrib4f(3, 1, 1, 1, 1);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
}

// Maps the numeric factors in a material's BlendState to GL. For example, src 5 with dst 10 gives
// ordinary alpha blending. Unknown numbers act as GL_ONE.
GLenum BlendFactor(int f) {
  switch (f) {
    case 0: return GL_ZERO;
    case 1: return GL_ONE;
    case 2: return GL_DST_COLOR;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_DST_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_COLOR;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_SRC_ALPHA_SATURATE;
    case 10: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
  }
}

// Inverts the camera or light placement, then flips z: the engine looks along +z while GL view
// space looks along -z. From an unrotated eye at the origin, a point at (0, 0, 5) lands at (0, 0,
// -5). The flip also reverses triangle winding, which ScenePass allows for with glFrontFace.
glm::mat4 ViewOf(const glm::vec3& position, const glm::quat& rotation) {
  glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Baked sizes in ascending order. FontFor indexes the regular and bold lists by position in this
// array, so BuildFonts must add exactly one font of each kind per size, in this order.
const float kFontSizes[] = {28.0f, 72.0f};

}  // namespace

// ------------------------------------------------------------------------------------ state

struct SceneRenderer::Impl {
  Program lit, depth, sky, ui;
  // Core-profile GL refuses to draw without a bound vertex array, even when the shader reads no
  // attributes, so the sky binds this empty one.
  GLuint emptyVao = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  // Side length of the current map in texels; 0 means none exists.
  int shadowSize = 0;
  ImGuiContext* imgui = nullptr;
  GLuint fontTex = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  std::vector<ImFont*> regular, bold;
  // Refilled for each camera. ScenePass holds pointers into it while sorting and drawing, so it
  // must not grow after CollectItems.
  std::vector<DrawItem> items;
  // 0 means no frame has been measured yet.
  float fpsSmoothed = 0.0f;

  // Rebuilds the map only when the size changes, so a steady quality setting costs nothing per
  // frame. Size 0 just frees it, which is how the destructor uses it. It leaves the default
  // framebuffer bound after a rebuild.
  void EnsureShadowMap(int size) {
    if (size == shadowSize) return;
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    shadowTex = shadowFbo = 0;
    shadowSize = size;
    if (size == 0) return;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a texture read return the result of the depth comparison instead of the depth, as
    // sampler2DShadow requires. With LEQUAL, a point no farther than the stored depth is lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    // With no colour attachment, drawing and reading colour are switched off so that the
    // framebuffer can count as complete.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Warning("render: shadow map incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Needs the ImGui context to be current. It bakes the fonts into one atlas texture, whose GL
  // name becomes the ImGui texture id that RenderDrawData casts back when binding.
  void BuildFonts() {
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from writing its own settings and log files to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Both files are needed; if either is missing, both styles use the built-in font, and bold
    // then points at the same font as regular.
    bool haveFiles = std::filesystem::exists(kRegularFont) && std::filesystem::exists(kBoldFont);
    if (!haveFiles) Log::Warning(std::string("render: ") + kRegularFont + " is missing; texts use the built-in font");
    // Latin-1, and the two stars of the level ratings.
    static const ImWchar kGlyphs[] = {0x0020, 0x00FF, 0x2605, 0x2606, 0};
    for (float size : kFontSizes) {
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      if (haveFiles) {
        regular.push_back(io.Fonts->AddFontFromFileTTF(kRegularFont, size, &cfg, kGlyphs));
        bold.push_back(io.Fonts->AddFontFromFileTTF(kBoldFont, size, &cfg, kGlyphs));
      } else {
        cfg.SizePixels = size;
        regular.push_back(io.Fonts->AddFontDefault(&cfg));
        bold.push_back(regular.back());
      }
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &fontTex);
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTex)));
  }

  // Gathers draws from active renderers on layers this camera shows. The camera goes along in the
  // context, so a renderer can adapt its draws to the view, which is why the list isn't shared
  // between cameras.
  void CollectItems(Camera& camera) {
    items.clear();
    DrawContext ctx{&camera, &items};
    Engine& engine = Engine::Get();
    for (auto& scene : engine.Scenes().LoadedScenes())
      for (Renderer* r : scene->FindAll<Renderer>()) {
        if (!r->IsActiveAndEnabled()) continue;
        if (!camera.cullingMask.Contains(r->GetSceneObject().Layer())) continue;
        r->CollectDraws(ctx);
      }
  }

  // Fits an orthographic light view around everything that casts or receives shadows.
  glm::mat4 LightViewProj(const Light& light) {
    Bounds all;
    bool any = false;
    for (auto& it : items) {
      if (!it.mesh || it.mesh->positions.empty()) continue;
      Bounds b = it.mesh->GetBounds().Transformed(it.model);
      if (!any) all = b; else { all.Encapsulate(b.min); all.Encapsulate(b.max); }
      any = true;
    }
    if (!any) return glm::mat4(1.0f);
    glm::vec3 centre = all.Center();
    // Half the box diagonal is the radius of a sphere around it, so the square view fits however
    // the light is turned. A box of size (6, 8, 0) has a diagonal of 10 and a radius of 5. The
    // floor of 0.5 keeps the projection from collapsing for a single point.
    float radius = std::max(0.5f, glm::length(all.Size()) * 0.5f);
    glm::vec3 eye = centre - light.Direction() * (radius * 2.0f);
    glm::mat4 view = ViewOf(eye, light.GetTransform().Rotation());
    // The eye sits two radii back, so the sphere spans depths of one to three radii, with half a
    // radius to spare at both ends. For radius 5 the contents lie between 5 and 15, and the planes
    // are at 2.5 and 17.5.
    glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
    return proj * view;
  }

  // Expects EnsureShadowMap to have run for the wanted size and leaves the default framebuffer
  // bound, but with the shadow map's viewport, which ScenePass then replaces.
  void ShadowPass(const glm::mat4& lightVP) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Drawn from both sides, so flat quads cast a shadow whichever way they face the light.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths slightly away from the light, more on steep slopes; together with the
    // bias in the lit shader this holds back self-shadowing.
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth.id);
    depth.Set("uLightViewProj", lightVP);
    for (auto& it : items) {
      if (!it.castShadows || !it.mesh || it.mesh->indices.empty() || it.material->IsTransparent()) continue;
      depth.Set("uModel", it.model);
      DrawMesh(*it.mesh);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Runs right after the clear and leaves depth untouched, so whatever is drawn later covers it.
  // Depth testing stays off on return; ScenePass turns it on before drawing the items.
  void DrawSky(const Camera& camera) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky.id);
    sky.Set("uTop", camera.skyTopColor);
    sky.Set("uHorizon", camera.skyHorizonColor);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
  }

  void ScenePass(Camera& camera, glm::ivec2 screen) {
    CollectItems(camera);
    Light* light = Light::Main();
    ShadowQuality quality = QualitySettings::Shadows();
    bool shadows = light && light->shadows != LightShadows::None && quality != ShadowQuality::Off;
    glm::mat4 lightVP(1.0f);
    if (shadows) {
      // A light with hard shadows overrides the player's setting, so both the map size and the
      // single tap in the shader follow the Low level.
      if (light->shadows == LightShadows::Hard) quality = ShadowQuality::Low;
      EnsureShadowMap(QualitySettings::ShadowMapSize(quality));
      lightVP = LightViewProj(*light);
      ShadowPass(lightVP);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.x, screen.y);
    // glClear honours the depth mask, so writing must be on here or the old depths would survive.
    glDepthMask(GL_TRUE);
    if (camera.clearFlags == CameraClear::SolidColor || camera.clearFlags == CameraClear::Sky) {
      glm::vec4 c = camera.backgroundColor;
      glClearColor(c.r, c.g, c.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      // The other clear modes keep the colour already drawn, so this camera's items are layered
      // over those of cameras with a lower depth.
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (camera.clearFlags == CameraClear::Sky) DrawSky(camera);

    glm::mat4 viewProj = camera.ViewProjection();
    glm::vec3 camPos = camera.GetTransform().Position();
    std::vector<const DrawItem*> opaque, transparent;
    // Pointers avoid copying the items. Within a queue, opaque items keep the order in which they
    // were collected, because the sort is stable.
    for (auto& it : items) (it.material->IsTransparent() ? transparent : opaque).push_back(&it);
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const DrawItem* a, const DrawItem* b) { return a->material->RenderQueue() < b->material->RenderQueue(); });
    // Squared distance from the camera to the centre of the item's bounds; it orders items just as
    // the true distance would, without the square root.
    auto distance = [&](const DrawItem* d) {
      glm::vec3 c = d->mesh->GetBounds().Transformed(d->model).Center();
      return glm::dot(c - camPos, c - camPos);
    };
    // The render queue comes first and distance only breaks ties: queue 3000 at distance 2 is
    // drawn before queue 3100 at distance 50. Within a queue, far items go first so that nearer
    // ones blend over them.
    std::stable_sort(transparent.begin(), transparent.end(), [&](const DrawItem* a, const DrawItem* b) {
      if (a->material->RenderQueue() != b->material->RenderQueue())
        return a->material->RenderQueue() < b->material->RenderQueue();
      return distance(a) > distance(b);
    });

    glUseProgram(lit.id);
    lit.Set("uViewProj", viewProj);
    lit.Set("uLightViewProj", glm::translate(glm::mat4(1.0f), glm::vec3(0.0f)) * lightVP);
    glm::vec3 lightDir = light ? light->Direction() : glm::normalize(glm::vec3(0.3f, -1.0f, 0.5f));
    lit.Set("uLightDir", lightDir);
    // Without a light this is black and ambient is white, so items appear in their plain base
    // colour and the fallback direction has no visible effect.
    lit.Set("uLightColor", light ? glm::vec3(light->color) * light->intensity : glm::vec3(0.0f));
    lit.Set("uAmbient", light ? glm::vec3(light->ambientColor) : glm::vec3(1.0f));
    lit.Set("uShadowStrength", light ? light->shadowStrength : 0.0f);
    lit.Set("uShadowTexel", shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
    lit.Set("uTex", 0);
    // The shadow sampler gets its own unit even when shadows are off, because GL doesn't allow two
    // sampler types to use the same unit in one draw.
    lit.Set("uShadow", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex : 0);
    // Unit 0 is active again before textures are asked for their ids: an upload may bind a
    // texture, and the binds in draw below must not displace the shadow map on unit 1.
    glActiveTexture(GL_TEXTURE0);
    unsigned white = Texture::White()->GlId();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A reflected view (the engine's x-right, y-up, z-forward world) turns front faces clockwise.
    glFrontFace(GL_CW);
    auto draw = [&](const DrawItem& it) {
      if (!it.mesh || it.mesh->indices.empty()) return;
      const Material& m = *it.material;
      BlendState bs = m.Blending();
      // Blend, depth-write and cull state are set for each item, so nothing carries over from the
      // one before.
      if (bs.blend) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(bs.src), BlendFactor(bs.dst));
      } else {
        glDisable(GL_BLEND);
      }
      glDepthMask(bs.zWrite ? GL_TRUE : GL_FALSE);
      if (it.faceCamera) glDisable(GL_CULL_FACE); else glEnable(GL_CULL_FACE);
      lit.Set("uModel", it.model);
      // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
      // scales a normal's x by 0.5. The shader normalises the result.
      lit.Set("uNormalMatrix", glm::transpose(glm::inverse(glm::mat3(it.model))));
      lit.Set("uColor", m.Color());
      lit.Set("uFaceCamera", it.faceCamera ? 1 : 0);
      lit.Set("uShadowMode", shadows && it.receiveShadows ? (quality == ShadowQuality::High ? 2 : 1) : 0);
      // -1 switches the alpha test off in the shader; a threshold of 0 or more leaves it on.
      lit.Set("uCutoff", m.IsKeywordEnabled("_ALPHATEST_ON") ? m.GetFloat("_Cutoff", 0.5f) : -1.0f);
      lit.Set("uPremultiply", m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON") ? 1 : 0);
      unsigned tex = m.MainTexture() ? m.MainTexture()->GlId() : white;
      // White is the neutral texture: multiplying by it leaves colour and vertex colour as they
      // are. It also steps in when a texture yields id 0.
      glBindTexture(GL_TEXTURE_2D, tex ? tex : white);
      DrawMesh(*it.mesh);
    };
    for (auto* it : opaque) draw(*it);
    for (auto* it : transparent) draw(*it);
    // Restored for what follows. ShadowPass for the next camera clears depth before it sets the
    // mask itself, so a mask left off by a transparent item would keep the old shadow depths.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
  }

  // -------------------------------------------------------------------- overlay (ImGui)

  void RenderDrawData(ImDrawData* data, glm::ivec2 screen) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.x, screen.y);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has factors of its own so that an opaque target stays opaque: over alpha 1, a source
    // of 0.4 gives 0.4 + 0.6 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(ui.id);
    // Top and bottom are swapped so that y grows downwards, as in ImGui's coordinates.
    glm::mat4 proj = glm::ortho(0.0f, static_cast<float>(screen.x), static_cast<float>(screen.y), 0.0f, -1.0f, 1.0f);
    ui.Set("uProj", proj);
    ui.Set("uTex", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    // The constructor doesn't attach the index buffer to this vertex array, so it is bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    for (int n = 0; n < data->CmdListsCount; ++n) {
      const ImDrawList* list = data->CmdLists[n];
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                   list->VtxBuffer.Data, GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                   list->IdxBuffer.Data, GL_STREAM_DRAW);
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback) continue;
        ImVec4 c = cmd.ClipRect;
        // An empty clip rectangle shows nothing, and a negative width or height would be a GL
        // error.
        if (c.z <= c.x || c.w <= c.y) continue;
        // GL measures scissor boxes from the bottom-left corner. On a 1080-pixel-high screen, a
        // clip from y 100 to 300 becomes y 780 with height 200.
        glScissor(static_cast<GLint>(c.x), static_cast<GLint>(screen.y - c.w), static_cast<GLsizei>(c.z - c.x),
                  static_cast<GLsizei>(c.w - c.y));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
        // The base vertex is added to each index, so a list can hold more vertices than a 16-bit
        // index reaches. IdxOffset counts indices and is turned into bytes.
        gl::DrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                 sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))),
                                 static_cast<GLint>(cmd.VtxOffset));
      }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
  }

  // Builds and draws one ImGui frame. Passes fill the background list, while the readout and
  // banner use the foreground list and so stay above them. Draw-list calls must fall between
  // NewFrame and Render.
  void Overlay(glm::ivec2 screen, bool showFrameRate) {
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(screen.x), static_cast<float>(screen.y));
    float dt = Engine::Current() ? Engine::Current()->GetTime().unscaledDeltaTime : 0.0f;
    // ImGui requires a positive time step, so a missing engine or a zero-length frame counts as
    // 1/60 second.
    io.DeltaTime = dt > 0.0f ? dt : 1.0f / 60.0f;
    ImGui::NewFrame();
    OverlayContext ctx;
    ctx.drawList = ImGui::GetBackgroundDrawList();
    ctx.screenSize = glm::vec2(screen);
    ctx.fontFor = &SceneRenderer::FontFor;
    ctx.textureId = [](const Texture& t) -> void* { return reinterpret_cast<void*>(static_cast<intptr_t>(t.GlId())); };
    // The list must not change while it is being walked, so a pass may not add a new pass or
    // remove one from inside its call.
    for (auto& pass : OverlayPasses()) {
      try {
        pass.pass(ctx);
      } catch (const std::exception& e) {
        Log::Exception(e, "overlay " + pass.name);
      }
    }
    // The first measurement is taken whole, later ones count for a tenth: at 60, a single frame at
    // 30 gives 54 + 3 = 57. The milliseconds shown come from this smoothed rate, not from the last
    // frame.
    if (dt > 0.0f) fpsSmoothed = fpsSmoothed <= 0.0f ? 1.0f / dt : fpsSmoothed * 0.9f + 0.1f * (1.0f / dt);
    if (showFrameRate) {
      // The readout sits in the bottom left corner, where the game's screens keep nothing, in a
      // size that follows the screen (about 2.5% of its height), white on a dark plate.
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      char text[64];
      snprintf(text, sizeof text, "%.1f FPS  %.1f ms", fpsSmoothed, fpsSmoothed > 0 ? 1000.0f / fpsSmoothed : 0.0f);
      const float px = std::max(18.0f, 0.025f * static_cast<float>(screen.y));
      ImFont* font = FontFor(px, true);
      ImVec2 size = font->CalcTextSizeA(px, 1e9f, 0.0f, text);
      const float pad = 0.4f * px, margin = 0.5f * px;
      const ImVec2 min(margin, static_cast<float>(screen.y) - margin - size.y - 2 * pad);
      fg->AddRectFilled(min, ImVec2(min.x + size.x + 2 * pad, min.y + size.y + 2 * pad), IM_COL32(0, 0, 0, 200), 0.3f * px);
      fg->AddText(font, px, ImVec2(min.x + pad, min.y + pad), IM_COL32(255, 255, 255, 255), text);
    }
    // Comes after the readout because both sit in the bottom left corner and the later drawing
    // covers the earlier.
    SaveProblemBanner(screen);
    ImGui::Render();
    RenderDrawData(ImGui::GetDrawData(), screen);
  }

  // While the settings can't reach the disk the player is told so, over everything else.
  static void SaveProblemBanner(glm::ivec2 screen) {
    Engine* engine = Engine::Current();
    if (!engine) return;
    std::string problem = engine->GetSettings().SaveProblem();
    std::string text;
    if (!problem.empty()) {
      text = std::string(Settings::kProblemPrefix) + problem;
    } else {
      // A notice that saving goes on despite (a damaged journal) shows for a while, then goes.
      static double noticeSince = -1.0;
      std::string notice = engine->GetSettings().Notice();
      if (notice.empty()) return;
      double now = engine->GetTime().unscaledTime;
      // The count starts when a notice is first seen here. A clock that reads earlier than the
      // stored start begins it again, since the static outlives any one engine.
      if (noticeSince < 0.0 || now < noticeSince) noticeSince = now;
      if (now - noticeSince > 12.0) return;
      text = notice;
    }
    // Text height follows the screen: 1080 gives about 26 pixels, below about 667 it stays at 16,
    // and above about 1417 at 34.
    float pixels = std::clamp(static_cast<float>(screen.y) * 0.024f, 16.0f, 34.0f);
    ImFont* font = FontFor(pixels, true);
    float margin = pixels * 0.6f;
    // Four margins are taken off: one on each side of the plate and one on each side of the text
    // inside it. The floor keeps the wrap width positive on very narrow screens, as ImGui treats 0
    // as no wrapping.
    float wrap = std::max(1.0f, static_cast<float>(screen.x) - 4.0f * margin);
    ImVec2 size = font->CalcTextSizeA(pixels, 1e9f, wrap, text.c_str());
    // At the foot of the screen, clear of the level title and the in-play buttons above it.
    float height = size.y + 1.2f * margin;
    ImVec2 from(margin, static_cast<float>(screen.y) - margin - height);
    ImVec2 to(from.x + size.x + 2.0f * margin, from.y + height);
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddRectFilled(from, to, IM_COL32(150, 20, 20, 225), margin * 0.6f);
    fg->AddText(font, pixels, ImVec2(from.x + margin, from.y + 0.6f * margin), IM_COL32(255, 255, 255, 255),
                text.c_str(), nullptr, wrap);
  }
};

// ------------------------------------------------------------------------------------ frame

SceneRenderer::SceneRenderer() : _impl(std::make_unique<Impl>()) {
  assert(GlContext::Current() != 0 && "SceneRenderer needs a current GL context: open a Window first");
  Impl& d = *_impl;
  d.lit.Build(kLitVertex, kLitFragment, "lit");
  d.depth.Build(kDepthVertex, kDepthFragment, "shadow depth");
  d.sky.Build(kSkyVertex, kSkyFragment, "sky");
  d.ui.Build(kUiVertex, kUiFragment, "interface");
  glGenVertexArrays(1, &d.emptyVao);
  glGenVertexArrays(1, &d.uiVao);
  glGenBuffers(1, &d.uiVbo);
  glGenBuffers(1, &d.uiIbo);
  glBindVertexArray(d.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
  glEnableVertexAttribArray(0);
  // These pointers stay valid when RenderDrawData refills the buffer, because the buffer keeps its
  // name and ImDrawVert its layout.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // Normalised bytes: 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  d.imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(d.imgui);
  d.BuildFonts();
  // Set only after the fonts are baked, so FontFor can't reach a half-built renderer.
  gCurrentRenderer = this;
}

// GL objects can be deleted only while a context is current; without one, just the ImGui context
// is freed. Fonts obtained from FontFor end with it.
SceneRenderer::~SceneRenderer() {
  Impl& d = *_impl;
  if (GlContext::Current() != 0) {
    d.EnsureShadowMap(0);
    glDeleteProgram(d.lit.id);
    glDeleteProgram(d.depth.id);
    glDeleteProgram(d.sky.id);
    glDeleteProgram(d.ui.id);
    glDeleteVertexArrays(1, &d.emptyVao);
    glDeleteVertexArrays(1, &d.uiVao);
    glDeleteBuffers(1, &d.uiVbo);
    glDeleteBuffers(1, &d.uiIbo);
    glDeleteTextures(1, &d.fontTex);
  }
  if (d.imgui) ImGui::DestroyContext(d.imgui);
  if (gCurrentRenderer == this) gCurrentRenderer = nullptr;
}

SceneRenderer* SceneRenderer::Current() { return gCurrentRenderer; }

// The system captures this renderer, so it must stay alive for as long as the engine may run the
// render phase.
void SceneRenderer::Install(Engine& engine) {
  engine.AddSystem(Phase::Render, 0, "render.scene", [this] { Render(); });
}

void SceneRenderer::Render() {
  Engine* engine = Engine::Current();
  if (!engine || GlContext::Current() == 0) return;
  // A window of zero size becomes 1 by 1, which keeps later sizes and projections from dividing by
  // zero.
  glm::ivec2 screen = glm::max(engine->ScreenSize(), glm::ivec2(1));
  std::vector<Camera*> cameras;
  for (auto& scene : engine->Scenes().LoadedScenes())
    for (Camera* c : scene->FindAll<Camera>())
      if (c->IsActiveAndEnabled()) cameras.push_back(c);
  // Lower depth is drawn first, so higher cameras land on top; equal depths keep the order in
  // which they were found.
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  // With no camera nothing else would clear the screen, and the overlay would be drawn over old
  // contents.
  if (cameras.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.x, screen.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (Camera* c : cameras) _impl->ScenePass(*c, screen);
  _impl->Overlay(screen, showFrameRate);
}

// A name already present keeps its first pass and order, and the new one is dropped. Insertion
// after equal orders keeps registration order: adding order 10 to 0, 10, 20 puts it third.
void SceneRenderer::AddOverlayPass(const std::string& name, int order, OverlayPass pass) {
  auto& passes = OverlayPasses();
  for (auto& p : passes)
    if (p.name == name) return;
  auto it = std::upper_bound(passes.begin(), passes.end(), order, [](int o, const OverlayEntry& e) { return o < e.order; });
  passes.insert(it, OverlayEntry{name, order, std::move(pass)});
}

// An unknown name changes nothing. Once removed, a name can be added again.
void SceneRenderer::RemoveOverlayPass(const std::string& name) {
  auto& passes = OverlayPasses();
  passes.erase(std::remove_if(passes.begin(), passes.end(), [&](const OverlayEntry& e) { return e.name == name; }), passes.end());
}

// A font serves up to 15% above its baked size before the next one takes over: 30 uses the 28
// font, 40 shrinks the 72 font, and anything larger stretches the last. Returns null when no
// renderer exists.
ImFont* SceneRenderer::FontFor(float pixelSize, bool bold) {
  if (!gCurrentRenderer) return nullptr;
  auto& fonts = bold ? gCurrentRenderer->_impl->bold : gCurrentRenderer->_impl->regular;
  for (size_t i = 0; i < fonts.size(); ++i)
    if (pixelSize <= kFontSizes[i] * 1.15f || i + 1 == fonts.size()) return fonts[i];
  return nullptr;
}

}  // namespace engine::render
