// Stage registry, cached stage compiles and the mapping of driver error lines back to source lines.
#include "shaders/ShaderStage.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// BuildStageSource fills this buffer, and CompileShaderStage compiles it and uses it as the cache
// key, so one stage is assembled and compiled at a time.
std::string StageSourceText;
// Messages accumulate here; callers detect failure by comparing the log length before and after
// their work.
std::string ShaderErrorLog;
// Scratch space for AppendShaderMessage; vsnprintf cuts longer messages to the buffer size minus
// one.
char ShaderMessageBuffer[kShaderMessageBufferSize] = {};

ShaderRegistry& GetShaderRegistry() {
  // Allocated once on first call and held by a raw pointer, which no static destructor deletes, so
  // it remains usable by shaders torn down at exit.
  static ShaderRegistry* registry = [] {
    auto* made = new ShaderRegistry();
    made->liveShaders.reserve(1024);
    return made;
  }();
  return *registry;
}

void RegisterShader(ShaderRegistry& registry, shShader* shader) {
  auto& live = registry.liveShaders;
  // A shader already registered is not added twice.
  if (std::find(live.begin(), live.end(), shader) != live.end()) return;
  // Capacity grows in steps of 1024 instead of by push_back's own growth.
  if (live.size() == live.capacity()) live.reserve(live.size() + 1024);
  live.push_back(shader);
}

void UnregisterShader(ShaderRegistry& registry, shShader* shader) {
  auto& live = registry.liveShaders;
  auto found = std::find(live.begin(), live.end(), shader);
  if (found != live.end()) live.erase(found);
}

uint32_t GlStageType(SHADER_ID stage) {
  switch (stage) {
    case SHADER_VERTEX:
      return GL_VERTEX_SHADER;
    case SHADER_FRAGMENT:
      return GL_FRAGMENT_SHADER;
    case SHADER_COMPUTE:
      return GL_COMPUTE_SHADER;
    case SHADER_GEOMETRY:
      return GL_GEOMETRY_SHADER;
    case SHADER_TESS_CONTROL:
      return GL_TESS_CONTROL_SHADER;
    case SHADER_TESS_EVALUATION:
      return GL_TESS_EVALUATION_SHADER;
    default:
      return 0;
  }
}

const char* StageHeading(SHADER_ID stage) {
  switch (stage) {
    case SHADER_VERTEX:
      return "Vertex Shader:\n";
    case SHADER_FRAGMENT:
      return "Fragment Shader:\n";
    case SHADER_COMPUTE:
      return "Compute Shader:\n";
    case SHADER_GEOMETRY:
      return "Geometry Shader:\n";
    case SHADER_TESS_CONTROL:
      return "Tesselation Control Shader:\n";
    case SHADER_TESS_EVALUATION:
      return "Tesselation Evaluation Shader:\n";
    default:
      return "";
  }
}

void AppendShaderMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(ShaderMessageBuffer, sizeof(ShaderMessageBuffer), format, args);
  va_end(args);
  // Only a successful, non-empty format is appended.
  if (n > 0) ShaderErrorLog += ShaderMessageBuffer;
}

// Stages with identical source share one GL shader. A cache hit raises the entry's refCount and
// returns its GL name. A miss compiles; on failure error receives the driver log, the shader is
// deleted and *glShader set to 0. On success a new entry starts with refCount 1. Each successful
// call needs a matching ReleaseCachedStage.
bool CompileShaderStage(ShaderRegistry& registry, uint32_t* glShader, SHADER_ID stage, std::string& error) {
  // No stage: nothing to compile, and nothing changes.
  if (stage == SHADER_NONE) return true;
  const uint32_t type = GlStageType(stage);
  if (type == 0 || !glShader) return false;

  auto& cache = registry.caches[stage];
  for (auto& entry : cache) {
    // The size comparison rejects most entries before the full text comparison.
    if (entry->source.size() == StageSourceText.size() && entry->source == StageSourceText) {
      ++entry->refCount;
      *glShader = entry->glShader;
      return true;
    }
  }

  *glShader = glCreateShader(type);
  const char* text = StageSourceText.c_str();
  glShaderSource(*glShader, 1, &text, nullptr);
  glCompileShader(*glShader);
  GLint status = GL_FALSE;
  glGetShaderiv(*glShader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(*glShader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so the buffer can be written even when the driver reports a length of
    // zero.
    error.assign(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(*glShader, static_cast<GLsizei>(error.size()), &written, error.data());
    // The log is as long as the driver says; only what it wrote before its terminator is kept.
    error.resize(std::min(static_cast<size_t>(std::max(written, 0)), std::strlen(error.c_str())));
    glDeleteShader(*glShader);
    *glShader = 0;
    return false;
  }

  auto entry = std::make_unique<StageCacheEntry>();
  entry->glShader = *glShader;
  entry->refCount = 1;
  entry->source = StageSourceText;
  cache.push_back(std::move(entry));
  return true;
}

// Searches from the newest entry, lowers its count and deletes the GL shader at zero. A name not
// in the cache is ignored.
void ReleaseCachedStage(ShaderRegistry& registry, SHADER_ID stage, uint32_t glShader) {
  if (GlStageType(stage) == 0) return;
  auto& cache = registry.caches[stage];
  for (size_t i = cache.size(); i-- > 0;) {
    if (cache[i]->glShader != glShader) continue;
    if (--cache[i]->refCount <= 0) {
      glDeleteShader(cache[i]->glShader);
      cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

namespace {
// Four spaces, U+F118 in UTF-8 and a space: the marker that error viewers look for.
constexpr const char* kLeadIn = "    \xEF\x84\x98 ";

// Reads decimal digits from at and returns false when there are none. The value grows only while
// below 100000000, so it stays within int range. Example: "12)" gives 12, with at left on ')'.
bool ReadNumber(const std::string& line, size_t& at, int& value) {
  const size_t start = at;
  long long number = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    if (number < 100000000) number = number * 10 + (line[at] - '0');
    ++at;
  }
  value = static_cast<int>(number);
  return at > start;
}

// Recognises the driver line forms that carry a source line number:
//   "0(12) : error C0000: ..."      (the form most Windows drivers write)
//   "0:12(5): error: ..."           (Mesa: line, then column in parentheses)
// number receives the driver line, rest what follows it (from ' :' or '(' of the column).
bool ParseDriverLine(const std::string& line, int& number, size_t& restStart) {
  size_t at = 0;
  // Example: "0(12) : error C0000: x" gives number 12 and restStart 5, so the rest is " : error
  // C0000: x". The check on colon - 2 requires exactly ") :".
  if (line.compare(0, 2, "0(") == 0) {
    at = 2;
    if (!ReadNumber(line, at, number) || at >= line.size() || line[at] != ')') return false;
    const size_t colon = line.find(':', at);
    if (colon == std::string::npos || colon < 2 || line[colon - 2] != ')') return false;
    restStart = colon - 1;
    return true;
  }
  // Example: "0:12(5): error: x" gives 12 and a rest starting at "(5)", so the column is kept;
  // "0:12: error" keeps ": error".
  if (line.compare(0, 2, "0:") == 0) {
    at = 2;
    if (!ReadNumber(line, at, number) || at >= line.size()) return false;
    if (line[at] == '(') {
      size_t column = at + 1;
      int ignored = 0;
      if (!ReadNumber(line, column, ignored) || column >= line.size() || line[column] != ')') return false;
      if (column + 1 >= line.size() || line[column + 1] != ':') return false;
    } else if (line[at] != ':') {
      return false;
    }
    restStart = at;
    return true;
  }
  return false;
}
}  // namespace

// Splits the log into lines, drops blank ones and joins the rest with '\n', with no trailing
// newline. Lines in no known driver form are copied unchanged. The others become the lead-in, an
// optional "[header] " or "[include name] " prefix, "Line " and the mapped number, then the rest
// of the driver line.
std::string RewriteCompileLogText(const std::string& log, const ShaderStage& stage) {
  std::string out;
  size_t start = 0;
  while (start <= log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      if (end == log.size()) break;
      continue;
    }
    if (!out.empty()) out += '\n';

    int driverLine = 0;
    size_t restStart = 0;
    if (!ParseDriverLine(line, driverLine, restStart)) {
      out += line;
      continue;
    }

    // Driver lines count from 1 over the whole compiled text; body lines count from 0 after the header.
    const int body = driverLine - 1 - stage.headerLines;
    std::string prefix;
    int number = 0;
    if (body < 0) {
      prefix = "[header] ";
      // A line inside the header keeps the driver's own number.
      number = driverLine;
    } else {
      const IncludeEntry* inside = nullptr;
      int removed = 0;
      for (const IncludeEntry& entry : stage.includes) {
        if (body >= entry.firstLine && body < entry.firstLine + entry.lineCount) {
          inside = &entry;
          break;
        }
        // Each include that ends before this line added count - 1 lines, which are taken away
        // again.
        if (entry.firstLine + entry.lineCount <= body) removed += entry.lineCount - 1;
      }
      if (inside) {
        prefix = "[" + inside->name + "] ";
        number = body - inside->firstLine + 1;
      } else {
        number = body + 1 + stage.linesMovedToHeader - removed;
      }
    }
    out += kLeadIn;
    out += prefix;
    out += "Line ";
    out += std::to_string(number);
    out.append(line, restStart, std::string::npos);
    if (end == log.size()) break;
  }
  return out;
}
