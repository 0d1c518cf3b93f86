SHADER_HEADER
// Vertex stage of every shader file that brings only a fragment stage: the full-viewport quad,
// with the coordinates each fragment dialect reads (own: TexCoords, Shadertoy: fragCoord in
// pixels, Bonzomatic: out_texcoord).
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 TexCoords;
out vec2 fragCoord;
out vec2 out_texcoord;
void main()
{
	TexCoords = aTexCoords;
	fragCoord = aTexCoords * iResolution;
	out_texcoord = aTexCoords;
	gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
