SHADER_HEADER
// Target reticle: corner brackets, a drifting crosshair with its tick scale, and the lock box.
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
    vec2 target = res * (0.5 + 0.3 * vec2(sin(Time() * 0.7 + vSEEDS.z * 6.0), sin(Time() * 0.53 + vSEEDS.w * 6.0)));
    vec2 d = abs(px - target);
    float line = (1.0 - smoothstep(0.4, 1.2, min(d.x, d.y))) * step(6.0, max(d.x, d.y));
    col += vCOLOR1 * 0.6 * line;
    float ticks = step(fract(px.x / 10.0), 0.12) * step(d.y, 3.0) + step(fract(px.y / 10.0), 0.12) * step(d.x, 3.0);
    col += vCOLOR1 * 0.5 * ticks;
    vec2 box = abs(d - 10.0);
    float lock = step(max(d.x, d.y), 11.0) * (1.0 - smoothstep(0.5, 1.5, min(box.x, box.y)));
    col = mix(col, vCOLOR2, lock * step(0.3, fract(Time() * 1.5)));
    vec2 c = min(px, res - px);
    float corner = (1.0 - smoothstep(1.0, 2.0, min(c.x, c.y))) * step(max(c.x, c.y), min(res.x, res.y) * 0.2);
    col = mix(col, vCOLOR2, corner);
    FragColor = vec4(col, 1.0);
}
