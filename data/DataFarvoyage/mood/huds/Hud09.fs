SHADER_HEADER
// Oscilloscope: two beating waves with a glow over a faint graticule.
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
    vec3 col = vCOLOR0;
    vec2 g = abs(fract(uv * vec2(8.0, 4.0) - 0.5) - 0.5) / vec2(8.0, 4.0) * res;
    col += vCOLOR1 * 0.1 * (1.0 - smoothstep(0.0, 1.0, min(g.x, g.y)));
    for (int k = 0; k < 2; k++) {
        float fk = float(k);
        float f = 2.0 + floor(Hash(fk + 2.0) * 6.0);
        float w = 0.5 + 0.3 * sin(uv.x * 6.2831853 * f + Time() * (2.0 + fk) + vSEEDS.z * 6.0)
                      * (0.6 + 0.4 * sin(uv.x * 3.0 + Time() * 0.5 + fk));
        float d = abs(px.y - w * res.y);
        col += (k == 0 ? vCOLOR1 : vCOLOR2) * (exp(-d * 0.6) + 0.25 * exp(-d * 0.12));
    }
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
