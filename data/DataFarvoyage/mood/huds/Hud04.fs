SHADER_HEADER
// Rings: concentric dashed arcs turning at their own speeds around a pulsing core.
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
    vec2 p = (px - 0.5 * res) / (0.5 * min(res.x, res.y));
    float r = length(p);
    float a = atan(p.y, p.x) / 6.2831853 + 0.5;
    vec3 col = vCOLOR0;
    for (int k = 0; k < 5; k++) {
        float fk = float(k);
        float radius = 0.25 + fk * 0.16;
        float width = 0.02 + 0.02 * Hash(fk + 3.0);
        float turn = a + Time() * (Hash(fk) - 0.5) * 0.6;
        float dashes = 3.0 + floor(Hash(fk + 5.0) * 12.0);
        float dash = step(0.35 + 0.4 * Hash(fk + 1.0), fract(turn * dashes));
        float band = 1.0 - smoothstep(width, width + 0.01, abs(r - radius));
        col = mix(col, k == 2 ? vCOLOR2 : vCOLOR1, band * dash * (0.5 + 0.5 * Hash(fk + 8.0)));
    }
    // The core's edge breathes; its inner edge stays below the outer one (smoothstep with crossed
    // edges would light the whole panel).
    float edge = 0.11 + 0.02 * sin(Time() * 3.0);
    float core = 1.0 - smoothstep(edge - 0.02, edge, r);
    col = mix(col, vCOLOR2, core);
    col = mix(col, vCOLOR1, Border(px, res) * 0.5);
    FragColor = vec4(col, 1.0);
}
