SHADER_HEADER
// The full-viewport quad of _Default.vs, half way back in depth: drawn after pictures that lie on
// the screen's plane (depth 0) with the depth test on, it fills only what they left uncovered, and
// the pixels they cover are never shaded.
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
	gl_Position = vec4(aPos.x, aPos.y, 0.5, 1.0);
}
