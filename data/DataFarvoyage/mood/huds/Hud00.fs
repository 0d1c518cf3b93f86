SHADER_HEADER
// Bar gauges: a row of vertical bars whose levels drift, with tick marks and a peak line.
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
    vec2 uv = TexCoords;
    float n = 4.0 + floor(vSEEDS.z * 9.0);
    float i = floor(uv.x * n);
    float fx = fract(uv.x * n);
    float level = 0.15 + 0.75 * (0.5 + 0.5 * sin(Time() * (0.7 + Hash(i) * 2.0) + Hash(i + 7.0) * 6.28));
    vec3 col = vCOLOR0;
    float inBar = step(0.18, fx) * step(fx, 0.82) * step(0.06, uv.y);
    float lit = inBar * step(uv.y, 0.06 + level * 0.88);
    float segments = step(0.25, fract(uv.y * res.y / 6.0));
    col = mix(col, vCOLOR1 * (0.35 + 0.65 * uv.y), lit * segments);
    col = mix(col, vCOLOR1 * 0.15, inBar * (1.0 - lit));
    float peak = inBar * (1.0 - smoothstep(0.0, 1.5, abs(px.y - (0.06 + min(level + 0.06, 0.94) * 0.88) * res.y)));
    col = mix(col, vCOLOR2, peak);
    float ticks = step(fract(uv.y * 10.0), 0.02) * step(uv.x, 0.04);
    col = mix(col, vCOLOR1, ticks + Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
