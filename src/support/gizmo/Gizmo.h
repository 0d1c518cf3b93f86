// A small transform gizmo for the editor panels, drawn with Dear ImGui over the scene: translate,
// rotate and scale manipulators on a 4x4 matrix, a reference grid, and the decomposition of a
// matrix into translation, rotation (degrees) and scale and back. Matrices are column-major
// 16-float arrays as in glm and OpenGL.
#pragma once

namespace gizmo {

// Rotate: the rings of the three axes; RotateScreen: the ring of the screen axis alone;
// RotateAll: both at once, the screen ring drawn outside the axis rings so that each can be picked.
enum Operation { Translate, Rotate, RotateScreen, Scale, RotateAll };
enum Mode { Local, World };

// The screen rectangle the view and projection map onto (defaults to the main viewport).
void SetRect(float x, float y, float width, float height);

// Draws the manipulator for `matrix` into the foreground draw list and applies a drag of the
// left mouse button to it. True when the matrix changed this frame.
bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix);

// True while a handle is being dragged or hovered.
bool IsUsing();
bool IsOver();

// Lines of the plane y = 0 of `matrix`'s space, every unit from -size to size.
void DrawGrid(const float* view, const float* projection, const float* matrix, float size);

// matrix = T * Rz * Rx * Ry * S (the order the transforms build): translation, rotation (degrees
// about x, y, z) and scale. Exact for rotations with |x| below 90 degrees.
void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale);
void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale, float* matrix);

}  // namespace gizmo
