SHADER_HEADER
// Warning: moving hazard stripes at both ends and a blinking "ALERT" in the middle.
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
    float band = min(res.y * 0.18, 12.0);
    float stripes = step(0.5, fract((px.x + px.y) / 16.0 - Time() * 0.5));
    float edge = step(px.y, band) + step(res.y - band, px.y);
    col = mix(col, vCOLOR1 * 0.7, edge * stripes);
    float h = min(res.y - 2.0 * band - 4.0, res.x / 4.0);
    vec2 size = vec2(h * 0.62, h);
    vec2 q = (px - vec2(0.5 * res.x - 2.5 * size.x, 0.5 * res.y - 0.5 * size.y)) / size;
    int column = int(floor(q.x));
    int word[5] = int[5](65, 76, 69, 82, 84);
    int code = column >= 0 && column < 5 ? word[column] : 32;
    float glyph = q.y >= 0.0 && q.y <= 1.0 ? Glyph(code, vec2(0.2 + 0.6 * fract(q.x), q.y)) : 0.0;
    float blink = bSTATIC != 0 ? step(0.35, fract(Time() * 1.2 + vSEEDS.z)) : 1.0;
    col = mix(col, vCOLOR2, glyph * blink);
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
