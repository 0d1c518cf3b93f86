SHADER_HEADER
// Radar: range rings, a cross, a turning sweep with its fading wake and blips it lights up.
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
    float a = atan(p.y, p.x);
    float sweep = mod(Time() * (0.8 + vSEEDS.z) + vSEEDS.w * 6.28, 6.2831853);
    float behind = mod(sweep - a, 6.2831853);
    vec3 col = vCOLOR0;
    float inside = step(r, 0.95);
    float rings = (1.0 - smoothstep(0.0, 0.012, abs(fract(r * 4.0 + 0.001) - 0.0))) * inside;
    rings += 1.0 - smoothstep(0.005, 0.02, abs(r - 0.95));
    float axes = (1.0 - smoothstep(0.0, 0.006, min(abs(p.x), abs(p.y)))) * inside;
    col += vCOLOR1 * 0.35 * (rings + axes * 0.5);
    col += vCOLOR1 * inside * exp(-behind * 3.0) * 0.55;
    for (int k = 0; k < 6; k++) {
        float fk = float(k);
        vec2 b = vec2(cos(Hash(fk) * 6.28), sin(Hash(fk) * 6.28)) * (0.15 + 0.75 * Hash(fk + 11.0));
        float age = mod(sweep - atan(b.y, b.x), 6.2831853);
        float blip = (1.0 - smoothstep(0.015, 0.04, length(p - b))) * exp(-age * 1.2);
        col = mix(col, vCOLOR2, blip);
    }
    col = mix(col, vCOLOR1, Border(px, res) * 0.5);
    FragColor = vec4(col, 1.0);
}
