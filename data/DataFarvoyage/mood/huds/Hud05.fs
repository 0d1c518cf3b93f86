SHADER_HEADER
// Counter: a label and a six-digit number that counts up, read from the font texture.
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
    // Characters as tall as a third of the panel, at most as wide as a tenth.
    float h = min(res.y * 0.34, res.x * 0.16);
    vec2 size = vec2(h * 0.62, h);
    vec2 origin = vec2(0.5 * res.x - 4.5 * size.x, 0.5 * res.y - 0.5 * size.y);
    vec2 q = (px - origin) / size;
    int column = int(floor(q.x));
    float value = floor(vSEEDS.z * 900000.0 + Time() * (3.0 + 40.0 * vSEEDS.w));
    int code = 32;
    if (column >= 0 && column < 2) {
        int labels[8] = int[8](83, 89, 78, 84, 65, 76, 84, 68);  // SY NT AL TD
        code = labels[int(vSEEDS.w * 3.99) * 2 + column];
    } else if (column == 2) {
        code = 58;  // ':'
    } else if (column >= 3 && column < 9) {
        float digit = mod(floor(value / pow(10.0, float(8 - column))), 10.0);
        code = 48 + int(digit);
    }
    // The font cell is square and the glyph half as wide: sample the middle of the cell.
    vec2 cellP = vec2(0.2 + 0.6 * fract(q.x), q.y);
    float glyph = q.y >= 0.0 && q.y <= 1.0 ? Glyph(code, cellP) : 0.0;
    col = mix(col, column < 3 ? vCOLOR1 : vCOLOR2, glyph);
    float underline = step(abs(px.y - origin.y + 3.0), 0.8) * step(origin.x, px.x) * step(px.x, origin.x + 9.0 * size.x);
    col = mix(col, vCOLOR1, underline + Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
