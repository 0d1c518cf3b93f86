// The OpenGL back end of the glyph atlas (FontStashGlBackend: atlas texture, program, vertex array
// and buffer of one context) and the FontStashRenderer that holds a context with its font.
#include "assets/FontStashRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <utility>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/GlPrograms.h"

namespace {

// The callbacks' user record; one per context, freed by the delete callback.
struct FontStashGlBackend {
  GLuint texture = 0;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint program = 0;
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GLint texture0Location = -1;
  GLint projMatLocation = -1;
  int32_t width = 0;
  int32_t height = 0;

  static GLuint CreateProgram();
};

const char* const kVertexSource = R"(#version 330
uniform mat4 projMat;
layout(location = 0) in vec2 vert;
layout(location = 1) in vec2 coord;
layout(location = 2) in vec4 color;
out vec2 fragCoord;
out vec4 fragColor;
void main() {
  fragCoord = coord;
  fragColor = color;
  gl_Position = projMat * vec4(vert, 1.0, 1.0);
}
)";

const char* const kFragmentSource = R"(#version 330
uniform sampler2D texture0;
in vec2 fragCoord;
in vec4 fragColor;
out vec4 outColor;
void main() {
  outColor = vec4(fragColor.rgb, fragColor.a * texture(texture0, fragCoord).r);
}
)";

void SetIdentity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

GLuint FontStashGlBackend::CreateProgram() {
  GLuint vertex = CompileGlStage(GL_VERTEX_SHADER, kVertexSource, nullptr);
  GLuint fragment = CompileGlStage(GL_FRAGMENT_SHADER, kFragmentSource, nullptr);
  GLuint program = (vertex && fragment) ? glCreateProgram() : 0;
  if (program) {
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Text shader errors are not reported: the log is drained and dropped.
    if (!LinkGlProgram(program, nullptr)) program = 0;
  }
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  return program;
}

void DeleteGlObjects(FontStashGlBackend& gl) {
  if (gl.texture) glDeleteTextures(1, &gl.texture);
  if (gl.program) glDeleteProgram(gl.program);
  if (gl.vertexArray) glDeleteVertexArrays(1, &gl.vertexArray);
  if (gl.vertexBuffer) glDeleteBuffers(1, &gl.vertexBuffer);
  gl.texture = gl.program = gl.vertexArray = gl.vertexBuffer = 0;
}

int RenderCreate(void* user, int width, int height) {
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  if (gl.texture) glDeleteTextures(1, &gl.texture);
  gl.texture = 0;
  glGenTextures(1, &gl.texture);
  if (!gl.texture) return 0;
  if (gl.program) glDeleteProgram(gl.program);
  gl.program = FontStashGlBackend::CreateProgram();
  if (!gl.program) return 0;
  gl.texture0Location = glGetUniformLocation(gl.program, "texture0");
  gl.projMatLocation = glGetUniformLocation(gl.program, "projMat");
  SetIdentity(gl.projection);
  if (gl.vertexArray) glDeleteVertexArrays(1, &gl.vertexArray);
  gl.vertexArray = 0;
  glGenVertexArrays(1, &gl.vertexArray);
  if (!gl.vertexArray) return 0;
  if (gl.vertexBuffer) glDeleteBuffers(1, &gl.vertexBuffer);
  gl.vertexBuffer = 0;
  glGenBuffers(1, &gl.vertexBuffer);
  if (!gl.vertexBuffer) return 0;
  gl.width = width;
  gl.height = height;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 1;
}

int RenderResize(void* user, int width, int height) {
  // An atlas grown between Begin and the draw keeps Begin's projection.
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  float projection[16];
  std::copy(gl.projection, gl.projection + 16, projection);
  const int created = RenderCreate(user, width, height);
  std::copy(projection, projection + 16, gl.projection);
  return created;
}

void RenderUpdate(void* user, int* rect, const unsigned char* data) {
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  if (!gl.texture) return;
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, gl.width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect[0]);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, rect[1]);
  glTexSubImage2D(GL_TEXTURE_2D, 0, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], GL_RED, GL_UNSIGNED_BYTE,
                  data);
  // Later uploads of other textures expect the default unpack state.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void RenderDraw(void* user, const float* verts, const float* tcoords, const unsigned int* colors, int count) {
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  if (!gl.texture || !gl.program || !gl.vertexArray || !gl.vertexBuffer || count <= 0) return;
  const GLsizeiptr n = count;
  glUseProgram(gl.program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glUniform1i(gl.texture0Location, 0);
  glUniformMatrix4fv(gl.projMatLocation, 1, GL_FALSE, gl.projection);
  glBindVertexArray(gl.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, n * 20, nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, n * 8, verts);
  glBufferSubData(GL_ARRAY_BUFFER, n * 8, n * 8, tcoords);
  glBufferSubData(GL_ARRAY_BUFFER, n * 16, n * 4, colors);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(n * 8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, reinterpret_cast<const void*>(n * 16));
  glDrawArrays(GL_TRIANGLES, 0, count);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void RenderDelete(void* user) {
  auto* gl = static_cast<FontStashGlBackend*>(user);
  if (!gl) return;
  // Without a live context the GL objects went with it; only the record is left to free.
  if (IsGlContextAlive()) DeleteGlObjects(*gl);
  delete gl;
}

constexpr int kDefaultAtlasSize = 512;
// The atlas library's own limit.
constexpr int kMaxAtlasSide = 8192;

// The atlases shared now, by font path; an entry goes with its atlas's last renderer. Main thread
// only, as the GL objects. Never destroyed: a renderer may let go of its atlas while the process's
// statics are being destroyed.
std::map<std::string, std::weak_ptr<SharedFontAtlas>>& SharedAtlases() {
  static auto* atlases = new std::map<std::string, std::weak_ptr<SharedFontAtlas>>;
  return *atlases;
}

int AtlasSide(FONScontext* context) {
  int width = 0, height = 0;
  fonsGetTextureData(context, &width, &height);
  return std::max(width, height);
}

}  // namespace

struct SharedFontAtlas {
  FontStashRenderer owner;  // the context and its font
};

int32_t SharedFontAtlasCount() { return static_cast<int32_t>(SharedAtlases().size()); }

void FontStashPixelProjection(int32_t w, int32_t h, float out[16]) {
  // An empty viewport would divide by zero; it draws nothing anyway.
  const float fw = w > 0 ? static_cast<float>(w) : 1.0f;
  const float fh = h > 0 ? static_cast<float>(h) : 1.0f;
  const float projection[16] = {2.0f / fw, 0, 0, 0, 0, -2.0f / fh, 0, 0, 0, 0, 2, 0, -1, 1, -1, 1};
  for (int i = 0; i < 16; ++i) out[i] = projection[i];
}

bool FontStashRenderer::Create(int width, int height) {
  Release();
  auto* backend = new (std::nothrow) FontStashGlBackend;
  if (!backend) return false;
  FONSparams params;
  params.width = width;
  params.height = height;
  params.flags = FONS_ZERO_TOPLEFT;
  params.userPtr = backend;
  params.renderCreate = RenderCreate;
  params.renderResize = RenderResize;
  params.renderUpdate = RenderUpdate;
  params.renderDraw = RenderDraw;
  params.renderDelete = RenderDelete;
  // On failure the context has already handed the back end to RenderDelete.
  context = fonsCreateInternal(&params);
  if (!context) LogPrintf(GetLog(), "[error] FontStash: cannot create a %dx%d glyph atlas\n", width, height);
  return context != nullptr;
}

bool FontStashRenderer::LoadFont(const std::string& path) {
  if (!context) Create(kDefaultAtlasSize, kDefaultAtlasSize);
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  fontId = -1;
  if (bytes && size > 0 && context)
    fontId = fonsAddFontMem(context, path.c_str(), reinterpret_cast<const unsigned char*>(bytes), size);
  std::free(bytes);
  if (fontId == -1) LogPrintf(GetLog(), "[WARNING] FontStash: cannot load font %s\n", path.c_str());
  return fontId != -1;
}

bool FontStashRenderer::Share(const std::string& path, int side) {
  Release();
  auto& atlases = SharedAtlases();
  const auto found = atlases.find(path);
  if (found != atlases.end()) shared = found->second.lock();
  if (shared) {
    // A larger side asked for: the atlas grows to it, emptied; its glyphs come back as drawn.
    if (side > AtlasSide(shared->owner.context)) fonsResetAtlas(shared->owner.context, side, side);
  } else {
    // Made as an atlas of its own would be; only a usable font is handed on to the others.
    Create(side, side);
    if (!LoadFont(path)) return false;
    shared = std::shared_ptr<SharedFontAtlas>(new SharedFontAtlas, [path](SharedFontAtlas* atlas) {
      auto& all = SharedAtlases();
      const auto entry = all.find(path);
      if (entry != all.end() && entry->second.expired()) all.erase(entry);
      delete atlas;
    });
    std::swap(shared->owner.context, context);
    shared->owner.fontId = fontId;
    atlases[path] = shared;
  }
  context = shared->owner.context;
  fontId = shared->owner.fontId;
  return true;
}

bool FontStashRenderer::LoadFontFromMemory(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (!context) Create(kDefaultAtlasSize, kDefaultAtlasSize);
  fontId = -1;
  if (context && !bytes.empty())
    fontId = fonsAddFontMem(context, name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  if (fontId == -1) LogPrintf(GetLog(), "[WARNING] FontStash: cannot load font %s\n", name.c_str());
  return fontId != -1;
}

void FontStashRenderer::Begin() {
  if (!context) Create(kDefaultAtlasSize, kDefaultAtlasSize);
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (context) {
    auto& gl = *static_cast<FontStashGlBackend*>(context->params.userPtr);
    FontStashPixelProjection(viewport[2], viewport[3], gl.projection);
  }
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  if (context) {
    // Another renderer sharing the context may have left its size, colour or alignment there.
    for (FONSstate& state : context->states) state = FONSstate{};
    context->nstates = 1;
    SetAlignAll(align);
    fonsSetFont(context, fontId);
  }
  begun = true;
}

float FontStashRenderer::DrawText(float x, float y, const char* str, const char* end) {
  if (!context) return x;
  if (shared && fontId >= 0) {
    // Laying the text out puts its glyphs into the atlas; a glyph that found no room shows in
    // the dropped count. An emptied atlas has room again for the glyphs of the texts drawn.
    for (;;) {
      const int dropped = fonsDroppedGlyphCount(context);
      fonsTextBounds(context, x, y, str, end, nullptr);
      if (fonsDroppedGlyphCount(context) == dropped) break;
      const int side = AtlasSide(context);
      if (side >= kMaxAtlasSide || !fonsResetAtlas(context, std::min(2 * side, kMaxAtlasSide),
                                                   std::min(2 * side, kMaxAtlasSide)))
        break;
    }
  }
  return fonsDrawText(context, x, y, str, end);
}

void FontStashRenderer::SetAlignAll(int alignment) {
  align = alignment;
  if (!context) return;
  for (FONSstate& state : context->states) state.align = alignment;
}

void FontStashRenderer::Release() {
  // A shared context goes with the last renderer that holds it.
  if (shared)
    shared.reset();
  else
    fonsDeleteInternal(context);
  context = nullptr;
  fontId = -1;
  begun = false;
}
