SHADER_HEADER
// The flag's cloth, one pass: the seed's random float picks a layout (bands across or along, a
// cross, a quartered field, a disc on a field, a diagonal) and places an emblem ring; the three
// colours are the flag colour seed's, generated just before this one.
in vec2 TexCoords;
out vec4 FragColor;
uniform float Seed;
uniform vec3 uFlag0; // SEED=Flag_Color[0]
uniform vec3 uFlag1; // SEED=Flag_Color[3]
uniform vec3 uFlag2; // SEED=Flag_Color[6]

void main()
{
    vec2 uv = TexCoords;
    float pick = floor(Seed * 6.0);
    float detail = fract(Seed * 6.0);
    vec3 col = uFlag0;
    if (pick < 1.0) {
        float band = floor(uv.y * 3.0);
        col = band < 1.0 ? uFlag0 : (band < 2.0 ? uFlag1 : uFlag2);
    } else if (pick < 2.0) {
        float band = floor(uv.x * 3.0);
        col = band < 1.0 ? uFlag1 : (band < 2.0 ? uFlag2 : uFlag0);
    } else if (pick < 3.0) {
        vec2 c = vec2(0.3 + 0.2 * detail, 0.5);
        col = (abs(uv.x - c.x) < 0.08 || abs(uv.y - c.y) < 0.12) ? uFlag1 : uFlag0;
        if (abs(uv.x - c.x) < 0.035 || abs(uv.y - c.y) < 0.05) col = uFlag2;
    } else if (pick < 4.0) {
        col = ((uv.x < 0.5) == (uv.y < 0.5)) ? uFlag0 : uFlag1;
    } else if (pick < 5.0) {
        col = length((uv - vec2(0.5)) * vec2(2.0, 1.0)) < 0.3 + 0.1 * detail ? uFlag2 : uFlag0;
    } else {
        col = uv.y > uv.x ? uFlag0 : uFlag1;
        if (abs(uv.y - uv.x) < 0.06) col = uFlag2;
    }
    // The emblem: a ring in the hoist, its size from the seed.
    float ring = abs(length((uv - vec2(0.2, 0.72)) * vec2(2.0, 1.0)) - (0.08 + 0.06 * detail));
    col = mix(col, uFlag2 * 0.5 + 0.5, 1.0 - smoothstep(0.01, 0.025, ring));
    // A little weave so the cloth is not flat colour.
    col *= 0.92 + 0.08 * sin(uv.x * 400.0) * sin(uv.y * 200.0);
    FragColor = vec4(col, 1.0);
}
