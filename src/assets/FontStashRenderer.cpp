// The OpenGL back end of the glyph atlas (FontStashGlBackend: atlas texture, program, vertex array
// and buffer of one context) and the FontStashRenderer that holds a context with its font.
#include "assets/FontStashRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/GlPrograms.h"
#include "gpu/RenderBuffer.h"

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
  FONScontext* context = nullptr;    // the context calling back, for the atlas-full callback
  std::string font;                  // the font the atlas is for, named in its log line
  bool heldLogged = false;           // the line saying its size was held is written once
  int32_t emptiedFrame = INT32_MIN;  // the frame (FrameCounter) the atlas was last emptied in

  static GLuint CreateProgram();
};

constexpr int kDefaultAtlasSize = 512;
// The atlas library's own limit.
constexpr int kMaxAtlasSide = 8192;
// An atlas held by the budget keeps at least this side: text drawn from a smaller one would take
// many pieces.
constexpr int kMinHeldSide = 256;
constexpr int64_t kMiB = 1024 * 1024;

// Bytes of every glyph atlas alive: its texture and the library's copy of it, one byte a texel each.
int64_t& AtlasBytes() {
  static int64_t bytes = 0;
  return bytes;
}

int64_t& AtlasBudget() {
  static int64_t budget = kFontAtlasBudget;
  return budget;
}

int64_t BytesOf(int64_t width, int64_t height) { return 2 * width * height; }

void SetAtlasSize(FontStashGlBackend& gl, int32_t width, int32_t height) {
  AtlasBytes() += BytesOf(width, height) - BytesOf(gl.width, gl.height);
  gl.width = width;
  gl.height = height;
}

// The size an atlas asked to be width × height may take within the budget, counting what the
// others hold (own: what this atlas holds now, given back when it is made anew): halved until it
// fits, but not below kMinHeldSide a side, which is made even beyond the budget.
void HoldSize(int& width, int& height, int64_t own) {
  const int64_t room = AtlasBudget() - (AtlasBytes() - own);
  while (BytesOf(width, height) > room && (width > kMinHeldSide || height > kMinHeldSide)) {
    if (width > kMinHeldSide) width = std::max(width / 2, kMinHeldSide);
    if (height > kMinHeldSide) height = std::max(height / 2, kMinHeldSide);
  }
}

void LogHeld(FontStashGlBackend& gl, int askedW, int askedH, int width, int height) {
  if (gl.heldLogged) return;
  gl.heldLogged = true;
  LogPrintf(GetLog(),
            "[WARNING] FontStash: the glyph atlas of %s is held at %dx%d (%dx%d asked): glyph atlases keep within "
            "%g MiB together\n",
            gl.font.empty() ? "a text" : gl.font.c_str(), width, height, askedW, askedH,
            static_cast<double>(AtlasBudget()) / kMiB);
}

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
  SetAtlasSize(gl, width, height);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 1;
}

// The atlas was emptied with this size: only the texture's storage changes (the library uploads
// each glyph again as it is packed); the program and the buffers stay.
int RenderResize(void* user, int width, int height) {
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  if (!gl.texture) return 0;
  if (width == gl.width && height == gl.height) return 1;
  SetAtlasSize(gl, width, height);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 1;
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
  SetAtlasSize(*gl, 0, 0);
  delete gl;
}

// Empties the atlas and makes it `side` a side (at most the library's limit, within the budget, with
// the line when held); false, the atlas kept as it is, when that is no larger than it is now.
bool GrowAtlas(FontStashGlBackend& gl, int side) {
  const int current = std::max(gl.width, gl.height);
  const int asked = std::min(side, kMaxAtlasSide);
  if (asked <= current) return false;
  int width = asked, height = asked;
  HoldSize(width, height, BytesOf(gl.width, gl.height));
  if (width < asked) LogHeld(gl, side, side, width, height);
  if (width <= current) return false;
  fonsResetAtlas(gl.context, width, height);
  return true;
}

// A glyph found no room: the atlas is emptied and the text goes on in it, so that no text is lost
// for good. When what one frame draws outgrows it (it fills again in the frame it was emptied in,
// by one text or by several) or the glyph's raster alone is larger, it is made twice as large
// instead, up to the library's limit and within the budget. A raster larger than an atlas that
// cannot grow is left to the library, which draws the glyph from a smaller raster that fits.
void AtlasFull(void* user, int error, int why) {
  auto& gl = *static_cast<FontStashGlBackend*>(user);
  if (error != FONS_ATLAS_FULL || !gl.context) return;
  const bool outgrown = why != FONS_FULL_FILLED || gl.emptiedFrame == FrameCounter;
  if (outgrown) {
    if (GrowAtlas(gl, std::min(2 * std::max(gl.width, gl.height), kMaxAtlasSide))) {
      gl.emptiedFrame = FrameCounter;
      return;
    }
    if (why == FONS_FULL_GLYPH) return;
  }
  gl.emptiedFrame = FrameCounter;
  fonsResetAtlas(gl.context, gl.width, gl.height);
}

// The font files Open refused (missing, unreadable or no font) in the data archive, by path: the
// player's archive does not change while it runs. Forgotten when another archive object replaces
// it. Main thread only.
struct RefusedFontList {
  uint64_t archive = 0;  // DataArchive::serial
  std::set<std::string> paths;
};

std::set<std::string>& RefusedFonts() {
  static auto* refused = new RefusedFontList;
  const uint64_t archive = GetDataArchive().serial;
  if (refused->archive != archive) {
    refused->paths.clear();
    refused->archive = archive;
  }
  return refused->paths;
}

// The atlases shared now, by font path; an entry goes with its atlas's last renderer. Main thread
// only, as the GL objects. Never destroyed: a renderer may let go of its atlas while the process's
// statics are being destroyed.
std::map<std::string, std::weak_ptr<SharedFontAtlas>>& SharedAtlases() {
  static auto* atlases = new std::map<std::string, std::weak_ptr<SharedFontAtlas>>;
  return *atlases;
}

FontStashGlBackend& BackendOf(FONScontext* context) {
  return *static_cast<FontStashGlBackend*>(context->params.userPtr);
}

}  // namespace

struct SharedFontAtlas {
  FontStashRenderer owner;  // the context and its font
};

int32_t SharedFontAtlasCount() { return static_cast<int32_t>(SharedAtlases().size()); }

int64_t FontAtlasBytes() { return AtlasBytes(); }

int64_t SetFontAtlasBudget(int64_t bytes) {
  const int64_t previous = AtlasBudget();
  AtlasBudget() = bytes;
  return previous;
}

void FontStashPixelProjection(int32_t w, int32_t h, float out[16]) {
  // An empty viewport would divide by zero; it draws nothing anyway.
  const float fw = w > 0 ? static_cast<float>(w) : 1.0f;
  const float fh = h > 0 ? static_cast<float>(h) : 1.0f;
  const float projection[16] = {2.0f / fw, 0, 0, 0, 0, -2.0f / fh, 0, 0, 0, 0, 2, 0, -1, 1, -1, 1};
  for (int i = 0; i < 16; ++i) out[i] = projection[i];
}

bool FontStashRenderer::Create(int width, int height, const std::string& font) {
  Release();
  auto* backend = new (std::nothrow) FontStashGlBackend;
  if (!backend) return false;
  backend->font = font;
  // Sizes the library refuses are handed on as they are, to fail there.
  int heldW = width, heldH = height;
  if (width > 0 && height > 0 && width <= kMaxAtlasSide && height <= kMaxAtlasSide) HoldSize(heldW, heldH, 0);
  FONSparams params;
  params.width = heldW;
  params.height = heldH;
  params.flags = FONS_ZERO_TOPLEFT;
  params.userPtr = backend;
  params.renderCreate = RenderCreate;
  params.renderResize = RenderResize;
  params.renderUpdate = RenderUpdate;
  params.renderDraw = RenderDraw;
  params.renderDelete = RenderDelete;
  // On failure the context has already handed the back end to RenderDelete.
  context = fonsCreateInternal(&params);
  if (!context) {
    LogPrintf(GetLog(), "[error] FontStash: cannot create a %dx%d glyph atlas\n", width, height);
    return false;
  }
  backend->context = context;
  fonsSetErrorCallback(context, AtlasFull, backend);
  if (heldW != width || heldH != height) LogHeld(*backend, width, height, heldW, heldH);
  return true;
}

bool FontStashRenderer::Open(const std::string& path, int side) {
  Release();
  // A file refused once is not read again: forty items naming it cost one read and one line.
  if (RefusedFonts().count(path)) return false;
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  std::vector<uint8_t> data;
  if (bytes && size > 0) data.assign(bytes, bytes + size);
  std::free(bytes);
  // Checked before the atlas is made: a file that is no font keeps none.
  if (data.empty() || !fonsIsFontMem(data.data(), size)) {
    RefusedFonts().insert(path);
    LogPrintf(GetLog(), "[WARNING] FontStash: cannot load font %s\n", path.c_str());
    return false;
  }
  if (!Create(side, side, path)) return false;
  if (LoadFontFromMemory(path, data)) return true;
  Release();
  return false;
}

void ForgetRefusedFonts() { RefusedFonts().clear(); }

bool FontStashRenderer::LoadFont(const std::string& path) {
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  std::vector<uint8_t> data;
  if (bytes && size > 0) data.assign(bytes, bytes + size);
  std::free(bytes);
  return LoadFontFromMemory(path, data);
}

bool FontStashRenderer::Share(const std::string& path, int side) {
  Release();
  auto& atlases = SharedAtlases();
  const auto found = atlases.find(path);
  if (found != atlases.end()) shared = found->second.lock();
  if (shared) {
    // A larger side asked for: the atlas grows to it (within the budget), emptied; its glyphs come
    // back as drawn.
    GrowAtlas(BackendOf(shared->owner.context), side);
  } else {
    // Made as an atlas of its own would be; only a usable font is handed on to the others.
    if (!Open(path, side)) return false;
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
  fontId = -1;
  const int size = static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX));
  // Checked before an atlas is made for it: a renderer whose only font is refused keeps none.
  const bool atlas = context || (fonsIsFontMem(bytes.data(), size) && Create(kDefaultAtlasSize, kDefaultAtlasSize));
  if (atlas && !bytes.empty()) fontId = fonsAddFontMem(context, name.c_str(), bytes.data(), size);
  if (fontId == -1) LogPrintf(GetLog(), "[WARNING] FontStash: cannot load font %s\n", name.c_str());
  return fontId != -1;
}

void FontStashRenderer::Begin() {
  if (!context) Create(kDefaultAtlasSize, kDefaultAtlasSize);
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (context) {
    auto& gl = *static_cast<FontStashGlBackend*>(context->params.userPtr);
    FontStashPixelProjection(viewport[2], viewport[3], gl.projection);
    // What falls outside the viewport is neither rasterised nor drawn; a glyph is rasterised at
    // most once a frame.
    fonsSetClip(context, 0.0f, 0.0f, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    fonsSetFrame(context, FrameCounter);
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
