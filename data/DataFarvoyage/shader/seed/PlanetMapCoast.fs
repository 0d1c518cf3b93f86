SHADER_HEADER
// Planet map, second pass: softens the first pass (slot 0) across a few texels, wrapping around in
// longitude, and stretches the height so that every seed gives both sea and land.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D previous; // TEXTURE0

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(previous, 0));
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++) {
            vec2 uv = TexCoords + vec2(x, y) * texel;
            uv.x = fract(uv.x);
            sum += texture(previous, uv).rgb;
        }
    vec3 c = sum / 9.0;
    c.r = clamp((c.r - 0.5) * 2.2 + 0.5, 0.0, 1.0);
    FragColor = vec4(c, 1.0);
}
