// Shadertoy-style pass: the opening's warp tunnel of stars, bright from the first beat. Near stars
// stretch into short streaks along their flight from the centre, and the glow at the centre swells
// on every beat (120 BPM: a beat every half second).
uint ihash(uvec2 q)
{
    uint n = q.x * 1597334677u ^ q.y * 3812015801u;
    n = (n ^ (n >> 16)) * 2246822519u;
    return n ^ (n >> 13);
}

vec3 starLayer(vec2 uv, vec2 radial, float depth, float t)
{
    vec2 grid = uv * (8.0 + depth * 24.0) + vec2(t * 0.05, depth * 17.0);
    vec2 id = floor(grid);
    vec2 f = fract(grid) - 0.5;
    uvec2 q = uvec2(ivec2(id) + 65536);
    uint place = ihash(q);
    float h = float(ihash(q ^ floatBitsToUint(depth)) >> 8) * (1.0 / 16777216.0);
    vec2 offset = vec2(uvec2(place, place >> 11) & 2047u) * (1.0 / 2048.0) - 0.5;
    vec2 p = f - offset * 0.6;
    // Along the flight a star is longer the nearer it is (the deep layers are the magnified ones).
    float along = dot(p, radial) * mix(1.0, 0.35, depth);
    float across = dot(p, vec2(-radial.y, radial.x));
    float d = length(vec2(along, across));
    float twinkle = 0.7 + 0.3 * sin(t * (2.0 + h * 5.0) + h * 40.0);
    float star = smoothstep(0.075 * (1.0 - depth * 0.5), 0.0, d) * step(0.62, h) * twinkle;
    vec3 tint = mix(vec3(0.6, 0.75, 1.0), vec3(1.0, 0.8, 0.6), float(place >> 22) * (1.0 / 1024.0));
    return tint * star * (1.0 - depth * 0.6) * 2.2;
}

void mainImage( out vec4 fragColor, in vec2 fragCoord )
{
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float t = iTime;
    float r = length(uv);
    vec2 radial = r > 1e-4 ? uv / r : vec2(1.0, 0.0);
    vec3 col = vec3(0.0);
    for (int i = 0; i < 6; i++) {
        float depth = fract(float(i) / 6.0 - t * 0.08);
        float scale = mix(2.5, 0.05, depth);
        float fadeIn = smoothstep(0.0, 0.2, depth) * smoothstep(1.0, 0.8, depth);
        col += starLayer(uv * scale, radial, depth, t) * fadeIn;
    }
    float beat = exp(-fract(t * 2.0) * 5.0);
    col += vec3(0.06, 0.1, 0.26) * exp(-r * 2.2) * (1.0 + 0.4 * beat);
    col += vec3(0.25, 0.35, 0.7) * exp(-r * 9.0) * (0.25 + 0.3 * beat);
    fragColor = vec4(col, 1.0);
}
