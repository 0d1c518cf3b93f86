SHADER_HEADER
// Terminal: rows of seeded letters and numbers that scroll up, with a blinking cursor.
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
    vec2 size = vec2(7.0, 12.0);
    float scroll = floor(Time() * (1.0 + 2.0 * vSEEDS.z));
    vec2 q = (vec2(px.x - 4.0, res.y - 4.0 - px.y)) / size;
    float row = floor(q.y) + scroll;
    float column = floor(q.x);
    float width = 6.0 + floor(Hash(row) * (res.x / size.x - 8.0));
    float code = 32.0;
    if (q.x >= 0.0 && q.y >= 0.0 && column < width) {
        float h = Hash(row * 31.0 + column);
        code = h < 0.15 ? 32.0 : (h < 0.55 ? 65.0 + floor(Hash(row + column * 7.0) * 26.0) : 48.0 + floor(Hash(column + row * 3.0) * 10.0));
    }
    vec2 cellP = vec2(0.2 + 0.6 * fract(q.x), 1.0 - fract(q.y));
    float glyph = Glyph(int(code), cellP);
    col = mix(col, fract(row * 0.37) < 0.2 ? vCOLOR2 : vCOLOR1 * 0.85, glyph);
    float lastRow = floor((res.y - 8.0) / size.y) - 1.0;
    float cursor = step(abs(floor(q.y) - lastRow), 0.1) * step(abs(column - 2.0), 0.1) * step(0.5, fract(Time() * 2.0));
    col = mix(col, vCOLOR2, cursor * 0.8);
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
