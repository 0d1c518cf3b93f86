SHADER_HEADER
// Shows the texture variable or seed named by the item's texture slot 0 over the whole viewport.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D seedTexture; // TEXTURE0
uniform float fade; // FADE
void main()
{
	FragColor = vec4(texture(seedTexture, TexCoords).rgb * fade, 1.0);
}
