SHADER_HEADER
// The station's bank of four curved monitors in a dark control room while the signal comes in:
// the radar and the turning wire cube (the two cells of the video atlas), the carrier on a scope
// locking on, and the picture being decoded (the left of the signal buffer). Scanlines, a soft
// glow, the desk mirroring them; the room darkens whatever was drawn before it.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uAtlas;   // TEXTURE0
uniform sampler2D uSignal;  // TEXTURE1
uniform float uFade;        // FADE
uniform float uTime;        // TIME
uniform float uTilt;        // ATTR=Wall/Tilt,MIN=-0.5,MAX=0.5,0
uniform float uLock;        // ATTR=Signal/Lock,MIN=0,MAX=1,0
uniform vec3 uTint;         // COLOR,ATTR=Wall/Tint,0.7,1.0,0.9
uniform vec3 uInk;          // SEED=Hud_Color[3]

const float kWidth = 0.84;   // one monitor's width, in half-heights of the picture
const float kHeight = 0.7;
const float kCentreY = 0.12;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

// The scope: a graticule and the carrier, drifting in noise until it locks.
vec3 scope(vec2 inner)
{
    vec2 b = inner * 0.5 + 0.5;
    vec2 g = abs(fract(b * vec2(6.0, 4.0)) - 0.5);
    float lum = 0.05 + 0.15 * (1.0 - smoothstep(0.0, 0.03, min(g.x, g.y)));
    float jitter = (1.0 - uLock) * (hash(vec2(floor(b.x * 50.0), floor(uTime * 20.0))) - 0.5) * 0.9;
    float y = 0.5 + 0.3 * (sin(b.x * 16.0 - uTime * 6.0 + (1.0 - uLock) * sin(uTime * 2.3) * 5.0) + jitter);
    lum += 1.4 * exp(-abs(b.y - y) * (30.0 + 40.0 * uLock));
    // The lock meter along the bottom.
    lum += step(b.y, 0.08) * step(0.04, b.y) * step(0.3, fract(b.x * 16.0)) * (0.15 + 0.85 * step(b.x, uLock));
    return uInk * lum;
}

// The colour of the monitor bank at p (x: monitors from -2 to 2; y: half-heights), and how much
// of it is lit (1 on a picture, a glow fading around it, 0 far away).
vec4 bank(vec2 p)
{
    float index = floor(p.x + 2.0);
    if (index < 0.0 || index > 3.0) return vec4(0.0);
    vec2 local = vec2(fract(p.x + 2.0), p.y);
    vec2 inner = (local - vec2(0.5, 0.0)) / vec2(0.9, kHeight / kWidth * 0.9) * 2.0;
    inner *= 1.0 + 0.06 * dot(inner, inner);
    vec2 outside = max(abs(inner) - 1.0, 0.0);
    float d = length(outside);
    if (d > 0.0) return vec4(uTint * 0.12 * exp(-d * 6.0), exp(-d * 6.0) * 0.5);
    vec3 picture;
    if (index < 2.0)
        picture = texture(uAtlas, vec2((index + inner.x * 0.5 + 0.5) / 2.0, 0.5 - inner.y * 0.5)).rgb;
    else if (index < 3.0)
        picture = scope(inner);
    else  // the planet's side of the signal buffer (its left three quarters)
        picture = texture(uSignal, vec2(0.33 + inner.x * 0.33, 0.5 + inner.y * 0.44)).rgb * 1.3;
    picture *= uTint;
    float scan = 0.75 + 0.25 * sin(inner.y * 180.0 + iTime * 8.0);
    float vignette = 1.0 - 0.35 * dot(inner * inner, inner * inner);
    float flicker = 0.92 + 0.08 * sin(iTime * 31.0 + index * 2.1);
    return vec4(picture * scan * vignette * flicker + uTint * 0.04, 1.0);
}

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    // A concave bank: monitors at the sides turn towards the viewer and look taller.
    float bend = 1.0 + 0.09 * uv.x * uv.x + uv.x * uTilt * 0.3;
    vec2 p = vec2(uv.x / kWidth, (uv.y - kCentreY) / bend / kWidth);
    vec4 lit = bank(p);
    vec3 room = mix(vec3(0.01, 0.015, 0.03), vec3(0.03, 0.05, 0.06), smoothstep(-1.0, 1.0, uv.y));
    vec3 col = mix(room, lit.rgb, lit.a) + (lit.a < 1.0 ? lit.rgb : vec3(0.0));
    // The desk below mirrors the monitors, dimmed and blurred by distance.
    float desk = -kHeight * 0.62;
    if (uv.y < desk) {
        vec2 m = vec2(p.x, (2.0 * desk - uv.y - kCentreY) / bend / kWidth);
        vec4 mirrored = bank(m);
        col += mirrored.rgb * mirrored.a * 0.18 * smoothstep(-1.0, desk, uv.y);
    }
    FragColor = vec4(col, 0.92) * uFade;
}
