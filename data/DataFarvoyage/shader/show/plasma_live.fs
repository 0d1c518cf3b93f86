#version 410 core
// Live-coding style pass: a pulsing plasma with rings, also declaring the sound textures that
// live-coding tools bind, which this player leaves empty.
uniform float fGlobalTime;
uniform vec2 v2Resolution;
uniform sampler1D texFFT;
uniform sampler1D texFFTSmoothed;
uniform sampler2D texNoise;
uniform sampler2D texPreviousFrame;

in vec2 out_texcoord;
layout(location = 0) out vec4 out_color;

void main(void)
{
    vec2 uv = out_texcoord - 0.5;
    uv.x *= v2Resolution.x / v2Resolution.y;
    float t = fGlobalTime;
    float fft = texture(texFFT, 0.1).r;
    float v = sin(uv.x * 10.0 + t) + sin(uv.y * 12.0 - t * 1.3)
            + sin((uv.x + uv.y) * 9.0 + t * 0.7) + sin(length(uv) * 24.0 - t * 3.0);
    v = v * 0.25 + fft;
    vec3 col = 0.5 + 0.5 * cos(6.2831 * (v + vec3(0.0, 0.33, 0.67)) + t * 0.2);
    float ring = smoothstep(0.02, 0.0, abs(fract(length(uv) * 4.0 - t * 0.5) - 0.5) - 0.45);
    col = mix(col * 0.6, vec3(1.0), ring * 0.3);
    col *= 1.0 - 0.8 * length(uv);
    out_color = vec4(col, 1.0);
}
