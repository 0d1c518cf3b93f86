SHADER_HEADER
// The far land (height mode 1): the planet's ground seen from the journey camera, raymarched
// through the shared heights (the include's march: forty steps and a few bisections), lit by the
// scene's sun and sunk into haze. Its colours come from the planet's seeded palette, its shape from Planet_Shape.
#include "shader/land/LandHeight.glsl"
in vec2 TexCoords;
out vec4 FragColor;
uniform mat4 uInvViewProj;       // CAMMVPINV
uniform float uFade;             // FADE
uniform float fVAR_ELEVATION;    // ATTR=Land/Elevation, 0
uniform vec3 uHaze;              // COLOR,ATTR=Land/Haze,0.55,0.62,0.72
uniform float uHazeDistance;     // ATTR=Land/HazeDistance,MIN=50,MAX=2000,700
uniform float uMarchDistance;    // ATTR=Land/MarchDistance,MIN=50,MAX=2000,900
uniform vec3 uLow;               // SEED=Planet_Color[6]
uniform vec3 uHigh;              // SEED=Planet_Color[12]
uniform vec3 uSky;               // SEED=Planet_Color[24]

void main()
{
	// One pixel's step in the picture, taken before any pixel leaves (derivatives need them all).
	vec2 pixel = vec2(dFdx(TexCoords.x), dFdy(TexCoords.y));
	vec3 ro, rd;
	landCameraRay(uInvViewProj, TexCoords, ro, rd);
	vec3 sun = normalize(vVAR_SUN_DIR);
	float scale = landPlanetScale();

	vec3 sky = mix(uHaze, uSky * 0.6 + vec3(0.05, 0.08, 0.15), clamp(rd.y * 2.5, 0.0, 1.0));
	sky += vec3(1.0, 0.85, 0.6) * pow(max(dot(rd, sun), 0.0), 24.0) * 0.6;

	int zero = int(min(abs(fVAR_ELEVATION), 0.0));
	float a, b, t;
	if (!landFarMarch(ro, rd, uMarchDistance, zero, a, b, t)) { FragColor = vec4(sky * uFade, 1.0); return; }
	vec3 p = ro + rd * t;

	// Shading: the slope from two neighbours, the palette by height and slope.
	float e = max(0.6, t * 0.004);
	float h = 0.0, hx = 0.0, hz = 0.0;
	for (int i = zero; ; i++) {
		float v = landPlanetHeight(p + vec3(i == 1 ? e : 0.0, 0.0, i == 2 ? e : 0.0));
		if (i == 0) h = v;
		else if (i == 1) hx = v;
		else hz = v;
		if (i >= 2)
			break;
	}
	vec3 n = normalize(vec3(h - hx, e, h - hz));
	float relative = clamp(h / max(scale * 1.4, 0.001), 0.0, 1.0);
	vec3 ground = mix(uLow * 0.55, uHigh, smoothstep(0.25, 0.85, relative));
	ground = mix(ground, vec3(0.32, 0.3, 0.28), smoothstep(0.55, 0.85, 1.0 - n.y) * 0.7);
	ground = mix(ground, vec3(0.92, 0.94, 1.0), smoothstep(0.8, 0.95, relative) * smoothstep(0.3, 0.8, n.y));
	// Slopes turned from the sun keep a sky light of their own: no hillside goes black.
	float light = max(dot(n, sun), 0.0);
	vec3 col = ground * (0.3 + 0.1 * n.y + 0.8 * light);
	// Contour lines every tenth of the height scale, a faint survey grid over the ground, lifted
	// where the ground stands above the start of the path. A line is 0.03 of the spacing wide; on a
	// steep slope a pixel spans more than that, and a line sampled that thin breaks into bright dots:
	// there it is drawn a pixel wide with the light it would cover, and fades where lines crowd.
	float spacing = max(scale * 0.1, 0.001);
	float contour = abs(landFrac(h / spacing) - 0.5);
	vec3 from, rdx, rdy;
	landCameraRay(uInvViewProj, TexCoords + vec2(pixel.x, 0.0), from, rdx);
	landCameraRay(uInvViewProj, TexCoords + vec2(0.0, pixel.y), from, rdy);
	float footprint = t * max(length(rdx - rd), length(rdy - rd)) / max(abs(dot(rd, n)), 0.1);
	float perPixel = footprint * length(vec2(hx - h, hz - h)) / e / spacing;
	float width = max(0.03, perPixel);
	float line = (1.0 - smoothstep(0.0, width, 0.5 - contour)) * (0.03 / width) * (1.0 - smoothstep(0.25, 0.5, perPixel));
	float lift = step(fVAR_ELEVATION, h);
	col += vec3(0.25, 0.6, 0.45) * line * (0.25 + 0.25 * lift) * exp(-t * 0.003);
	float haze = 1.0 - exp(-t / max(uHazeDistance, 1.0));
	col = mix(col, sky, haze * haze);
	FragColor = vec4(col * uFade, 1.0);
}
