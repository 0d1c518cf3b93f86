SHADER_RAW
in vec2 TexCoords;
out vec4 FragColor;
void main()
{
	vec2 cell = floor(TexCoords * 8.0);
	float checker = mod(cell.x + cell.y, 2.0);
	FragColor = vec4(mix(vec3(0.2, 0.9, 0.3), vec3(0.05, 0.2, 0.05), checker), 1.0);
}
