SHADER_HEADER
// The city plateau and its road (height mode 4): the ground levelled around the city position and
// raised along the road, raymarched from the camera, the road and the plateau drawn as lit lanes.
#include "shader/land/LandHeight.glsl"
in vec2 TexCoords;
out vec4 FragColor;
uniform mat4 uInvViewProj;       // CAMMVPINV
uniform float uFade;             // FADE
uniform vec3 uHaze;              // COLOR,ATTR=Land/Haze,0.62,0.42,0.4
uniform vec3 uZenith;            // COLOR,ATTR=Land/Zenith,0.05,0.06,0.17
uniform float uHazeDistance;     // ATTR=Land/HazeDistance,MIN=10,MAX=2000,300
uniform float uMarchDistance;    // ATTR=Land/MarchDistance,MIN=10,MAX=2000,400
uniform vec3 uLow;               // SEED=Planet_Color[6]
uniform vec3 uHigh;              // SEED=Planet_Color[12]
uniform vec3 uLights;            // COLOR,ATTR=City/Lights,1.0,0.75,0.35

const int kSteps = 38;
const int kBisections = 5;

// A dusk sky: the warm haze on the horizon, brightest toward the low sun, deepening to a blue
// zenith where the first stars show.
vec3 duskSky(vec3 rd, vec3 sun)
{
	float up = clamp(rd.y, 0.0, 1.0);
	vec3 col = mix(uHaze, uZenith, sqrt(clamp(up * 2.5, 0.0, 1.0)));
	vec3 toward = normalize(vec3(sun.x, 0.0, sun.z));
	float glow = max(dot(normalize(vec3(rd.x, 0.0, rd.z)), toward), 0.0);
	col += vec3(0.9, 0.45, 0.18) * 0.45 * pow(glow, 6.0) * exp(-up * 6.0);
	vec2 cell = floor(rd.xz / max(rd.y, 0.05) * 90.0);
	float star = step(0.996, fract(sin(dot(cell, vec2(127.1, 311.7))) * 43758.5453));
	return col + star * smoothstep(0.15, 0.5, up) * vec3(0.8, 0.85, 1.0);
}

float cityHeight(vec3 p)
{
	float road;
	return landCityHeight(p, road);
}

void main()
{
	vec3 ro, rd;
	landCameraRay(uInvViewProj, TexCoords, ro, rd);
	vec3 sun = normalize(vVAR_SUN_DIR);
	vec3 sky = duskSky(rd, sun);
	float top = (max(fVAR_CITY_MAXHEIGHT, vVAR_CITY_POS.y) + 0.5 + abs(fVAR_ROAD_HEIGHT) - vVAR_UNIT_OFFSET.y) * vVAR_UNIT_SCALE.y;
	float t0 = 0.0;
	if (ro.y > top) {
		if (rd.y >= 0.0) { FragColor = vec4(sky * uFade, 1.0); return; }
		t0 = (ro.y - top) / -rd.y;
	}
	float t1 = uMarchDistance;
	if (t0 >= t1) { FragColor = vec4(sky * uFade, 1.0); return; }
	float tPrev = t0, t = t0;
	bool hit = false;
	for (int i = 1; i <= kSteps; i++) {
		float f = float(i) / float(kSteps);
		t = mix(t0, t1, f * f * 0.8 + f * 0.2);
		vec3 p = ro + rd * t;
		if (p.y < cityHeight(p)) { hit = true; break; }
		tPrev = t;
	}
	if (!hit) { FragColor = vec4(sky * uFade, 1.0); return; }
	float a = tPrev, b = t;
	for (int i = 0; i < kBisections; i++) {
		float m = 0.5 * (a + b);
		vec3 p = ro + rd * m;
		if (p.y < cityHeight(p)) b = m; else a = m;
	}
	t = 0.5 * (a + b);
	vec3 p = ro + rd * t;
	float road;
	float h = landCityHeight(p, road);
	float e = max(0.05, t * 0.003);
	vec3 n = normalize(vec3(h - cityHeight(p + vec3(e, 0.0, 0.0)), e, h - cityHeight(p + vec3(0.0, 0.0, e))));
	vec3 q = p / vVAR_UNIT_SCALE + vVAR_UNIT_OFFSET;
	// The open ground: the planet's land colours in broad patches (the noise lattice, two scales)
	// crossed by the faint lines of survey plots, so the plain beside the road is not flat colour.
	float patches = texture(landNoise, q.xz * 0.003).r * 0.7 + texture(landNoise, q.xz * 0.013).r * 0.3;
	vec3 ground = mix(uLow * 0.3, uHigh * 0.45, smoothstep(0.25, 0.75, patches));
	ground *= 0.8 + 0.3 * smoothstep(0.0, 0.6, n.y) * patches;
	// Near the camera the broad patches alone are a blur: soil grain at two finer scales, fading
	// out with distance before it would shimmer.
	float grain = texture(landNoise, q.xz * 0.11).r * 0.6 + texture(landNoise, q.xz * 0.43).r * 0.4;
	ground *= mix(1.0, 0.6 + 0.8 * grain, exp(-t * 0.025));
	vec2 plot = abs(fract(q.xz * 0.125) - 0.5);
	ground += uLights * 0.14 * smoothstep(0.47, 0.49, max(plot.x, plot.y)) * exp(-t * 0.02);
	// The road and the plateau: lanes of lights across the levelled ground, and between them
	// blocks whose windows are lit at random, so the plateau reads as a city at dusk.
	float paved = 1.0 - road;
	float lanes = smoothstep(0.42, 0.5, abs(fract(q.x * 0.25) - 0.5)) + smoothstep(0.45, 0.5, abs(fract(q.z * 0.5) - 0.5));
	vec2 cell = floor(q.xz * vec2(2.0, 4.0));
	float lit = step(0.62, fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453));
	vec2 inCell = abs(fract(q.xz * vec2(2.0, 4.0)) - 0.5);
	float window = lit * step(max(inCell.x, inCell.y), 0.3) * (1.0 - lanes);
	ground = mix(ground, vec3(0.05, 0.05, 0.08), paved);
	float light = max(dot(n, sun), 0.0);
	vec3 col = ground * (0.2 + 0.9 * light) + uLights * (lanes * 0.7 + window * vec3(0.35, 0.55, 0.9)) * paved;
	float haze = 1.0 - exp(-t / max(uHazeDistance, 1.0));
	col = mix(col, sky, haze * haze);
	FragColor = vec4(col * uFade, 1.0);
}
