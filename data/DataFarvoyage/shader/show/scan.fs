SHADER_HEADER
// A survey grid that sweeps over whatever the stencil lets through (the planet's disc): latitude
// lines, a moving scan band and a pulse on the beat.
in vec2 TexCoords;
out vec4 FragColor;
uniform float uFade;     // FADE
uniform float uTime;     // TIME
uniform float uBeat;     // ATTR=Scan/Beat,MIN=0,MAX=1,0
uniform vec3 uColor;     // COLOR,ATTR=Scan/Color,0.3,1.0,0.8
uniform float uDensity;  // ATTR=Scan/Density,MIN=4,MAX=80,24
uniform vec3 uSweep;     // SEED=Space_Color[3]

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    vec2 g = abs(fract(uv * uDensity * 0.5) - 0.5) / fwidth(uv * uDensity * 0.5);
    float grid = 1.0 - min(min(g.x, g.y), 1.0);
    float band = exp(-pow((uv.y - sin(uTime * 0.7) * 0.8) * 12.0, 2.0));
    // The band takes the light of the seed's second sun.
    vec3 col = uColor * grid * (0.25 + 0.5 * uBeat) + mix(uColor, uSweep, 0.6) * band * 0.6;
    FragColor = vec4(col * uFade, 1.0);
}
