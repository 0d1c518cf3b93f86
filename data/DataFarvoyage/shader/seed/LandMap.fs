SHADER_HEADER
// The land's surface map, one pass, tiling both ways: red the height of the ground, green its
// rocks (ridged noise), blue its moisture. The lattice noise wraps at the map's edge (a period of
// 8 cells, then 16 and 32), so the map repeats without a seam; the seed moves the whole field.
in vec2 TexCoords;
out vec4 FragColor;
uniform float Seed;

float hash(vec2 p, float period)
{
    p = mod(p, period);
    return fract(sin(dot(p, vec2(127.1, 311.7)) + Seed * 91.7) * 43758.5453);
}
float noise(vec2 p, float period)
{
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i, period), hash(i + vec2(1, 0), period), f.x),
               mix(hash(i + vec2(0, 1), period), hash(i + vec2(1, 1), period), f.x), f.y);
}

void main()
{
    float height = 0.0, rock = 0.0, moist = 0.0, a = 0.5;
    for (int o = 0; o < 3; o++) {
        float period = 8.0 * exp2(float(o));
        vec2 p = TexCoords * period;
        height += a * noise(p, period);
        rock += a * (1.0 - abs(noise(p + 3.7, period) * 2.0 - 1.0));
        moist += a * noise(p + 7.1, period);
        a *= 0.5;
    }
    height = clamp((height / 0.875 - 0.5) * 1.6 + 0.5, 0.0, 1.0);
    FragColor = vec4(height, rock * rock / 0.766, moist / 0.875, 1.0);
}
