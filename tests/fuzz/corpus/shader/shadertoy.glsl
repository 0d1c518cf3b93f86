// uniforms
uniform float uSpeed; // ATTR=Speed MIN=0 MAX=10
uniform vec4 uColor; // VAR=Tint
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  fragColor = vec4(fragCoord / iResolution.xy, 0.5 + 0.5 * sin(iTime * uSpeed), 1.0);
}
