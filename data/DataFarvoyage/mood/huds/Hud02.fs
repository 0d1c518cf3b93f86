SHADER_HEADER
// Scrolling graph: a noisy trace running to the left over a grid, with its area filled below.
in vec2 TexCoords;
out vec4 FragColor;
uniform int bSTATIC;      // 0 once the picture is to stay still
uniform vec3 vCOLOR0;     // background
uniform vec3 vCOLOR1;     // main
uniform vec3 vCOLOR2;     // highlight
uniform vec4 vSEEDS;      // four seeded values in [0, 1) of this panel
layout(binding = 10) uniform sampler2D iFont;

float Time() { return bSTATIC != 0 ? iTime : 0.0; }
float Hash(float n) { return fract(sin(n * 12.9898 + vSEEDS.x * 78.233 + vSEEDS.y * 4.17) * 43758.5453); }
// A thin border one pixel inside the panel.
float Border(vec2 px, vec2 res) { vec2 d = min(px, res - px); return 1.0 - smoothstep(1.0, 2.0, min(d.x, d.y)); }
// Code c of the 16 x 16 font grid (row 0 at the top) at p in [0, 1]^2 of its cell.
float Glyph(int c, vec2 p) {
    if (p.x < 0.0 || p.y < 0.0 || p.x > 1.0 || p.y > 1.0) return 0.0;
    return texture(iFont, (vec2(float(c % 16), float(15 - c / 16)) + p) / 16.0).a;
}

float Trace(float x)
{
    float t = x + Time() * (0.15 + 0.3 * vSEEDS.z);
    return 0.5 + 0.22 * sin(t * 9.0 + vSEEDS.w * 6.0) + 0.12 * sin(t * 23.0 + 1.3) + 0.06 * sin(t * 57.0);
}
void main()
{
    vec2 res = iResolution;
    vec2 px = TexCoords * res;
    vec2 uv = TexCoords;
    vec3 col = vCOLOR0;
    vec2 grid = abs(fract(px / 16.0 - 0.5) - 0.5) * 16.0;
    col += vCOLOR1 * 0.12 * (1.0 - smoothstep(0.0, 1.0, min(grid.x, grid.y)));
    float y = Trace(uv.x);
    float dy = (Trace(uv.x + 1.0 / res.x) - y) * res.y;
    float d = abs(px.y - y * res.y) / sqrt(1.0 + dy * dy);
    col += vCOLOR1 * 0.25 * step(uv.y, y) * uv.y / max(y, 0.01);
    col = mix(col, vCOLOR2, 1.0 - smoothstep(0.5, 1.8, d));
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
