// Shadertoy-style pass: a warp tunnel of stars, drifting towards the viewer.
// Integer hashes: one per cell for the star's place and tint, one per cell and frame for whether
// it shows and how it twinkles.
uint ihash(uvec2 q)
{
    uint n = q.x * 1597334677u ^ q.y * 3812015801u;
    n = (n ^ (n >> 16)) * 2246822519u;
    return n ^ (n >> 13);
}

vec3 starLayer(vec2 uv, float depth, float t)
{
    vec2 grid = uv * (8.0 + depth * 24.0) + vec2(t * 0.05, depth * 17.0);
    vec2 id = floor(grid);
    vec2 f = fract(grid) - 0.5;
    uvec2 q = uvec2(ivec2(id) + 65536);
    uint place = ihash(q);
    float h = float(ihash(q ^ floatBitsToUint(depth)) >> 8) * (1.0 / 16777216.0);
    vec2 offset = vec2(uvec2(place, place >> 11) & 2047u) * (1.0 / 2048.0) - 0.5;
    float d = length(f - offset * 0.6);
    float twinkle = 0.6 + 0.4 * sin(t * (2.0 + h * 5.0) + h * 40.0);
    float star = smoothstep(0.06 * (1.0 - depth * 0.5), 0.0, d) * step(0.72, h) * twinkle;
    vec3 tint = mix(vec3(0.6, 0.75, 1.0), vec3(1.0, 0.8, 0.6), float(place >> 22) * (1.0 / 1024.0));
    return tint * star * (1.0 - depth * 0.7);
}

void mainImage( out vec4 fragColor, in vec2 fragCoord )
{
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float t = iTime;
    vec3 col = vec3(0.0);
    for (int i = 0; i < 6; i++) {
        float depth = fract(float(i) / 6.0 - t * 0.08);
        float scale = mix(2.5, 0.05, depth);
        float fadeIn = smoothstep(0.0, 0.2, depth) * smoothstep(1.0, 0.8, depth);
        col += starLayer(uv * scale, depth, t) * fadeIn;
    }
    float r = length(uv);
    col += vec3(0.05, 0.08, 0.2) * exp(-r * 2.5);
    fragColor = vec4(col, 1.0);
}
