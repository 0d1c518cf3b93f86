// Stage sources: reading stage files, normalising text, recognising the dialect, building the header
// and expanding includes into StageSourceText. No GL here: the assembly is pure text work.
#include <epoxy/gl.h>

#include <cstring>

#include "shaders/Shader.h"
#include "shaders/ShaderFiles.h"

namespace {
// Each newline in these header pieces must match what BuildStageSource adds to headerLines: two
// lines here, one for the demo define, two for kOwnUniforms and twelve for kShadertoyInputs.
// RewriteCompileLogText subtracts that count to map driver lines back to the source.
constexpr const char* kHeaderStart = "#version 450 core\n#define LUMICRAFT\n";
constexpr const char* kFullDemoDefine = "#define FULL_DEMO\n";
constexpr const char* kOwnUniforms = "uniform vec2 iResolution;\nuniform float iTime;\n";
constexpr const char* kShadertoyInputs =
    "in vec2 fragCoord;\nout vec4 fragColor;\n"
    "uniform vec2 iResolution;\nuniform float iTime;\nuniform float iTimeDelta;\nuniform int iFrame;\n"
    "uniform float iFrameRate;\nuniform vec4 iMouse;\nuniform sampler2D iChannel0;\nuniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\nuniform sampler2D iChannel3;\n";
constexpr const char* kBonzomaticMarker = "uniform float fGlobalTime;";
constexpr const char* kFormatUnknown =
    "ERROR: shader format unknown (not shadertoy, bonzomatic or lumicraft shader).\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Finds the mainImage signature with blanks ignored: any run of spaces, tabs and newlines may stand
// between its tokens (two words stay apart by at least one). end receives the match's end.
size_t FindShadertoySignature(const std::string& text, size_t& end) {
  static const char* const kTokens[] = {"void", "mainImage", "(",    "out",       "vec4", "fragColor",
                                        ",",    "in",        "vec2", "fragCoord", ")"};
  // Every occurrence of "void" is a candidate start, and the search resumes one character past it.
  for (size_t start = text.find("void"); start != std::string::npos; start = text.find("void", start + 1)) {
    // A "void" that ends another identifier, such as "avoid", cannot start the signature.
    if (start > 0 && IsWordChar(text[start - 1])) continue;
    size_t at = start;
    bool matched = true;
    for (size_t t = 0; t < sizeof(kTokens) / sizeof(kTokens[0]) && matched; ++t) {
      const char* token = kTokens[t];
      if (t > 0) {
        const size_t blanksStart = at;
        while (at < text.size() && IsBlank(text[at])) ++at;
        // Two words written together are one other word.
        if (at == blanksStart && IsWordChar(kTokens[t - 1][0]) && IsWordChar(token[0])) matched = false;
      }
      const size_t n = std::strlen(token);
      if (matched && text.compare(at, n, token) != 0) matched = false;
      // at advances even after a mismatch, but the loop stops then. Example: "void  mainImage(out
      // vec4 fragColor,in vec2 fragCoord)" matches, and end lands just past ")".
      at += n;
    }
    if (matched) {
      end = at;
      return start;
    }
  }
  return std::string::npos;
}

// The GL target of a sampler type name, 0 for types without a spare texture.
uint32_t SamplerTarget(const std::string& type) {
  // Used by CollectSpareSamplers; a 0 result makes that sampler count as known, so it gets no
  // spare unit.
  if (type == "sampler1D") return GL_TEXTURE_1D;
  if (type == "sampler2D") return GL_TEXTURE_2D;
  if (type == "sampler3D") return GL_TEXTURE_3D;
  if (type == "samplerCube") return GL_TEXTURE_CUBE_MAP;
  if (type == "sampler1DArray") return GL_TEXTURE_1D_ARRAY;
  if (type == "sampler2DArray") return GL_TEXTURE_2D_ARRAY;
  return 0;
}

// strncmp stops at text's terminator, so a text shorter than the prefix never matches.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}
}  // namespace

// Compacts the text in place, writing never ahead of reading. Tabs become spaces, carriage returns
// go, block comments are removed, leading indentation and runs of spaces are dropped, as are
// spaces around ',' and '=', after '(' and before ')'. The spaces inside line comments are dropped
// too. Newlines are always kept, so the result has as many lines as the input, and the return
// value is that count (newlines + 1). Example: "  a = b ,\tc\n" becomes "a=b,c\n" and returns 2.
int32_t NormalizeShaderText(std::string& text) {
  const size_t n = text.size();
  // Tabs read as spaces, and past the end it reads '\0', so the lookahead next is defined at the
  // last character.
  auto at = [&](size_t i) -> char {
    if (i >= n) return '\0';
    return text[i] == '\t' ? ' ' : text[i];
  };
  int32_t lines = 1;
  bool inBlock = false;
  bool inLine = false;
  // The text's start behaves like a line start, so the first line loses its indentation too.
  char previous = '\n';
  size_t write = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = at(i);
    const char next = at(i + 1);
    if (c == '\r') {
      previous = c;
      continue;
    }
    // Checked before inBlock, so newlines inside block comments are kept as well; this keeps line
    // numbers unchanged for the mapping of error lines.
    if (c == '\n') {
      ++lines;
      inLine = false;
      text[write++] = c;
      previous = c;
      continue;
    }
    // A "/*" inside a line comment is part of the comment: it must not swallow the lines below.
    if (c == '/' && next == '*' && previous != '/' && !inLine) {
      inBlock = true;
      previous = c;
      ++i;
      continue;
    }
    if (c == '*' && next == '/') {
      inBlock = false;
      previous = c;
      ++i;
      continue;
    }
    if (inBlock) {
      previous = c;
      continue;
    }
    // The second slash of "//" starts the line comment; its text stays but loses its spaces.
    if (c == '/' && previous == '/') inLine = true;
    if (c == ' ') {
      const bool drop = previous == ' ' || inLine || previous == '\n' || previous == ',' || next == ',' ||
                        previous == '(' || next == ')' || previous == '=' || next == '=';
      if (drop) {
        previous = c;
        continue;
      }
    }
    text[write++] = c;
    previous = c;
  }
  text.resize(write);
  return lines;
}

// Without force, a stage that already has text keeps it; force rereads the file. A null or empty
// path is ignored.
void shShader::SetStageFile(SHADER_ID stage, const char* path, bool force) {
  if (stage >= kShaderStageCount) return;
  ShaderStage& s = stages[stage];
  if (!force && s.textPointer) return;
  if (!path || !*path) return;
  std::string resolved;
  ReadShaderFile(path, s.text, resolved, &s.readFailure);
  // A file that cannot be read still names the stage: its compile fails, saying which file and why.
  s.path = path;
  s.origin = StageOrigin::File;
  if (s.text.empty()) {
    if (s.readFailure.empty()) s.readFailure = "the file is empty";
    // ReadShaderFile has just cleared s.text, so a pointer that was set is refreshed to the empty
    // string. A stage that had no text keeps a null pointer, so a later SetStageSource can still
    // fill it.
    if (s.textPointer) s.textPointer = s.text.c_str();
    return;
  }
  // The pointer points into s.text; any later change to s.text must refresh it.
  s.textPointer = s.text.c_str();
}

// Never replaces a stage that already has text. Only the pointer is stored, so literal must stay
// alive while the stage uses it; the sources in ShaderSources.cpp are static.
void shShader::SetStageSource(SHADER_ID stage, const char* literal, const char* name) {
  if (stage >= kShaderStageCount) return;
  ShaderStage& s = stages[stage];
  if (s.textPointer) return;
  s.textPointer = literal;
  s.readFailure.clear();
  s.path = name ? name : "";
  s.origin = StageOrigin::Embedded;
}

// Builds StageSourceText for one stage. It picks the dialect from the text, registers that
// dialect's variables, prepends the header and records headerLines and linesMovedToHeader for
// RewriteCompileLogText. It returns false for an unknown format or when anything was added to
// ShaderErrorLog during the build.
bool shShader::BuildStageSource(SHADER_ID stage) {
  if (stage == SHADER_NONE) return true;
  if (stage >= kShaderStageCount) return false;
  ShaderStage& s = stages[stage];
  // Success means the log did not grow, so a message from a helper such as ExpandIncludes counts
  // as a failure even when that helper returns normally.
  const size_t errorLength = ShaderErrorLog.size();
  s.dialect = ShaderDialect::None;
  s.linesMovedToHeader = 0;
  s.headerLines = 2;
  std::string header = kHeaderStart;
  if (fullDemo) {
    header += kFullDemoDefine;
    s.headerLines = 3;
  }
  StageSourceText.clear();
  // A null pointer reads as empty text, which ends in the unknown-format error below.
  const char* T = s.textPointer ? s.textPointer : "";

  // Final stages are compiled exactly as stored. The header is cleared, so the constants are not
  // prepended either, and the variables come from the .json file.
  if (s.origin == StageOrigin::Final) {
    StageSourceText = T;
    header.clear();
    s.headerLines = 0;
    s.dialect = ShaderDialect::Final;
    LoadShaderFinalVariables(stage);
  } else if (StartsWith(T, "SHADER_HEADER")) {
    std::string copy = T;
    NormalizeShaderText(copy);
    // 13 is the length of "SHADER_HEADER". The blanks after the marker are skipped, and their
    // newlines are counted, so error lines still map to the file's own numbering.
    size_t at = 13;
    while (at < copy.size() && (copy[at] == ' ' || copy[at] == '\t' || copy[at] == '\n')) {
      if (copy[at] == '\n') ++s.linesMovedToHeader;
      ++at;
    }
    // Leading directives that must precede every declaration (#extension, #pragma ...) join the header.
    while (at < copy.size() && copy[at] == '#' && !StartsWith(copy, at, "#if") && !StartsWith(copy, at, "#def") &&
           !StartsWith(copy, at, "#inc")) {
      size_t end = copy.find('\n', at);
      const bool hasNewline = end != std::string::npos;
      end = hasNewline ? end + 1 : copy.size();
      header.append(copy, at, end - at);
      // A directive on the last line gets a newline, so the uniforms that follow start on a line
      // of their own.
      if (!hasNewline) header += '\n';
      ++s.linesMovedToHeader;
      ++s.headerLines;
      at = end;
    }
    s.dialect = ShaderDialect::Own;
    s.headerLines += 2;
    header += kOwnUniforms;
    StageSourceText.assign(copy, at, std::string::npos);
    // Order matters: ExpandIncludes rewrites StageSourceText before ParseUniforms runs.
    if (!ExpandIncludes(stage)) return false;
    if (!ParseUniforms()) return false;
  } else {
    std::string copy = T;
    NormalizeShaderText(copy);
    size_t signatureEnd = 0;
    // The dialect is decided on the raw text T; the second search below, on the normalised copy,
    // finds where to replace. signatureEnd from this call is overwritten there.
    if (FindShadertoySignature(T, signatureEnd) != std::string::npos) {
      s.dialect = ShaderDialect::Shadertoy;
      s.headerLines += 12;
      header += kShadertoyInputs;
      AddVariable("iTimeDelta", UNIFORM_FLOAT, KIND_TIME_STEP, 0, 1, nullptr);
      AddVariable("iFrame", UNIFORM_INT, KIND_FRAME, 0, 1, nullptr);
      AddVariable("iFrameRate", UNIFORM_FLOAT, KIND_FRAME_RATE, 0, 1, nullptr);
      AddVariable("iMouse", UNIFORM_VEC4, KIND_MOUSE, 0, 1, nullptr);
      // iChannel0 to iChannel3 take texture kinds KIND_TEXTURE + 0 to + 3.
      for (int i = 0; i < 4; ++i) {
        const std::string name = "iChannel" + std::to_string(i);
        AddVariable(name.c_str(), UNIFORM_SAMPLER2D, static_cast<UniformKind>(KIND_TEXTURE + i), 0, 1, nullptr);
      }
      // Same length as the signature and the same newlines, so every line and column stays where it
      // was. A signature that stood only in a comment lost its spaces to the normalisation: then
      // there is nothing to replace.
      const size_t signature = FindShadertoySignature(copy, signatureEnd);
      if (signature != std::string::npos) {
        const std::string original = copy.substr(signature, signatureEnd - signature);
        // Example without newlines: "void mainImage(out vec4 fragColor,in vec2 fragCoord)" (52
        // characters) becomes "void main()" followed by 41 spaces. Newlines of the signature are
        // kept, so the lines after it do not move.
        std::string replacement = "void main()";
        for (size_t i = 0; i < original.size(); ++i) {
          if (i < replacement.size() && i < 11) {
            if (original[i] == '\n') replacement += '\n';
          } else {
            replacement += original[i] == '\n' ? '\n' : ' ';
          }
        }
        copy.replace(signature, original.size(), replacement);
      }
      StageSourceText = copy;
    } else if (std::strstr(T, kBonzomaticMarker)) {
      s.dialect = ShaderDialect::Bonzomatic;
      AddVariable("fGlobalTime", UNIFORM_FLOAT, KIND_TIME, 0, 1, nullptr);
      AddVariable("v2Resolution", UNIFORM_VEC2, KIND_RESOLUTION, 0, 1, nullptr);
      AddVariable("texNoise", UNIFORM_SAMPLER2D, static_cast<UniformKind>(KIND_TEXTURE + 0), 0, 1, nullptr);
      for (int i = 1; i <= 4; ++i) {
        const std::string name = "texTex" + std::to_string(i);
        AddVariable(name.c_str(), UNIFORM_SAMPLER2D, static_cast<UniformKind>(KIND_TEXTURE + i), 0, 1, nullptr);
      }
      AddVariable("texChecker", UNIFORM_SAMPLER2D, static_cast<UniformKind>(KIND_TEXTURE + 5), 0, 1, nullptr);
      StageSourceText = copy;
      // CollectSpareSamplers reads StageSourceText, so the copy is assigned first. The six fixed
      // samplers are already variables, so they are skipped as known.
      CollectSpareSamplers();
      const size_t version = copy.find("#version");
      // The header already has its own #version, so the first "#version" of the source is made a
      // line comment by overwriting two characters; its length and lines stay the same.
      if (version != std::string::npos) copy.replace(version, 2, "//");
      StageSourceText = copy;
    } else if (StartsWith(T, "SHADER_RAW")) {
      s.dialect = ShaderDialect::Raw;
      // Skips the 10 characters of "SHADER_RAW". Raw text is not normalised, but it still gets the
      // header.
      StageSourceText = T + 10;
    }
  }

  // An empty body counts as an unknown format too, such as a source of just "SHADER_RAW".
  if (StageSourceText.empty() || s.dialect == ShaderDialect::None) {
    ShaderErrorLog += kFormatUnknown;
    return false;
  }

  EmitAllConstants();
  if (!header.empty()) {
    for (const ConstDeclaration& declaration : constants) header += declaration.text;
    // headerLines counts one line per constant, so each declaration's text must be a single line
    // ending in a newline.
    s.headerLines += static_cast<int32_t>(constants.size());
    StageSourceText.insert(0, header);
  }
  return ShaderErrorLog.size() == errorLength;
}

// Scans StageSourceText line by line for lines that begin with "uniform sampler" at column 0. A
// named sampler whose type has a target, and that is neither a variable nor already spare, gets
// the next unit from kFirstSpareSamplerUnit. Example: "uniform sampler2D noise;" gives type
// "sampler2D", name "noise", GL_TEXTURE_2D and unit kFirstSpareSamplerUnit + the current spare
// count.
void shShader::CollectSpareSamplers() {
  const std::string& text = StageSourceText;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (StartsWith(text, lineStart, "uniform sampler")) {
      // 8 is the length of "uniform ", so the type starts at "sampler".
      const size_t typeStart = lineStart + 8;
      const size_t typeEnd = text.find_first_of(" ;\n", typeStart);
      const size_t nameStart = typeEnd == std::string::npos ? lineEnd : typeEnd + 1;
      size_t nameEnd = text.find_first_of(" ;[\n", nameStart);
      // The name ends at a space, ';', '[' or the line end, so "uniform sampler2D arr[2];" gives
      // "arr".
      if (nameEnd == std::string::npos || nameEnd > lineEnd) nameEnd = lineEnd;
      const uint32_t target = typeEnd < lineEnd ? SamplerTarget(text.substr(typeStart, typeEnd - typeStart)) : 0;
      const std::string name = nameStart < nameEnd ? text.substr(nameStart, nameEnd - nameStart) : std::string();
      bool known = name.empty() || target == 0;
      for (const ShaderVariable& v : variables) known = known || v.name == name;
      for (const SpareSampler& spare : spareSamplers) known = known || spare.name == name;
      if (!known) {
        SpareSampler spare;
        spare.name = name;
        spare.target = target;
        spare.unit = kFirstSpareSamplerUnit + static_cast<int32_t>(spareSamplers.size());
        spareSamplers.push_back(spare);
      }
    }
    lineStart = lineEnd + 1;
  }
}

// Walks StageSourceText line by line; line is the 0-based line index in the expanded text. An
// include recorded at line L with count c fills lines L to L+c-1, the last of which also holds the
// commented directive. RewriteCompileLogText relies on these entries to map errors inside includes
// to their file, and those after them back to the original numbering.
bool shShader::ExpandIncludes(SHADER_ID stage) {
  if (stage >= kShaderStageCount) return true;
  ShaderStage& s = stages[stage];
  const size_t errorLength = ShaderErrorLog.size();
  std::string& text = StageSourceText;
  int32_t line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    size_t lineEnd = text.find('\n', p);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    // Only a directive at the line start, after spaces or tabs, is recognised; 10 is the length of
    // "#include \"", so p + 10 is the first character of the name.
    if (StartsWith(text, p, "#include \"")) {
      // The closing quote is looked for on the same line only.
      const size_t close = text.find('"', p + 10);
      // A name with no closing quote on its line leaves the directive as it is.
      if (close != std::string::npos && close < lineEnd) {
        const std::string name = text.substr(p + 10, close - (p + 10));
        std::string included;
        std::string resolved;
        ReadShaderFile(name, included, resolved);
        // A missing file adds an error but the scan goes on, so every missing include is reported;
        // the failure shows through the log length check.
        if (included.empty()) {
          AppendShaderMessage("ERROR: included file %s not found or empty\n", name.c_str());
        } else {
          const int32_t count = NormalizeShaderText(included);
          s.includes.push_back({name, resolved, line, count});
          // Turning "#i" into "//" makes the directive a comment while keeping its line. This is
          // done before the insert, because p indexes the text as it was.
          text[p] = '/';
          text[p + 1] = '/';
          // Inserted at the line start, before any indentation, so the included text's last line
          // shares its line with the commented directive.
          text.insert(pos, included);
          // Included text is not scanned again: includes inside it stay as written.
          lineEnd += included.size();
          line += count - 1;
        }
      }
    }
    // Stops after the last line, which may have no newline.
    if (lineEnd >= text.size()) break;
    ++line;
    pos = lineEnd + 1;
  }
  return ShaderErrorLog.size() == errorLength;
}

void shShader::RewriteCompileLog(std::string& log, SHADER_ID stage) const {
  if (stage >= kShaderStageCount) return;
  log = RewriteCompileLogText(log, stages[stage]);
}
