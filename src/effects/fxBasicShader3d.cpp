// The wireframe cube debug effect and its program.
#include "effects/fxBasicShader3d.h"

#include <epoxy/gl.h>

#include "gpu/GlContext.h"

namespace {
// Positions pass through untouched; the geometry stage applies MVP to each corner.
const char* const shBasicShader3d_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec4 position;
void main()
{
	gl_Position = position;
}
)";

// Each corner carries its scaled distance to the opposite edge in its own component; interpolated
// in screen space, the smallest component is the fragment's distance to the nearest edge.
const char* const shBasicShader3d_geom_glsl = R"(SHADER_HEADER
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform mat4 MVP;
uniform float LINE_BOLD;
noperspective out vec3 dist;
void main()
{
	vec4 c[3];
	vec2 p[3];
	for (int i = 0; i < 3; i++)
	{
		c[i] = MVP * gl_in[i].gl_Position;
		p[i] = c[i].xy / c[i].w;
	}
	for (int i = 0; i < 3; i++)
	{
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;
		vec2 a = LINE_BOLD * (p[j] - p[i]);
		vec2 b = LINE_BOLD * (p[k] - p[i]);
		float h = abs(a.x * b.y - a.y * b.x) / length(a - b);
		dist = vec3(0.0);
		dist[i] = h;
		gl_Position = c[i];
		EmitVertex();
	}
	EndPrimitive();
}
)";

const char* const shBasicShader3d_frag_glsl = R"(SHADER_HEADER
noperspective in vec3 dist;
out vec4 FragColor;
uniform vec3 LINE_COLOR;
uniform vec3 FILL_COLOR;
void main()
{
	float d = min(dist.x, min(dist.y, dist.z));
	float I = exp2(-2.0 * d * d * d);
	FragColor = vec4(mix(FILL_COLOR, LINE_COLOR, I), 1.0);
}
)";
}  // namespace

// Two triangles per face, counter-clockwise seen from outside.
const float kBasicCubeVertices[108] = {
    -10, -10, 10,  10,  -10, 10,  10,  10,  10,  -10, -10, 10,  10,  10,  10,  -10, 10,  10,   // +z
    10,  -10, -10, -10, -10, -10, -10, 10,  -10, 10,  -10, -10, -10, 10,  -10, 10,  10,  -10,  // -z
    10,  -10, 10,  10,  -10, -10, 10,  10,  -10, 10,  -10, 10,  10,  10,  -10, 10,  10,  10,   // +x
    -10, -10, -10, -10, -10, 10,  -10, 10,  10,  -10, -10, -10, -10, 10,  10,  -10, 10,  -10,  // -x
    -10, 10,  10,  10,  10,  10,  10,  10,  -10, -10, 10,  10,  10,  10,  -10, -10, 10,  -10,  // +y
    -10, -10, -10, 10,  -10, -10, 10,  -10, 10,  -10, -10, -10, 10,  -10, 10,  -10, -10, 10,   // -y
};

// The geometry stage is set as well as the vertex and fragment stages. After a failed compile all
// three locations are -1 and SendValues sends nothing.
bool shBasicShader3d::Compile() {
  SetStageSource(SHADER_GEOMETRY, shBasicShader3d_geom_glsl, "shBasicShader3d_geom_glsl");
  SetStageSource(SHADER_VERTEX, shBasicShader3d_vert_glsl, "shBasicShader3d_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shBasicShader3d_frag_glsl, "shBasicShader3d_frag_glsl");
  const bool compiled = shShader3D::Compile();
  LINE_BOLDLocation = compiled ? glGetUniformLocation(program, "LINE_BOLD") : -1;
  LINE_COLORLocation = compiled ? glGetUniformLocation(program, "LINE_COLOR") : -1;
  FILL_COLORLocation = compiled ? glGetUniformLocation(program, "FILL_COLOR") : -1;
  SendValues();
  return compiled;
}

void shBasicShader3d::SendValues() const {
  if (LINE_BOLDLocation >= 0) glUniform1f(LINE_BOLDLocation, LINE_BOLD);
  if (LINE_COLORLocation >= 0) glUniform3fv(LINE_COLORLocation, 1, LINE_COLOR);
  if (FILL_COLORLocation >= 0) glUniform3fv(FILL_COLORLocation, 1, FILL_COLOR);
}

// The line and fill values go out on every bind, so edits to the fields show from the next draw.
void shBasicShader3d::Bind() {
  shShader3D::Bind();
  SendValues();
}

fxBasicShader3d::~fxBasicShader3d() {
  // The buffers go first; DeleteBuffers checks for a live context itself.
  DeleteBuffers();
  if (IsGlContextAlive()) Shader.Release();
}

ClassDesc* fxBasicShader3d::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicShader3d", &fxBasicShader3d::Create);
  return &desc;
}

fxBase* fxBasicShader3d::Create(ClassDesc* desc) { return CreateEffect<fxBasicShader3d>(desc); }

// Frees the vertex array and buffer and zeroes both ids. OnUpdate then skips drawing until
// OnStartDemo makes a new pair.
void fxBasicShader3d::DeleteBuffers() {
  // Without a context (teardown after the window, tests without GL) there is nothing to delete.
  if (!IsGlContextAlive()) {
    VertexArray = VertexBuffer = 0;
    return;
  }
  if (VertexArray != 0) glDeleteVertexArrays(1, &VertexArray);
  if (VertexBuffer != 0) glDeleteBuffers(1, &VertexBuffer);
  VertexArray = 0;
  VertexBuffer = 0;
}

void fxBasicShader3d::OnStartDemo() {
  // A restart without an end in between must not leak the previous pair.
  DeleteBuffers();
  if (!IsGlContextAlive()) return;
  glGenBuffers(1, &VertexBuffer);
  // Only the names are made here; the vertex data is sent in OnUpdate.
  glGenVertexArrays(1, &VertexArray);
}

void fxBasicShader3d::OnEndDemo() { DeleteBuffers(); }

void fxBasicShader3d::OnUpdate() {
  // With no pair (before a start, after an end, or without a context), nothing is drawn.
  if (VertexArray == 0 || VertexBuffer == 0) return;
  Shader.Bind();
  glBindVertexArray(VertexArray);
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
  // All 108 floats are sent again on every update.
  glBufferData(GL_ARRAY_BUFFER, sizeof(kBasicCubeVertices), kBasicCubeVertices, GL_STATIC_DRAW);
  // Attribute 0 matches layout(location = 0). The three floats per vertex fill x, y and z of the
  // vec4 position, and GL supplies w = 1.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  // 36 vertices, which is 108 floats divided by 3, making 12 triangles.
  glDrawArrays(GL_TRIANGLES, 0, 36);
  // Unbinding leaves no vertex array, buffer or attribute enabled for the items drawn after this
  // one.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableVertexAttribArray(0);
  glBindVertexArray(0);
  Shader.Unbind();
}
