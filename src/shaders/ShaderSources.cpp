// GLSL sources compiled into the program, named after their class and stage. All are in the
// engine's own dialect: the header adds the version line, iResolution, iTime and the constants.
#include "shaders/ShaderSources.h"

// Texture coordinates are scaled by vTexLod; positions are used as clip coordinates directly, so
// quads spanning -1 to 1 cover the target.
const char* const shShader2D_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
uniform vec2 vTexLod;
out vec2 TexCoords;
void main()
{
	TexCoords = aTexCoords * vTexLod;
	gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

const char* const shShader3D_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec4 position;
uniform mat4 MVP;
void main()
{
	gl_Position = MVP * position;
}
)";

// Colour transform: texel × vMulColor + vAddColor, clamped between zero and vMaxColor per channel.
const char* const shCopyColor2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform vec4 vAddColor;
uniform vec4 vMulColor;
uniform vec4 vMaxColor;
void main()
{
	FragColor = clamp(texture(iChannel0, TexCoords) * vMulColor + vAddColor, vec4(0.0), vMaxColor);
}
)";

const char* const shDisplayAlpha2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
void main()
{
	float a = texture(iChannel0, TexCoords).a;
	FragColor = vec4(a, a, a, 1.0);
}
)";

// Example: a depth of 0.99 shows as about 0.37 grey, and 0.999 as about 0.90.
const char* const shDisplayDepth2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform float zFar;
uniform float zNear;
void main()
{
	// Depth buffers crowd near 1: the power spreads the far range over the visible grey levels.
	float c = pow(texture(iChannel0, TexCoords).r, 100.0);
	FragColor = vec4(c, c, c, 1.0);
}
)";

// x and y are divided by fSpeedMax and clamped to [-1, 1]. Negative x adds red, positive x cyan,
// negative y green and positive y magenta. Example: s = (0.5, -1) gives (0, 1.5, 0.5), clamped to
// (0, 1, 0.5).
const char* const shDisplaySpeed2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform float fSpeedMax;
void main()
{
	vec2 s = clamp(texture(iChannel0, TexCoords).xy / fSpeedMax, -1.0, 1.0);
	vec3 c = vec3(1.0, 0.0, 0.0) * max(-s.x, 0.0) + vec3(0.0, 1.0, 1.0) * max(s.x, 0.0)
		+ vec3(0.0, 1.0, 0.0) * max(-s.y, 0.0) + vec3(1.0, 0.0, 1.0) * max(s.y, 0.0);
	FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

const char* const shDisplayStencil2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
void main()
{
	FragColor = vec4(texture(iChannel0, TexCoords).rgb, 1.0);
}
)";

// p maps the quad to [-1, 1] with the aspect ratio corrected, and d is its squared radius. Pixels
// stay only where (1 - t)² < d < 1, so StartEndRadius.z is the ring thickness as a fraction of the
// radius: t = 0.25 keeps radii 0.75 to 1. a is the angle divided by pi, in [-1, 1]. Outside
// [StartEndRadius.x, StartEndRadius.y] a pixel takes BackColor, and fully transparent colours are
// discarded.
const char* const shDrawCircle2D_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform vec2 vTexLod;
uniform vec4 FillColor;
uniform vec4 BackColor;
uniform vec3 StartEndRadius;
void main()
{
	vec2 p = (2.0 * TexCoords / vTexLod - 1.0) * vec2(iResolution.x / iResolution.y, 1.0);
	float d = dot(p, p);
	float t = StartEndRadius.z;
	if (d >= 1.0 || d <= (1.0 - t) * (1.0 - t))
		discard;
	float a = atan(p.y, p.x) / 3.14159265;
	vec4 color = (a < StartEndRadius.x || a > StartEndRadius.y) ? BackColor : FillColor;
	if (color.a <= 0.0)
		discard;
	FragColor = color;
}
)";

// The add comes before the multiply here, unlike shCopyColor2D, where the texel is multiplied
// first.
const char* const shDrawRect2D_frag_glsl = R"(SHADER_HEADER
out vec4 FragColor;
uniform vec4 FillColor;
uniform vec4 vAddColor;
uniform vec4 vMulColor;
uniform vec4 vMaxColor;
void main()
{
	FragColor = clamp((FillColor + vAddColor) * vMulColor, vec4(0.0), vMaxColor);
}
)";

// Identical to shBufferStencil_vert_glsl except that its output is called FragPos.
const char* const kPostPixelVertexSource = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 FragPos;
void main()
{
	FragPos = aTexCoords * iResolution;
	gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

const char* const shBufferStencil_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 fragCoord;
void main()
{
	fragCoord = aTexCoords * iResolution;
	gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

// Each target pixel samples the RECTUV sub-rectangle of the source: with RECTUV (0.25, 0.25, 0.75,
// 0.75), uvi 0 reads 0.25 and uvi 0.5 reads 0.5. A pixel survives only if every tested channel
// lies in [COLORI, COLORF]. Its depth is tested only when DEPTHI ≤ DEPTHF.
const char* const shBufferStencil_frag_glsl = R"(SHADER_HEADER
in vec2 fragCoord;
out vec4 FragColor;
uniform vec4 RECTUV;
uniform vec4 COLORI;
uniform vec4 COLORF;
uniform float DEPTHI;
uniform float DEPTHF;
uniform sampler2D TEXTURE_COLOR;
uniform sampler2D TEXTURE_DEPTH;
void main()
{
	vec2 uvi = fragCoord / iResolution;
	vec2 uvf = mix(RECTUV.xy, RECTUV.zw, uvi);
	vec4 color = texture(TEXTURE_COLOR, uvf);
	bool valid = true;
	// A channel whose lower bound exceeds its upper bound is not tested.
	for (int c = 0; c < 4; c++)
		valid = valid && (COLORI[c] > COLORF[c] || (COLORI[c] <= color[c] && color[c] <= COLORF[c]));
	if (valid && DEPTHI <= DEPTHF)
	{
		float depth = texture(TEXTURE_DEPTH, uvf).x;
		valid = DEPTHI <= depth && depth <= DEPTHF;
	}
	if (!valid)
		discard;
	FragColor = color;
}
)";

// An ALPHA_CHANNEL outside 0 to 3 keeps the alpha of iChannel0.
const char* const shImage2d_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform sampler2D iChannelA;
uniform vec4 vAddColor;
uniform vec4 vMulColor;
uniform vec4 vMaxColor;
void main()
{
	vec4 color = texture(iChannel0, TexCoords);
	// ALPHA_CHANNEL is a constant of the header: each variant compiles only its own branch.
	if (ALPHA_CHANNEL == 0)
		color.a = texture(iChannelA, TexCoords).a;
	else if (ALPHA_CHANNEL == 1)
		color.a = texture(iChannelA, TexCoords).r;
	else if (ALPHA_CHANNEL == 2)
		color.a = texture(iChannelA, TexCoords).g;
	else if (ALPHA_CHANNEL == 3)
		color.a = texture(iChannelA, TexCoords).b;
	FragColor = clamp(color * vMulColor + vAddColor, vec4(0.0), vMaxColor);
}
)";

const char* const shImage3d_vert_glsl = R"(SHADER_HEADER
in vec4 vsPosition;
in vec2 vsTexCoord;
uniform mat4 MVP;
out vec2 fsTexCoord;
void main()
{
	fsTexCoord = vsTexCoord;
	gl_Position = MVP * vsPosition;
}
)";

// Unlike the 2D shaders, the result is not clamped.
const char* const shImage3d_frag_glsl = R"(SHADER_HEADER
in vec2 fsTexCoord;
out vec4 FragColor;
uniform vec4 MUL_COLOR;
uniform vec4 ADD_COLOR;
uniform sampler2D TEX_ID;
void main()
{
	FragColor = texture(TEX_ID, fsTexCoord) * MUL_COLOR + ADD_COLOR;
}
)";
