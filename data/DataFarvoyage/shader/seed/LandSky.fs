SHADER_HEADER
// The land's sky, one pass run once per cube face ("iTexture" 0 to 5 in GL face order +X, -X,
// +Y, -Y, +Z, -Z): a gradient from the atmosphere colours of the planet seed, haze at the horizon,
// a sun whose place comes from the seed, a band of clouds and the hazy ground below, all from the
// view direction, so the faces meet without a seam.
in vec2 TexCoords;
out vec4 FragColor;
uniform float Seed;
uniform int iTexture;
uniform vec3 uSky;     // SEED=Planet_Color[24]
uniform vec3 uHaze;    // SEED=Planet_Color[27]
uniform vec3 uCloud;   // SEED=Planet_Color[18]

float hash(vec3 p) { return fract(sin(dot(p, vec3(17.1, 113.3, 71.7)) + Seed * 57.3) * 43758.5453); }
float noise(vec3 p)
{
    vec3 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

// The direction a cube map lookup gives for face coordinates s, t in [-1, 1].
vec3 FaceDirection(int face, float s, float t)
{
    if (face == 0) return vec3(1.0, -t, -s);
    if (face == 1) return vec3(-1.0, -t, s);
    if (face == 2) return vec3(s, 1.0, t);
    if (face == 3) return vec3(s, -1.0, -t);
    if (face == 4) return vec3(s, -t, 1.0);
    return vec3(-s, -t, -1.0);
}

void main()
{
    vec2 st = TexCoords * 2.0 - 1.0;
    vec3 d = normalize(FaceDirection(iTexture, st.x, st.y));
    float angle = Seed * 6.2831853;
    vec3 sun = normalize(vec3(cos(angle), 0.15 + 0.5 * fract(Seed * 7.0), sin(angle)));
    float up = clamp(d.y, -1.0, 1.0);
    vec3 col = mix(uHaze, uSky * 0.6, smoothstep(0.0, 0.6, up));
    // Below the horizon, the far ground in the haze: dark, mottled.
    col = mix(col, uHaze * (0.2 + 0.25 * noise(d * 9.0)), smoothstep(0.0, -0.3, up));
    float c = noise(d * 5.0) * 0.6 + noise(d * 11.0) * 0.4;
    col = mix(col, uCloud, smoothstep(0.55, 0.8, c) * smoothstep(0.0, 0.15, up) * (1.0 - smoothstep(0.5, 0.9, up)));
    float toSun = max(dot(d, sun), 0.0);
    col += vec3(1.0, 0.9, 0.7) * (pow(toSun, 400.0) * 4.0 + pow(toSun, 8.0) * 0.25);
    FragColor = vec4(col, 1.0);
}
