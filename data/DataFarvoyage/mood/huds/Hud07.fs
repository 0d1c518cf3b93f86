SHADER_HEADER
// Level meters: horizontal segmented bars whose last segments turn to the highlight colour.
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
    float rows = max(2.0, floor(res.y / 14.0));
    float i = floor(uv.y * rows);
    float fy = fract(uv.y * rows);
    float level = 0.2 + 0.75 * abs(sin(Time() * (0.6 + Hash(i) * 1.7) + Hash(i + 4.0) * 3.0));
    float segment = floor((px.x - 6.0) / 6.0);
    float segments = floor((res.x - 12.0) / 6.0);
    float on = step(0.2, fy) * step(fy, 0.8) * step(0.0, segment) * step(segment, segments - 1.0);
    on *= step(fract((px.x - 6.0) / 6.0), 0.7);
    float lit = step(segment / segments, level);
    vec3 lamp = segment / segments > 0.8 ? vCOLOR2 : vCOLOR1;
    col = mix(col, mix(vCOLOR1 * 0.12, lamp, lit), on);
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
