SHADER_HEADER
// The near ground (height mode 2, with the detail around the landing site): bilinear patches of
// the ground texture, raymarched from the camera, lit by the scene's sun, with a faint survey grid
// in unit space so that the scale of the site reads, and the rovers' wheel tracks pressed into the
// soil. Cheap: three patch samples per step.
#include "shader/land/LandHeight.glsl"
in vec2 TexCoords;
out vec4 FragColor;
uniform mat4 uInvViewProj;       // CAMMVPINV
uniform float uFade;             // FADE
uniform vec3 uHaze;              // COLOR,ATTR=Land/Haze,0.5,0.55,0.62
uniform float uHazeDistance;     // ATTR=Land/HazeDistance,MIN=10,MAX=2000,500
uniform float uMarchDistance;    // ATTR=Land/MarchDistance,MIN=10,MAX=2000,400
uniform vec3 uLow;               // SEED=Planet_Color[6]
uniform vec3 uHigh;              // SEED=Planet_Color[12]
// Two rover traces of eight floats, as the rovers write them: origin (x, z), unit heading (x, z),
// extent along the heading from the origin (from, to), lateral middle and half-width of the right
// wheels' track. An unwritten trace is all zeros.
uniform float uTraces[16];       // VAR=Var_ExplorerTraces
uniform float uTrackDepth;       // ATTR=Land/TrackDepth,MIN=0,MAX=1,0.55

const int kSteps = 64;
const int kBisections = 6;

// How much of the rovers' tracks covers the ground at xz, blurred over w (a pixel's ground
// footprint). The left wheels mirror the right ones about the heading: both tracks are drawn. The
// tread's ridges fade out where a pixel would no longer resolve them.
float landTrack(vec2 xz, float w)
{
	float cover = 0.0;
	for (int i = 0; i < 2; i++) {
		int k = i * 8;
		vec2 dir = vec2(uTraces[k + 2], uTraces[k + 3]);
		float from = uTraces[k + 4], to = uTraces[k + 5];
		float middle = abs(uTraces[k + 6]), halfWidth = uTraces[k + 7];
		if (!(dot(dir, dir) > 0.25) || !(halfWidth > 0.0) || !(to > from)) continue;
		dir = normalize(dir);
		vec2 d = xz - vec2(uTraces[k], uTraces[k + 1]);
		float along = dot(d, dir);
		float across = abs(abs(dot(d, vec2(-dir.y, dir.x))) - middle);
		float inside = 1.0 - smoothstep(halfWidth - w, halfWidth + w, across);
		inside *= smoothstep(from - w, from + w, along) * (1.0 - smoothstep(to - w, to + w, along));
		float period = 1.2 * halfWidth;
		float tread = 0.8 + 0.2 * smoothstep(0.25, 0.75, abs(fract(along / period) * 2.0 - 1.0));
		tread = mix(tread, 0.9, smoothstep(0.15 * period, 0.4 * period, w));
		cover = max(cover, inside * tread);
	}
	return cover;
}

void main()
{
	// One pixel's step in the picture, taken while every fragment still runs.
	vec2 pixel = abs(dFdx(TexCoords)) + abs(dFdy(TexCoords));
	vec3 ro, rd;
	landCameraRay(uInvViewProj, TexCoords, ro, rd);
	vec3 sun = normalize(vVAR_SUN_DIR);
	vec3 sky = mix(uHaze, uHaze * 0.35, clamp(rd.y * 2.0, 0.0, 1.0));
	// The patches stay below 6 and the mountain factor below 4.2, the detail below 1, in unit space.
	float top = (27.0 - vVAR_UNIT_OFFSET.y) * vVAR_UNIT_SCALE.y;
	float t0 = 0.0;
	if (ro.y > top) {
		if (rd.y >= 0.0) { FragColor = vec4(sky * uFade, 1.0); return; }
		t0 = (ro.y - top) / -rd.y;
	}
	float t1 = uMarchDistance;
	if (t0 >= t1) { FragColor = vec4(sky * uFade, 1.0); return; }
	// A ray climbing out of the slab under the top meets nothing more: its march ends there.
	float tOut = rd.y > 0.0 ? (top - ro.y) / rd.y : t1;
	float tPrev = t0, t = t0;
	bool hit = false;
	for (int i = 1; i <= kSteps; i++) {
		float f = float(i) / float(kSteps);
		t = mix(t0, t1, f * f * 0.8 + f * 0.2);
		if (t > tOut) break;
		vec3 p = ro + rd * t;
		if (p.y < landGroundHeight(p, true)) { hit = true; break; }
		tPrev = t;
	}
	if (!hit) { FragColor = vec4(sky * uFade, 1.0); return; }
	float a = tPrev, b = t;
	for (int i = 0; i < kBisections; i++) {
		float m = 0.5 * (a + b);
		vec3 p = ro + rd * m;
		if (p.y < landGroundHeight(p, true)) b = m; else a = m;
	}
	t = 0.5 * (a + b);
	vec3 p = ro + rd * t;
	float h = landGroundHeight(p, true);
	float e = max(0.05, t * 0.003);
	vec3 n = normalize(vec3(h - landGroundHeight(p + vec3(e, 0.0, 0.0), true), e,
	                        h - landGroundHeight(p + vec3(0.0, 0.0, e), true)));
	vec3 q = p / vVAR_UNIT_SCALE + vVAR_UNIT_OFFSET;
	// Soil and rock: the palette by height, rock on the slopes.
	float unitHeight = h / vVAR_UNIT_SCALE.y + vVAR_UNIT_OFFSET.y;
	// Mottled by the noise lattice, filtered, at two scales: it repeats only every few hundred units.
	float mottle = texture(landNoise, q.xz * 0.13).r * 0.6 + texture(landNoise, q.xz * 0.41).r * 0.4;
	vec3 ground = mix(uLow * 0.45, uHigh * 0.85, smoothstep(0.3, 5.0, unitHeight));
	ground *= 0.7 + 0.6 * mottle;
	ground = mix(ground, vec3(0.3, 0.29, 0.28), smoothstep(0.25, 0.6, 1.0 - n.y));
	// Wheel tracks: the pressed soil darker, its footprint the ray's neighbour one pixel over.
	vec3 ro2, rd2;
	landCameraRay(uInvViewProj, TexCoords + vec2(max(pixel.x, pixel.y), 0.0), ro2, rd2);
	float footprint = length(ro2 + rd2 * t - p) / max(abs(rd.y), 0.2);
	ground *= 1.0 - clamp(uTrackDepth, 0.0, 1.0) * landTrack(p.xz, max(footprint, 1e-4));
	float light = max(dot(n, sun), 0.0);
	vec3 col = ground * (0.2 + 0.9 * light);
	// A faint survey grid every four units, fading with distance.
	vec2 cell = abs(fract(q.xz * 0.25) - 0.5);
	float grid = smoothstep(0.485, 0.5, max(cell.x, cell.y));
	col += vec3(0.2, 0.55, 0.4) * grid * 0.12 * exp(-t * 0.02);
	// The march's far steps are long enough to clip ridges: the last part of its range fades into the sky.
	float haze = max(1.0 - exp(-t / max(uHazeDistance, 1.0)), smoothstep(0.55 * t1, t1, t));
	col = mix(col, sky, haze);
	FragColor = vec4(col * uFade, 1.0);
}
