SHADER_HEADER
// Seed texture pass: lifts the previous pass's picture (slot 0) towards its own mean, so that
// the next pass of a chain always reads the one before it.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D previous; // TEXTURE0
void main()
{
	vec3 c = texture(previous, TexCoords).rgb;
	FragColor = vec4(mix(c, vec3(dot(c, vec3(0.3333))), 0.25) * 0.8 + 0.1, 1.0);
}
