#version 450
#include "shader/common.glsl"
/* block */ uniform float FADE;
out vec4 FragColor;
void main() { FragColor = vec4(FADE); }
