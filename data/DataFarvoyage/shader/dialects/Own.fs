SHADER_HEADER
// The engine's own dialect: annotated uniforms become properties of the item ("Tint", "Level").
in vec2 TexCoords;
out vec4 FragColor;
uniform vec3 tint; // ATTR=Tint, COLOR, 1.0, 0.45, 0.1
uniform float level; // ATTR=Level, MIN=0, MAX=1, 0.5
uniform float fade; // FADE
void main()
{
	float bar = step(TexCoords.y, level);
	vec3 color = mix(tint * 0.15, tint, bar);
	FragColor = vec4(color * fade, 1.0);
}
