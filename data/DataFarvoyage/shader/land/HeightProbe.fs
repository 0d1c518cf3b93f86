SHADER_HEADER
// A check of the shared heights: each fragment writes the height of one mode (1 to 4) at the world
// point (x, z) spread over the probe rectangle, in red, with the point's x and z in green and blue;
// mode 5 writes the shadow matrix, column by column along x; mode 6 marches the far land from the
// eye uProbeEye along directions of yaw (x) and pitch (y, radians) spread over the rectangle and
// writes the bracket of the crossing (a, b; a is -1 for a ray that meets no ground), the yaw and
// the pitch. Drawn into a float target by the tests that compare it with the CPU sampler at the
// same points.
#include "shader/land/LandHeight.glsl"
in vec2 TexCoords;
out vec4 FragColor;
uniform int uProbeMode;          // ATTR=Probe/Mode, 1
uniform vec4 uProbeRect;         // ATTR=Probe/Rect, -400, -400, 400, 400
uniform vec3 uProbeEye;          // ATTR=Probe/Eye, 0, 0, 0
uniform float uProbeDistance;    // ATTR=Probe/Distance, 950
void main()
{
	if (uProbeMode == 6) {
		float yaw = mix(uProbeRect.x, uProbeRect.z, TexCoords.x), pitch = mix(uProbeRect.y, uProbeRect.w, TexCoords.y);
		vec3 rd = vec3(-sin(yaw) * cos(pitch), sin(pitch), -cos(yaw) * cos(pitch));
		float a, b, t;
		bool hit = landFarMarch(uProbeEye, rd, uProbeDistance, 0, a, b, t);
		FragColor = vec4(hit ? a : -1.0, b, yaw, pitch);
		return;
	}
	if (uProbeMode == 5) {
		FragColor = MAT_SHADOWMAP[min(int(TexCoords.x * 4.0), 3)];
		return;
	}
	vec3 p = vec3(mix(uProbeRect.x, uProbeRect.z, TexCoords.x), 0.0, mix(uProbeRect.y, uProbeRect.w, TexCoords.y));
	FragColor = vec4(landHeight(p, uProbeMode), p.x, p.z, 1.0);
}
