SHADER_HEADER
// Map grid: fine and coarse lines, blinking position blips and a scan line going across.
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

void main()
{
    vec2 res = iResolution;
    vec2 px = TexCoords * res;
    vec3 col = vCOLOR0;
    float cell = 8.0 + floor(vSEEDS.z * 3.0) * 4.0;
    vec2 g = abs(fract(px / cell - 0.5) - 0.5) * cell;
    vec2 G = abs(fract(px / (cell * 4.0) - 0.5) - 0.5) * cell * 4.0;
    col += vCOLOR1 * (0.1 * (1.0 - smoothstep(0.0, 0.8, min(g.x, g.y))) + 0.3 * (1.0 - smoothstep(0.0, 1.0, min(G.x, G.y))));
    for (int k = 0; k < 8; k++) {
        float fk = float(k);
        vec2 b = vec2(Hash(fk * 3.1), Hash(fk * 5.7 + 2.0)) * res;
        float blink = step(0.3, fract(Time() * (0.5 + Hash(fk + 9.0)) + Hash(fk)));
        float ring = 1.0 - smoothstep(0.6, 1.6, abs(length(px - b) - 5.0));
        float spot = 1.0 - smoothstep(1.5, 2.5, length(px - b));
        col = mix(col, vCOLOR2, spot * blink + ring * 0.6);
    }
    float scan = fract(Time() * 0.2 + vSEEDS.w) * res.x;
    col += vCOLOR1 * 0.5 * exp(-abs(px.x - scan) * 0.25);
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
