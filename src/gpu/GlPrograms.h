// Compiling a stage and linking a program straight through GL, for the few owners that build
// fixed programs of their own outside the shader registry (the vector display, the text renderer).
#pragma once

#include <cstdint>
#include <string>

// The compiled shader object, or 0: the object is deleted and *log (when given) holds the
// driver's compile log.
uint32_t CompileGlStage(uint32_t kind, const char* source, std::string* log);
// True when the program links; otherwise the program is deleted and *log holds the link log.
bool LinkGlProgram(uint32_t program, std::string* log);
