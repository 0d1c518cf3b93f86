// The display-layer base: name and size checks shared by every kind, the error reporter and the
// factory by type.
#include "display/DisplayBase.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/LogConsole.h"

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

bool ReportDisplayError(DisplayBase* layer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) {
    va_end(args);
    return false;
  }
  std::vector<char> message(static_cast<size_t>(length) + 1);
  std::vsnprintf(message.data(), message.size(), format, args);
  va_end(args);
  std::string text = "[" + (layer ? layer->name : std::string()) + "] " + message.data() + "\n";
  LogPrintf(GetLog(), "%s", text.c_str());
  if (layer) layer->errorText = std::move(text);
  return false;
}

DisplayBase* CreateDisplay([[maybe_unused]] int32_t type) {
  // The vector (kDisplayVector: new VectorDisplay) and fluid (kDisplayFluid: new FluidDisplay)
  // kinds join here as they are built; until then a render buffer has no layer in their slots.
  // Type 2 ("Particles") has no class.
  return nullptr;
}

void InstallDisplayFactory() {
  SetDisplayFactory([](int32_t type) -> DisplayLayer* { return CreateDisplay(type); });
}
