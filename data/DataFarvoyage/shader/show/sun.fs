SHADER_HEADER
// The seeded star of the system ahead: a hot disc with a churning surface, a corona of slow rays
// and a wide glow, coloured by the space seed; drawn added over the sky.
in vec2 TexCoords;
out vec4 FragColor;
uniform float uFade;     // FADE
uniform float uTime;     // TIME
uniform vec2 uCentre;    // ATTR=Sun/Centre,MIN=-1,MAX=1,-0.35,0.15
uniform float uRadius;   // ATTR=Sun/Radius,MIN=0.01,MAX=1,0.12
uniform vec3 uCore;      // SEED=Space_Color[0]
uniform vec3 uRim;       // SEED=Space_Color[3]

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    vec2 d = uv - uCentre;
    float r = length(d) / uRadius;
    float a = atan(d.y, d.x);
    vec3 core = mix(vec3(1.0, 0.9, 0.7), uCore, 0.35);
    vec3 col = vec3(0.0);
    if (r < 1.0) {
        float churn = noise(d / uRadius * 6.0 + vec2(uTime * 0.3, -uTime * 0.2)) * 0.5 + noise(d / uRadius * 13.0 - uTime * 0.4) * 0.25;
        col = core * (1.1 - 0.35 * r * r + 0.3 * churn);
    } else {
        float rays = 0.6 + 0.4 * noise(vec2(a * 6.0, uTime * 0.25)) ;
        col = mix(core, uRim + 0.3, 0.5) * exp(-(r - 1.0) * 3.5) * rays;
        col += uRim * 0.25 * exp(-(r - 1.0) * 0.6);
    }
    FragColor = vec4(col * uFade, 1.0);
}
