#version 410 core

uniform float fGlobalTime; // in seconds
uniform vec2 v2Resolution; // viewport resolution (in pixels)
uniform float fFrameTime; // duration of the last frame, in seconds

uniform sampler1D texFFT; // towards 0.0 is bass / lower freq, towards 1.0 is higher / treble freq
uniform sampler1D texFFTSmoothed; // this one has longer falloff and less harsh transients
uniform sampler1D texFFTIntegrated; // this is continually increasing
uniform sampler2D texPreviousFrame; // screenshot of the previous frame
uniform sampler2D texChecker;
uniform sampler2D texNoise;
uniform sampler2D texTex1;

in vec2 out_texcoord;
layout(location = 0) out vec4 out_color; // out_color must be written in order to see anything

void main(void)
{
	vec2 uv = out_texcoord - 0.5;
	uv.x *= v2Resolution.x / v2Resolution.y;
	float fft = texture(texFFT, 0.1).r + texture(texFFTSmoothed, 0.1).r + texture(texFFTIntegrated, 0.1).r;
	float d = length(uv);
	float ring = smoothstep(0.02, 0.0, abs(d - 0.3 - 0.05 * sin(fGlobalTime * 3.0)));
	out_color = vec4(vec3(0.1, 0.6, 1.0) * ring + fft + texture(texPreviousFrame, uv).rgb, 1.0);
}
