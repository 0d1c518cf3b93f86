SHADER_HEADER
// A wall of four screens showing the cells of the video atlas (one row of four cells), tilted in
// perspective, with a soft bezel and scanlines.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uAtlas;  // TEXTURE0
uniform float uFade;       // FADE
uniform float uTilt;       // ATTR=Wall/Tilt,MIN=-0.5,MAX=0.5,0
uniform vec3 uTint;        // COLOR,ATTR=Wall/Tint,0.7,1.0,0.9

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    float w = 1.0 + uv.x * uTilt;
    vec2 p = vec2(uv.x, uv.y / w) * 0.8;
    vec2 cell = floor(p + 1.0);
    vec2 local = fract(p + 1.0);
    vec4 col = vec4(0.0);
    if (all(greaterThanEqual(cell, vec2(0.0))) && all(lessThan(cell, vec2(2.0)))) {
        float index = cell.x + (1.0 - cell.y) * 2.0;
        vec2 inner = (local - 0.06) / 0.88;
        if (all(greaterThan(inner, vec2(0.0))) && all(lessThan(inner, vec2(1.0)))) {
            vec2 atlasUv = vec2((index + inner.x) / 4.0, 1.0 - inner.y);
            vec3 picture = texture(uAtlas, atlasUv).rgb * uTint;
            float scan = 0.8 + 0.2 * sin(inner.y * 400.0 + iTime * 10.0);
            col = vec4(picture * scan, 1.0);
        } else {
            col = vec4(uTint * 0.08, 0.9);
        }
    }
    FragColor = col * uFade;
}
