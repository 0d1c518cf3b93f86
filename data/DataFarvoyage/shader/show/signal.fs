SHADER_HEADER
// The signal as the station decodes it: the seeded planet comes in line by line out of scan noise
// (a coarse pass, then a fine one), turning under a survey reticle, beside a waveform that locks on
// and then carries data. Drawn in the HUD mosaic's phosphor colour, so it matches every seed's panels.
in vec2 TexCoords;
out vec4 FragColor;
uniform float uFade;      // FADE
uniform float uTime;      // TIME
uniform sampler2D uMap;   // TEXTURE0
uniform float uDecode;    // ATTR=Signal/Decode,MIN=0,MAX=2,0
uniform float uLock;      // ATTR=Signal/Lock,MIN=0,MAX=1,0
uniform float uRadius;    // ATTR=Signal/Radius,MIN=0.2,MAX=1.2,0.8
uniform float uBeat;      // ATTR=Signal/Beat,MIN=0,MAX=1,0
uniform vec3 uInk;        // SEED=Hud_Color[3]
uniform vec3 uHigh;       // SEED=Hud_Color[6]
uniform float uSeaLevel;  // SEED=Planet_Shape.ratio_water

const float kCoarseRows = 48.0;
const float kFineRows = 200.0;
const vec2 kCentre = vec2(-0.5, 0.0);

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

// The planet's brightness at p (picture units: half-heights from the centre), turning slowly.
float planet(vec2 p)
{
    vec2 q = (p - kCentre) / uRadius;
    float r2 = dot(q, q);
    if (r2 > 1.0) return 0.35 * exp(-(sqrt(r2) - 1.0) * 14.0);
    vec3 n = vec3(q, sqrt(1.0 - r2));
    float tilt = 0.35, a = uTime * 0.12;
    vec3 m = vec3(n.x, n.y * cos(tilt) - n.z * sin(tilt), n.y * sin(tilt) + n.z * cos(tilt));
    vec3 s = vec3(m.x * cos(a) - m.z * sin(a), m.y, m.x * sin(a) + m.z * cos(a));
    vec2 ll = vec2(atan(s.z, s.x) / 6.2831853 + 0.5, asin(clamp(s.y, -1.0, 1.0)) / 3.14159265 + 0.5);
    vec3 map = texture(uMap, ll).rgb;
    float sea = mix(0.3, 0.6, uSeaLevel);
    float land = smoothstep(sea - 0.01, sea + 0.01, map.r);
    float lum = mix(0.1 + 0.15 * smoothstep(sea - 0.25, sea, map.r), 0.4 + 0.3 * map.b + 0.35 * smoothstep(0.55, 0.9, map.g), land);
    lum += 0.6 * (1.0 - smoothstep(0.0, 0.015, abs(map.r - sea)));
    // Survey lines every 30 degrees of longitude and latitude.
    vec2 g = abs(fract(ll * vec2(12.0, 6.0)) - 0.5);
    lum += 0.25 * (1.0 - smoothstep(0.0, 0.04, min(g.x, g.y)));
    float light = 0.25 + 0.75 * max(dot(n, normalize(vec3(-0.5, 0.45, 0.75))), 0.0);
    return lum * light + 0.3 * pow(1.0 - n.z, 3.0);
}

// The received picture at uv (0..1, v from the top): decoded rows, the row being written, noise.
float received(vec2 uv, vec2 pixel, float aspect)
{
    float coarse = clamp(uDecode, 0.0, 1.0), fine = clamp(uDecode - 1.0, 0.0, 1.0);
    float v = 1.0 - uv.y;
    float noise = hash(floor(pixel / 2.0) + floor(uTime * 24.0) * vec2(7.0, 3.0));
    if (v > coarse) return 0.06 + 0.22 * noise * noise + 0.1 * step(0.93, fract(v * 3.0 + uTime * 0.7));
    bool isFine = v < fine;
    float rows = isFine ? kFineRows : kCoarseRows;
    float row = floor(v * rows);
    // Rows of the coarse pass slip sideways until the carrier is locked.
    float slip = isFine ? 0.0 : (hash(vec2(row, floor(uTime * 6.0))) - 0.5) * 0.12 * (1.0 - uLock) * step(0.6, hash(vec2(row, 1.0)));
    vec2 cell = vec2(rows * aspect, rows);
    vec2 q = (floor(vec2(uv.x + slip, v) * cell) + 0.5) / cell;
    vec2 p = vec2((q.x * 2.0 - 1.0) * aspect, 1.0 - q.y * 2.0);
    float lum = planet(p) * (isFine ? 1.0 : 0.85 + 0.15 * noise);
    // The row being written glows; the fine pass's front too.
    lum += 1.2 * exp(-abs(v - coarse) * kCoarseRows * 2.0) * step(coarse, 0.999);
    if (fine > 0.0) lum += 0.9 * exp(-abs(v - fine) * kFineRows) * step(fine, 0.999);
    return lum;
}

// The carrier: noise and drift until it locks, then a clean wave, keyed with data bits once the
// fine pass runs.
float wave(float x)
{
    float drift = (1.0 - uLock) * (hash(vec2(floor(x * 60.0), floor(uTime * 20.0))) - 0.5) * 0.8;
    float bits = step(1.0, uDecode) * (step(0.5, hash(vec2(floor(x * 10.0 - uTime * 3.0), 5.0))) * 0.6 + 0.4);
    float amplitude = mix(1.0, bits, step(1.0, uDecode));
    return amplitude * sin(x * 22.0 - uTime * 7.0 + (1.0 - uLock) * sin(uTime * 3.1) * 4.0) * 0.8 + drift;
}

void main()
{
    float aspect = iResolution.x / max(iResolution.y, 1.0);
    vec2 p = vec2((TexCoords.x * 2.0 - 1.0) * aspect, TexCoords.y * 2.0 - 1.0);
    vec2 pixel = TexCoords * iResolution.xy;
    float lum = received(TexCoords, pixel, aspect);

    // The reticle: corner brackets around the planet and a cross on the point being surveyed.
    vec2 d = abs(p - kCentre) - vec2(uRadius * 1.08);
    float bracket = step(max(d.x, d.y), 0.006) * step(-0.006, max(d.x, d.y)) * step(uRadius * 0.8, min(abs(p.x - kCentre.x), abs(p.y - kCentre.y)));
    vec2 target = kCentre + uRadius * 0.55 * vec2(sin(uTime * 0.37), cos(uTime * 0.29));
    vec2 t = abs(p - target);
    float aim = step(min(t.x, t.y), 0.004) * step(max(t.x, t.y), 0.09) * step(0.02, max(t.x, t.y));
    float ring = 1.0 - smoothstep(0.0, 0.008, abs(length(p - target) - 0.06 - 0.02 * uBeat));
    lum += (bracket + (aim + ring) * step(0.3, uDecode)) * 0.9;

    // The carrier scope at the lower right, with its graticule and a lock meter above it.
    vec2 box0 = vec2(0.5, -0.9), box1 = vec2(aspect - 0.08, -0.3);
    if (all(greaterThan(p, box0)) && all(lessThan(p, box1))) {
        vec2 b = (p - box0) / (box1 - box0);
        vec2 gr = abs(fract(b * vec2(8.0, 4.0)) - 0.5);
        lum = 0.04 + 0.12 * (1.0 - smoothstep(0.0, 0.03, min(gr.x, gr.y)));
        float y = 0.5 + 0.38 * wave(b.x);
        float slope = abs(wave(b.x + 0.004) - wave(b.x - 0.004)) * 0.38 / 0.008;
        lum += 1.3 * exp(-abs(b.y - y) / (0.02 * (1.0 + slope * 0.3)));
    }
    vec2 meter = vec2(0.5, -0.22);
    if (p.y > meter.y && p.y < meter.y + 0.06 && p.x > meter.x && p.x < box1.x) {
        float f = (p.x - meter.x) / (box1.x - meter.x);
        lum += (step(f, uLock) * 0.9 + 0.1) * step(0.3, fract(f * 24.0));
    }
    // The frame of the screen.
    vec2 e = min(TexCoords, 1.0 - TexCoords) * iResolution.xy;
    lum += 0.5 * step(min(e.x, e.y), 3.0);

    lum *= 0.85 + 0.15 * sin(pixel.y * 3.14159);
    vec3 col = uInk * lum + uHigh * pow(max(lum - 0.6, 0.0), 2.0) * 0.8;
    FragColor = vec4(col * uFade, 1.0);
}
