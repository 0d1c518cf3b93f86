// The properties panel of an effect (Dear ImGui): its Button properties, one section per class of
// its descriptor chain with a row per property, and a window per open attribute-driver editor.
// Widgets write the field in place through its offset and then notify the effect.
#pragma once

#include <glm/mat4x4.hpp>

class fxBase;
class ParamDesc;

// The whole panel; true when a button was pressed or a widget changed a value.
bool DrawPropertiesPanel(fxBase* fx);
// The row of one property (composites recurse into their shown children).
bool EditParam(ParamDesc* desc, fxBase* fx);

// The transform the gizmo edits (null when none) and its matrix when the gizmo was switched on.
struct GizmoState {
  ParamDesc* target = nullptr;
  glm::mat4 saved = glm::mat4(1.0f);
};
GizmoState& ActiveGizmo();
