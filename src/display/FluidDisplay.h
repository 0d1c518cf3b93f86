// The GPU fluid layer of a render buffer: a 2D incompressible fluid (advection of velocity and dye,
// vorticity confinement, a Jacobi pressure solve, gradient subtraction) followed by shading, bloom
// and sun rays; its picture replaces the render buffer's picture when it renders.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/DisplayKinds.h"
#include "gpu/Framebuffer.h"

class FluidDisplay : public DisplayBase {
 public:
  FluidDisplay();
  ~FluidDisplay() override;

  // Same size: nothing (even with another name). Otherwise names the layer "<buffer>.Fluid", copies
  // the setup, takes a share of the programs and makes the targets.
  bool Create(const std::string& bufferName, int32_t w, int32_t h, DisplaySetup* setup) override;
  bool Resize(int32_t w, int32_t h) override;
  // Gives back this layer's share of the programs (they go with the last layer) and its targets.
  void Release() override;
  // One simulation step (when the frame step is above 0), shading, bloom, sun rays, then the picture
  // into the current render buffer's framebuffer.
  void Render(DisplayParams* params, bool noClear) override;
  DisplayParams* GetParams() override { return &params; }

  // Both sides of the dye and the final picture cleared; the current side flips.
  void ClearColor();
  void ClearVelocity();
  // Adds a disc of dye `color` and of velocity `force` (simulation texels per second) at `point`
  // (0..1 over the layer, y up) of `radius` (fraction of the layer height).
  void Splat(glm::vec2 point, glm::vec3 color, glm::vec2 force, float radius);

  // The simulation step alone (no composite), with an explicit time step.
  void Step(float dt);

  // Layers holding a share of the shared programs (tests and teardown checks).
  static int32_t ProgramUsers();

  FluidDisplayParams params;
  FluidDisplaySetup setup;
  Framebuffer finalTarget;
  Framebuffer temp;
  Framebuffer dye;
  Framebuffer velocity;
  Framebuffer divergence;
  Framebuffer curl;
  Framebuffer pressure;
  Framebuffer sunray;
  std::vector<std::unique_ptr<Framebuffer>> bloom;

 private:
  void MakeTargets();
  void DestroyTargets();
  void AcquirePrograms();
  void ReleasePrograms();
  void ClearBothSides(Framebuffer& target);
  void Bloom();
  void Sunrays();

  bool holdsPrograms = false;
};
