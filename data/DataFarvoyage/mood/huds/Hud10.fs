SHADER_HEADER
// Hex dump: columns of hexadecimal bytes in the font, one byte now and then flashing.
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
    vec2 size = vec2(6.0, 10.0);
    vec2 q = vec2(px.x - 3.0, res.y - 3.0 - px.y) / size;
    float column = floor(q.x);
    float row = floor(q.y);
    float group = floor(column / 3.0);
    float inGroup = mod(column, 3.0);
    float byte = floor(Hash(row * 17.0 + group + floor(Time() * 0.5 + Hash(group + row))) * 256.0);
    float nibble = inGroup == 0.0 ? floor(byte / 16.0) : mod(byte, 16.0);
    int code = int(nibble < 10.0 ? 48.0 + nibble : 55.0 + nibble);
    if (inGroup == 2.0 || q.x < 0.0 || q.y < 0.0 || column >= floor((res.x - 6.0) / size.x)) code = 32;
    float glyph = Glyph(code, vec2(0.2 + 0.6 * fract(q.x), 1.0 - fract(q.y)));
    float flash = step(0.93, Hash(row * 5.0 + group * 13.0 + floor(Time() * 4.0)));
    col = mix(col, mix(vCOLOR1 * 0.8, vCOLOR2, flash), glyph);
    col = mix(col, vCOLOR1, Border(px, res) * 0.6);
    FragColor = vec4(col, 1.0);
}
