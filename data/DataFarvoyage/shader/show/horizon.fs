SHADER_RAW
// Raw pass: a synthwave horizon grid under a banded sun; the header adds only version and defines.
in vec2 TexCoords;
out vec4 FragColor;
uniform vec2 iResolution;
uniform float iTime;

void main()
{
    vec2 uv = TexCoords * 2.0 - 1.0;
    uv.x *= iResolution.x / max(iResolution.y, 1.0);
    vec3 sky = mix(vec3(0.02, 0.0, 0.08), vec3(0.5, 0.05, 0.35), smoothstep(-0.1, 0.9, uv.y));
    vec3 col = sky;
    vec2 sunPos = uv - vec2(0.0, 0.3);
    float sun = smoothstep(0.42, 0.40, length(sunPos));
    float bands = step(0.0, sin((uv.y - 0.3) * 60.0 + 3.0)) + step(0.45, uv.y);
    col = mix(col, mix(vec3(1.0, 0.2, 0.5), vec3(1.0, 0.85, 0.3), smoothstep(0.0, 0.7, uv.y)),
              sun * clamp(bands, 0.0, 1.0));
    if (uv.y < 0.0) {
        float z = 0.5 / max(-uv.y, 0.001);
        vec2 g = vec2(uv.x * z, z + iTime * 2.0);
        vec2 line = abs(fract(g) - 0.5) / fwidth(g);
        float grid = 1.0 - min(min(line.x, line.y), 1.0);
        col = mix(vec3(0.03, 0.0, 0.06), vec3(0.2, 0.9, 1.0), grid * exp(-z * 0.08));
        col += vec3(0.6, 0.1, 0.5) * exp(uv.y * 12.0) * 0.6;
    }
    FragColor = vec4(col, 1.0);
}
