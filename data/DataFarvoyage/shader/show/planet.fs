SHADER_HEADER
// A planet with a lit limb, clouds and a glowing atmosphere. Its size, spin and glow are driven
// from the timeline; its continents (the seeded map in texture slot 0), colours, sea level and
// cloud cover come from the seeds, so every seed shows another planet. The eye rotation variable
// turns the view about the planet (its first value spins, its second tilts; both 0 by default).
in vec2 TexCoords;
out vec4 FragColor;
uniform float uFade;       // FADE
uniform float uTime;       // TIME
uniform float uSpin;       // ATTR=Planet/Spin,MIN=0,MAX=4,0.4
uniform float uRadius;     // ATTR=Planet/Radius,MIN=0.05,MAX=1,0.35
uniform vec3 uAtmosphere;  // COLOR,ATTR=Planet/Atmosphere,0.3,0.6,1.0
uniform vec2 uSun;         // ATTR=Planet/SunDirection,MIN=-1,MAX=1,0.7,0.4
uniform float uPulse;      // ATTR=Planet/Pulse,MIN=0,MAX=1,0
uniform sampler2D uMap;    // TEXTURE0
uniform vec3 uWater;       // SEED=Planet_Color[0]
uniform vec3 uLand;        // SEED=Planet_Color[6]
uniform vec3 uMountain;    // SEED=Planet_Color[12]
uniform vec3 uCloud;       // SEED=Planet_Color[18]
uniform vec3 uSunLight;    // SEED=Space_Color[0]
uniform float uSeaLevel;   // SEED=Planet_Shape.ratio_water
uniform float uCloudCover; // SEED=Planet_Shape.ratio_cloud
uniform float uFadeIn;     // VAR=Var_Fadein
uniform vec2 uEyeRot;      // VAR=Var_EyeRot

float hash(vec3 p) { return fract(sin(dot(p, vec3(17.1, 113.3, 71.7))) * 43758.5453); }
float noise(vec3 p)
{
    vec3 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    float r = length(uv);
    float R = uRadius;
    vec3 col = vec3(0.0);
    vec3 sun = normalize(vec3(uSun, 0.6));
    if (r < R) {
        vec3 n = vec3(uv / R, sqrt(max(1.0 - dot(uv / R, uv / R), 0.0)));
        float a = uTime * uSpin * 0.2 + uEyeRot.x;
        float tilt = uEyeRot.y;
        vec3 m = vec3(n.x, n.y * cos(tilt) - n.z * sin(tilt), n.y * sin(tilt) + n.z * cos(tilt));
        vec3 p = vec3(m.x * cos(a) - m.z * sin(a), m.y, m.x * sin(a) + m.z * cos(a));
        vec2 mapUv = vec2(atan(p.z, p.x) / 6.2831853 + 0.5, asin(clamp(p.y, -1.0, 1.0)) / 3.14159265 + 0.5);
        vec3 map = texture(uMap, mapUv).rgb;
        // The six noises (the height's detail, then the clouds' five octaves) run as a loop that
        // the compiler cannot unroll: software GL leaves a loop after one pass when no pixel of a
        // block is on the disc, while it runs both sides of every branch. Off the disc a block
        // pays one noise instead of six.
        int last = 5 + int(min(abs(uTime), 0.0));
        float detail = 0.0, v = 0.0, amp = 0.5;
        vec3 q = p * 5.0 + vec3(uTime * 0.05, 0.0, 0.0);
        for (int i = 0; ; i++) {
            float nv = noise(i == 0 ? p * 24.0 : q);
            if (i == 0) {
                detail = nv;
            } else {
                v += amp * nv;
                q *= 2.03;
                amp *= 0.5;
            }
            if (i >= last)
                break;
        }
        float height = map.r + (detail - 0.5) * 0.08;
        float sea = mix(0.3, 0.6, uSeaLevel);
        float cover = mix(0.75, 0.45, uCloudCover);
        float clouds = smoothstep(cover, cover + 0.25, v);
        vec3 ground = mix(uLand * 0.45, uLand, map.b);
        ground = mix(ground, uMountain, smoothstep(0.55, 0.9, map.g) * smoothstep(sea, sea + 0.2, height));
        vec3 water = uWater * mix(0.25, 0.6, smoothstep(sea - 0.25, sea, height));
        ground = mix(water, ground, smoothstep(sea - 0.01, sea + 0.01, height));
        float light = max(dot(n, sun), 0.0);
        col = mix(ground, mix(vec3(1.0), uCloud, 0.25), clouds * 0.8) * (0.05 + light * mix(vec3(1.0), uSunLight, 0.4));
        col += uAtmosphere * pow(1.0 - n.z, 3.0) * (0.3 + light);
    }
    float halo = exp(-max(r - R, 0.0) * 18.0) * smoothstep(R * 0.9, R, r);
    col += uAtmosphere * halo * (0.6 + 0.6 * uPulse);
    FragColor = vec4(col * uFade * uFadeIn, 1.0);
}
