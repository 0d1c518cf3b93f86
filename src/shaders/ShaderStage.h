// Shader stages and the process-wide stage registry: compiled stage objects are shared by their
// complete source text and reference-counted. Used by shShader (compile, link) and by tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class shShader;

enum SHADER_ID : uint8_t {
  SHADER_VERTEX = 0,
  SHADER_FRAGMENT = 1,
  SHADER_COMPUTE = 2,
  SHADER_GEOMETRY = 3,
  SHADER_TESS_CONTROL = 4,
  SHADER_TESS_EVALUATION = 5,
  SHADER_NONE = 6,  // no stage: operations given it do nothing and succeed
};
constexpr int kShaderStageCount = 6;

enum class ShaderDialect : uint8_t { None = 0, Own = 1, Shadertoy = 2, Bonzomatic = 3, Raw = 4, Final = 5 };
enum class StageOrigin : uint8_t { None = 0, Embedded = 1, File = 2, Final = 3 };

struct IncludeEntry {
  std::string name;       // as written between the quotes
  std::string path;       // the data path the archive read
  int32_t firstLine = 0;  // body line (from 0, before any header) where the included text begins
  int32_t lineCount = 0;  // newlines + 1 of the included text
};

struct ShaderStage {
  uint32_t glShader = 0;
  std::string text;                   // source as read from its file
  std::string path;                   // data path, or the embedded source's name
  const char* textPointer = nullptr;  // what is compiled: into text, or an embedded literal; null when unused
  int32_t linesMovedToHeader = 0;
  int32_t headerLines = 0;
  ShaderDialect dialect = ShaderDialect::None;
  StageOrigin origin = StageOrigin::None;
  std::vector<IncludeEntry> includes;
  std::string readFailure;  // why the stage's file could not be read (path names it); empty when it was
};

struct StageCacheEntry {
  uint32_t glShader = 0;
  int32_t refCount = 0;
  std::string source;  // the complete compiled text, header included
};

struct ShaderRegistry {
  std::vector<shShader*> liveShaders;  // non-owning, in order of construction
  std::vector<std::unique_ptr<StageCacheEntry>> caches[kShaderStageCount];
};

// Created on first use, never destroyed (no GL object is deleted at exit).
ShaderRegistry& GetShaderRegistry();
void RegisterShader(ShaderRegistry& registry, shShader* shader);
void UnregisterShader(ShaderRegistry& registry, shShader* shader);

// Compiles StageSourceText as the given stage, or reuses the cached object of an identical text.
// On a driver error, error receives the whole info log and *glShader is 0.
bool CompileShaderStage(ShaderRegistry& registry, uint32_t* glShader, SHADER_ID stage, std::string& error);
// Returns one reference to the cached object glShader of the stage; deletes it at count 0.
void ReleaseCachedStage(ShaderRegistry& registry, SHADER_ID stage, uint32_t glShader);

// GL stage type of a stage id, 0 for none or an invalid id.
uint32_t GlStageType(SHADER_ID stage);
const char* StageHeading(SHADER_ID stage);

// One compile at a time: the stage being assembled and compiled, and the errors gathered so far.
extern std::string StageSourceText;
extern std::string ShaderErrorLog;
// Single messages are formatted here (bounded) before they are appended to ShaderErrorLog.
constexpr int kShaderMessageBufferSize = 1024;
extern char ShaderMessageBuffer[kShaderMessageBufferSize];
// Formats into ShaderMessageBuffer (truncated safely at its size) and appends to ShaderErrorLog.
void AppendShaderMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Maps the driver's line numbers of a compile log back to the stage's file and includes.
// Pure text work: usable without GL.
std::string RewriteCompileLogText(const std::string& log, const ShaderStage& stage);
