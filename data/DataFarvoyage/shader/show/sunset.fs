// Shadertoy-style pass: the outro's dusk over a calm sea, the sun sinking through thin cloud bands.
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

// The sun over the sky colour col: slow rays and a halo around it, and a disc darkened and reddened
// towards its limb, with a faint churn on its face; lower in the sky its light turns redder.
vec3 sunDisc(vec3 col, vec2 uv, vec2 sun, float t)
{
    const float radius = 0.09;
    vec2 d = (uv - sun) / radius;
    float r = length(d);
    // Past four radii the halo and the rays add nothing that shows.
    if (r > 4.0) return col;
    float a = atan(d.y, d.x);
    float rays = 0.7 + 0.3 * sin(a * 7.0 + t * 0.3) * sin(a * 11.0 - t * 0.2);
    float outside = max(r - 1.0, 0.0);
    col += vec3(1.0, 0.58, 0.25) * (exp(-outside * 2.5) * rays * 0.55 + exp(-outside * 10.0) * 0.3);
    if (r > 1.0) return col;
    float mu = sqrt(max(1.0 - r * r, 0.0));
    float churn = noise(d * 7.0 + vec2(t * 0.15, -t * 0.1)) - 0.5;
    vec3 face = mix(vec3(1.0, 0.4, 0.1), vec3(1.0, 0.82, 0.45), mu) * (0.85 + 0.9 * mu + 0.15 * churn);
    face *= mix(vec3(1.0, 0.7, 0.5), vec3(1.0), smoothstep(-0.02, 0.2, sun.y));
    // About two pixels of soft edge at 720 lines.
    float edge = 1.0 - smoothstep(1.0 - 0.003 / radius, 1.0, r);
    return mix(col, face, edge);
}

vec3 sky(vec2 uv, vec2 sun, float t)
{
    float h = uv.y;
    vec3 col = mix(vec3(0.95, 0.45, 0.2), vec3(0.12, 0.05, 0.3), smoothstep(-0.05, 0.55, h));
    col = mix(col, vec3(0.02, 0.02, 0.1), smoothstep(0.45, 1.0, h));
    float d = length(uv - sun);
    col += vec3(1.0, 0.55, 0.25) * exp(-d * 4.0) * 0.6;
    col = sunDisc(col, uv, sun, t);
    // Thin cloud bands drifting across the sun.
    float band = noise(vec2(uv.x * 3.0 + t * 0.05, h * 24.0)) * smoothstep(0.0, 0.1, h) * smoothstep(0.5, 0.15, h);
    col = mix(col, vec3(0.35, 0.12, 0.25), smoothstep(0.55, 0.8, band) * 0.8);
    return col;
}

void mainImage( out vec4 fragColor, in vec2 fragCoord )
{
    vec2 uv = (fragCoord - vec2(0.5 * iResolution.x, 0.3 * iResolution.y)) / iResolution.y;
    float t = iTime;
    vec2 sun = vec2(0.0, 0.1 - t * 0.015);
    vec3 col;
    if (uv.y >= 0.0) {
        col = sky(uv, sun, t);
    } else {
        // The sea mirrors the sky, broken by slow ripples that thin towards the horizon.
        float depth = -uv.y;
        float ripple = noise(vec2(uv.x * 40.0 / (depth * 8.0 + 0.3), 1.0 / (depth + 0.02) + t * 0.8)) - 0.5;
        vec2 m = vec2(uv.x + ripple * 0.04 * depth * 4.0, depth + ripple * 0.01);
        col = sky(m, sun, t) * 0.55;
        col += vec3(1.0, 0.6, 0.3) * smoothstep(0.12, 0.0, abs(uv.x - sun.x)) * smoothstep(0.4, 0.0, ripple + 0.2) * exp(-depth * 5.0) * 0.5;
    }
    fragColor = vec4(col, 1.0);
}
