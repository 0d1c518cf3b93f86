// The land passes' shared heights: the four height functions of the ground, written operation for
// operation as the CPU sampler (src/production/LandscapeSampler.cpp) computes them, so that the
// camera and the machines stand on the ground drawn here. Change both together.
// Slot 0: the noise lattice (red, 256x256, repeating); slot 5: the ground patches (four corners per
// texel). Neither is filtered: the lattice's four corners around a point come in one gather (the
// texels the CPU sampler reads by index), the patches by texel index at their own size.
uniform sampler2D landNoise;        // TEXTURE0
uniform sampler2D landPatch;        // TEXTURE5
uniform float landSeed;             // SEED=Planet_Shape.seed
uniform float landRatioSize;        // SEED=Planet_Shape.ratio_size
uniform float landRatioMountain;    // SEED=Planet_Shape.ratio_mountain
uniform float landFloorHeight;      // SEED=Planet_Shape.floor_height
uniform float fLANDSCAPE_LAND_HMAX;     // ATTR=Land/HMax, 40
uniform float fLANDSCAPE_LAND_UVSCALE;  // ATTR=Land/UvScale, 1
uniform vec2 vLANDSCAPE_LAND_UVCENTER;  // ATTR=Land/UvCenter, 0, 0
uniform vec3 vVAR_UNIT_OFFSET;      // ATTR=Unit/Offset, 0, 0, 0
uniform vec3 vVAR_UNIT_SCALE;       // ATTR=Unit/Scale, 1, 1, 1
uniform vec3 vVAR_CITY_POS;         // ATTR=City/Pos, 0, 0, 0
uniform vec2 vVAR_HEIGHT_SCALE;     // ATTR=City/HeightScale, 1, 1
uniform float fVAR_ROAD_BORDER;     // ATTR=Road/Border, -1.297
uniform float fVAR_ROAD_HEIGHT;     // ATTR=Road/Height, 0.1
uniform float fVAR_CITY_MAXHEIGHT;  // ATTR=City/MaxHeight, 0.2
// The sun of the scene, its shadow box (centre, half size) and the shadow matrix that the sampler
// and the shadow effect write for the vector objects standing here.
uniform vec3 vVAR_SUN_DIR;          // ATTR=Sun/Dir, 0.5, 0.6, -0.6
uniform vec4 vVAR_SUN_SHADOWMAP;    // ATTR=Sun/ShadowBox, 0, 0, 0, 100
uniform mat4 MAT_SHADOWMAP;

float landClamp01(float x) { return min(max(x, 0.0), 1.0); }
float landS(float x)
{
	float c = landClamp01(x);
	return c * c * (3.0 - 2.0 * c);
}
float landFrac(float x) { return x - floor(x); }
int landTexelIndex(float coordinate, int size)
{
	float f = floor(landFrac(coordinate) * float(size));
	if (!(f >= 0.0)) return 0;
	return min(int(f), size - 1);
}
float landPowInt(float x, int e)
{
	float a = abs(x);
	float r = 1.0;
	for (int i = 0; i < e; i++) r *= a;
	return r;
}

// Value noise over the lattice: (value, d/dx, d/dy).
vec3 landNoiseWithDerivatives(float x, float y)
{
	float ix = floor(x), iy = floor(y);
	float fx = x - ix, fy = y - iy;
	float ux = fx * fx * (3.0 - 2.0 * fx), uy = fy * fy * (3.0 - 2.0 * fy);
	// Gathered at the corner shared by the lattice texels (ix, iy) and (ix + 1, iy + 1): w, z, x, y
	// are (ix, iy), (ix + 1, iy), (ix, iy + 1) and (ix + 1, iy + 1), wrapped as the sampler repeats.
	vec4 g = textureGather(landNoise, vec2(ix + 1.0, iy + 1.0) / 256.0, 0);
	float a = g.w, b = g.z, c = g.x, d = g.y;
	float k = a - b - c + d;
	float value = a + (b - a) * ux + (c - a) * uy + k * ux * uy;
	float dx = 6.0 * fx * (1.0 - fx) * ((b - a) + k * uy);
	float dy = 6.0 * fy * (1.0 - fy) * ((c - a) + k * ux);
	return vec3(value, dx, dy);
}

// Octaves of derivative-damped noise, summed before the final shaping; `octaves` fewer only for the
// far march's envelope.
float landTerrainSum(vec2 uv, int octaves)
{
	float px = uv.x + 1000.0 * landSeed, py = uv.y + 1000.0 * landSeed;
	float a = 1.0, k = -0.4;
	int e = 5;
	float Dx = 0.0, Dy = 0.0, sum = 0.0;
	for (int octave = 0; octave < octaves; octave++) {
		vec3 n = landNoiseWithDerivatives(px, py);
		Dx = Dx + landPowInt(n.y, e) - landS((n.y + 0.5) * 0.5);
		Dy = Dy + landPowInt(n.z, e) - landS((n.z + 0.5) * 0.5);
		sum = sum + a * n.x / (Dx * Dx + Dy * Dy + 0.85);
		a = a * k;
		k = k * 0.8;
		e = e - 1;
		float nx = 0.8 * px - 0.6 * py, ny = 0.6 * px + 0.8 * py;
		px = 2.95 * nx;
		py = 2.95 * ny;
	}
	return sum;
}
// The final shaping of the sum; it rises with the sum everywhere.
float landTerrainShape(float sum) { return sum / (landS((sum - 1.5) * -0.5) + 0.75); }
float landTerrainNoiseOctaves(vec2 uv, int octaves) { return landTerrainShape(landTerrainSum(uv, octaves)); }
float landTerrainNoise(vec2 uv) { return landTerrainNoiseOctaves(uv, 5); }

// Mode 1, planet land: world y of the ground under p (x, z used).
vec2 landPlanetUv(vec3 p)
{
	float k = fLANDSCAPE_LAND_UVSCALE * 0.003 / 0.75;
	return vec2((p.x - vLANDSCAPE_LAND_UVCENTER.x) * k + vLANDSCAPE_LAND_UVCENTER.x,
	            (p.z - vLANDSCAPE_LAND_UVCENTER.y) * k + vLANDSCAPE_LAND_UVCENTER.y);
}
float landPlanetScale() { return (landRatioMountain * 3.0 + 0.5) * fLANDSCAPE_LAND_HMAX; }
float landPlanetHeightOctaves(vec3 p, int octaves)
{
	return landTerrainNoiseOctaves(landPlanetUv(p), octaves) * (landRatioMountain * 3.0 + 0.5) * fLANDSCAPE_LAND_HMAX;
}
float landPlanetHeight(vec3 p) { return landPlanetHeightOctaves(p, 5); }

// The far land's march along the ray ro + t rd up to tMax: false when the ray meets no ground
// (the sky), else t is where it meets the ground, inside the bracket [a, b] (a above the ground, b
// below). Octaves three to five add at most (0.128 + 0.0067) / 0.85 to the sum and the shaping
// rises with the sum, so the two-octave sum raised by that much bounds the ground from above: steps
// outside that envelope take two octaves, and from the first step inside it every step (that one
// again too) takes all five, so the step before a crossing is always above the real ground. The
// bisection ends in a secant between the heights above ground at the bracket's ends. `zero` is 0
// from a uniform: software GL leaves a loop once no pixel of a block runs it, and a bound the
// compiler cannot see keeps it from unrolling the bisection for blocks of sky.
const int kLandFarSteps = 40;
const int kLandFarBisections = 3;
const float kLandFarRest = 0.16;
bool landFarMarch(vec3 ro, vec3 rd, float tMax, int zero, out float a, out float b, out float t)
{
	a = 0.0;
	b = 0.0;
	t = 0.0;
	float scale = landPlanetScale();
	// Below 2 after the shaping: nothing above 2 * scale.
	float top = 2.0 * scale + 0.01;
	float t0 = 0.0;
	if (ro.y > top) {
		if (rd.y >= 0.0) return false;
		t0 = (ro.y - top) / -rd.y;
	}
	float t1 = tMax;
	if (rd.y > 0.0) t1 = min(t1, (top - ro.y) / rd.y);
	if (t0 >= t1) return false;

	// Steps grow with distance. Above: how far the last step was above the ground (or, before the
	// envelope was entered, above the envelope, which is less).
	float tPrev = t0, above = 0.0, below = 0.0;
	bool near = false, hit = false;
	int i = 1;
	for (int n = zero; n <= kLandFarSteps; n++) {
		float f = float(i) / float(kLandFarSteps);
		t = mix(t0, t1, f * f * 0.7 + f * 0.3);
		vec3 p = ro + rd * t;
		float sum = landTerrainSum(landPlanetUv(p), near ? 5 : 2);
		float over = p.y - landTerrainShape(near ? sum : sum + kLandFarRest) * scale;
		if (near && over < 0.0) { below = over; hit = true; break; }
		if (!near && over < 0.0) { near = true; continue; }
		tPrev = t;
		above = over;
		if (++i > kLandFarSteps) break;
	}
	if (!hit) return false;
	a = tPrev;
	b = t;
	for (int n = zero; ; n++) {
		float m = 0.5 * (a + b);
		vec3 p = ro + rd * m;
		float over = p.y - landPlanetHeight(p);
		if (over < 0.0) { b = m; below = over; } else { a = m; above = over; }
		if (n >= kLandFarBisections - 1)
			break;
	}
	t = a + (b - a) * clamp(above / max(above - below, 1e-6), 0.0, 1.0);
	return true;
}

// A bilinear patch of slot 5 under the unit-space point q.
float landSamplePatch(vec3 q)
{
	float s = (q.x + 16.0 * landSeed) * 0.125;
	float t = (q.z + 16.0 * landRatioSize) * 0.125;
	ivec2 size = textureSize(landPatch, 0);
	if (size.x <= 0 || size.y <= 0) return 0.0;
	float W = float(size.x), H = float(size.y);
	vec4 texel = texelFetch(landPatch, ivec2(landTexelIndex(s, size.x), landTexelIndex(t, size.y)), 0);
	float fx = landFrac(W * s), fy = landFrac(H * t);
	float bottom = texel.r + (texel.g - texel.r) * fx;
	float top = texel.b + (texel.a - texel.b) * fx;
	return bottom + (top - bottom) * fy;
}

// The ground before the detail and the city: unit-space q, patch height and the squared
// height-scaled radius.
float landBaseGround(vec3 p, out vec3 q, out float r2)
{
	q = p / vVAR_UNIT_SCALE + vVAR_UNIT_OFFSET;
	float m = landRatioMountain;
	float t = 0.9 * m * m + 0.1;
	float h = landSamplePatch(0.5 * t * q) + 5.0 * landSamplePatch(0.1 * t * q);
	float hx = vVAR_HEIGHT_SCALE.x * q.x, hz = vVAR_HEIGHT_SCALE.y * q.z;
	r2 = hx * hx + hz * hz;
	float g = landS((r2 - 20.0) / (2000.0 - 1600.0 * sqrt(m) - 20.0));
	h = h * (g * (3.0 * m + 1.0) + 0.2);
	return h;
}

// Modes 2 (detail on) and 3: the near ground.
float landGroundHeight(vec3 p, bool detail)
{
	vec3 q;
	float r2;
	float h = landBaseGround(p, q, r2);
	float centre = landS((q.x * q.x + q.z * q.z - 300.0) / -300.0);
	if (detail && centre > 0.0) {
		float fh = landFloorHeight;
		float w = 5.0 - 4.0 * fh;
		h = h + landSamplePatch(0.5 * w * q) * centre * fh / w;
	}
	return (h - vVAR_UNIT_OFFSET.y) * vVAR_UNIT_SCALE.y;
}

// Mode 4: the ground levelled around the city, with the road. `road` receives the road blend
// (0 on the road and in the city, 1 in the open).
float landCityHeight(vec3 p, out float road)
{
	vec3 q;
	float r2;
	float h = landBaseGround(p, q, r2);
	h = min(fVAR_CITY_MAXHEIGHT, h);
	float O = vVAR_CITY_POS.y + (h - vVAR_CITY_POS.y) * landS((sqrt(r2) + fVAR_ROAD_BORDER) / 5.0);
	float dx = q.x - vVAR_CITY_POS.x, dz = q.z - vVAR_CITY_POS.z;
	float P = sqrt(dx * dx + dz * dz);
	float R = landS((P + fVAR_ROAD_BORDER) / 10.0);
	float Q = landClamp01((q.z - 100.0) * 0.1);
	float nearLevel = O + 0.49;
	float farLevel = Q * O + fVAR_ROAD_HEIGHT;
	road = R;
	return (nearLevel + (farLevel - nearLevel) * R - vVAR_UNIT_OFFSET.y) * vVAR_UNIT_SCALE.y;
}

// The height of a mode (1 to 4) at p; other modes give p.y, as an unbound sampler does.
float landHeight(vec3 p, int mode)
{
	float road;
	if (mode == 1) return landPlanetHeight(p);
	if (mode == 2) return landGroundHeight(p, true);
	if (mode == 3) return landGroundHeight(p, false);
	if (mode == 4) return landCityHeight(p, road);
	return p.y;
}

// The ray of this fragment from the camera's inverse view-projection: origin on the near plane.
void landCameraRay(mat4 inverseViewProjection, vec2 texCoords, out vec3 origin, out vec3 direction)
{
	vec2 ndc = texCoords * 2.0 - 1.0;
	vec4 nearPoint = inverseViewProjection * vec4(ndc, -1.0, 1.0);
	vec4 farPoint = inverseViewProjection * vec4(ndc, 1.0, 1.0);
	origin = nearPoint.xyz / nearPoint.w;
	direction = normalize(farPoint.xyz / farPoint.w - origin);
}
