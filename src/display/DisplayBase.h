// Display layers: the common base of the renderers a render buffer carries (vector, fluid), the
// base of their per-frame parameter blocks and creation setups, the factory by type and the one
// error reporter they share. Render buffers reach layers through gpu's DisplayLayer seam.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/RenderBufferSeams.h"

// A kind's per-frame values, set by effects; each layer embeds one block of its kind.
class DisplayParams {
 public:
  virtual ~DisplayParams() = default;
  virtual int32_t GetType() const = 0;
  // Copies a block of the same kind; null (or a block of another kind) is handled by each kind.
  virtual void CopyFrom(const DisplayParams* other) = 0;
};

// How a layer is built; owned by the buffer effect that owns the render buffer.
class DisplaySetup {
 public:
  virtual ~DisplaySetup() = default;
  virtual int32_t IsEnabled() const { return Enabled; }  // the Enabled word itself
  virtual int32_t GetType() const = 0;

  int32_t Enabled = 0;
};

class DisplayBase : public DisplayLayer {
 public:
  ~DisplayBase() override = default;

  // Rejects an empty name or a size that is not positive (logged, layer unchanged, false);
  // releases a layer that already has a size, then takes the name and size and clears the error.
  // Kinds add their name suffix, skip the work for an unchanged size and call this.
  bool Create(const std::string& layerName, int32_t w, int32_t h, DisplaySetup* setup) override;
  bool Resize(int32_t w, int32_t h) override;
  // Size 0 and no name.
  void Release() override;

  std::string errorText;  // the last error, until the next successful Create
  std::string name;       // the render buffer's name plus the kind's suffix (".Vector", ".Fluid")
  int32_t type = kDisplayVector;
  int32_t width = 0;
  int32_t height = 0;

 protected:
  explicit DisplayBase(int32_t kind) : type(kind) {}
};

// Formats the message, stores "[<layer name>] <message>\n" as the layer's error text and logs it.
// Always false, so callers can return it; an empty message logs nothing.
bool ReportDisplayError(DisplayBase* layer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A new, unsized layer of a type (0 vector, 1 fluid); null for any other type and for kinds that
// are not built in yet. The caller owns it and calls Create next.
DisplayBase* CreateDisplay(int32_t type);

// Hands CreateDisplay to the render buffers (gpu's display factory seam). Called once at start-up.
void InstallDisplayFactory();
