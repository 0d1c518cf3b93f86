// The display-layer base: name and size checks shared by every kind, the error reporter and the
// factory by type.
#include "display/DisplayBase.h"

#include <cstdarg>
#include <string>

#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "display/FluidDisplay.h"
#include "display/VectorDisplay.h"

// Name and size are checked before any state changes, so a failed call leaves an earlier layer as
// it was. Nonzero width or height means an earlier Create, which is released first.
bool DisplayBase::Create(const std::string& layerName, int32_t w, int32_t h, DisplaySetup* /*setup*/) {
  if (layerName.empty()) return ReportDisplayError(this, "Invalid empty name");
  if (w <= 0 || h <= 0) return ReportDisplayError(this, "Invalid size creation %dx%d", w, h);
  if (width != 0 || height != 0) Release();
  name = layerName;
  errorText.clear();
  width = w;
  height = h;
  return true;
}

// Keeps the name and reuses Create's message.
bool DisplayBase::Resize(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return ReportDisplayError(this, "Invalid size creation %dx%d", w, h);
  width = w;
  height = h;
  return true;
}

void DisplayBase::Release() {
  width = 0;
  height = 0;
  name.clear();
}

// Always returns false, so callers can write return ReportDisplayError(...). The line reads
// "[name] message" with a newline, or "[] message" without a layer. A format that yields empty
// text logs nothing and leaves errorText alone.
bool ReportDisplayError(DisplayBase* layer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message;
  const bool formatted = FormatText(message, format, args);
  va_end(args);
  if (!formatted) return false;
  std::string text = "[";
  if (layer) text += layer->name;
  text += "] ";
  text += message.c_str();
  text += '\n';
  // Passing the text through "%s" keeps any '%' in the layer name from being read as a format.
  LogPrintf(GetLog(), "%s", text.c_str());
  if (layer) layer->errorText = std::move(text);
  return false;
}

DisplayBase* CreateDisplay(int32_t type) {
  // Type 2 ("Particles") has no class.
  if (type == kDisplayVector) return new VectorDisplay();
  if (type == kDisplayFluid) return new FluidDisplay();
  // Any type other than vector or fluid gives null.
  return nullptr;
}

void InstallDisplayFactory() {
  // Makes CreateDisplay the factory behind SetDisplayFactory.
  SetDisplayFactory([](int32_t type) -> DisplayLayer* { return CreateDisplay(type); });
}
