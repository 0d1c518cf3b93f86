SHADER_HEADER
// Seed texture pass: soft cells whose frequency, phase and hue follow the seed's random float.
in vec2 TexCoords;
out vec4 FragColor;
uniform float Seed;
void main()
{
	float frequency = 2.0 + floor(Seed * 6.0);
	vec2 p = (TexCoords + vec2(Seed, 1.0 - Seed)) * frequency * 6.2831853;
	float cells = 0.5 + 0.5 * sin(p.x) * cos(p.y);
	vec3 hue = 0.5 + 0.5 * cos(6.2831853 * (Seed + vec3(0.0, 0.33, 0.67)));
	FragColor = vec4(hue * cells, 1.0);
}
