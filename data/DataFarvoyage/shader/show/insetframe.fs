// Shadertoy-style pass, added over a picture-in-picture: a thin glowing frame with corner brackets
// and a slow scan line, so the inset reads as a monitor and not as a hole in the picture.
void mainImage( out vec4 fragColor, in vec2 fragCoord )
{
    vec2 uv = fragCoord / iResolution.xy;
    vec2 px = 1.0 / iResolution.xy;
    vec2 e = min(uv, 1.0 - uv);
    float edge = min(e.x / px.x, e.y / px.y);
    float frame = smoothstep(3.0, 1.0, edge);
    vec2 c = step(e, vec2(0.12));
    float bracket = c.x * c.y * smoothstep(7.0, 5.0, edge);
    float scan = smoothstep(0.01, 0.0, abs(fract(uv.y - iTime * 0.15) - 0.5)) * 0.15;
    vec3 col = vec3(0.3, 0.9, 1.0) * (frame * 0.8 + bracket + scan);
    col += vec3(0.05, 0.15, 0.2) * smoothstep(40.0, 0.0, edge);
    fragColor = vec4(col, 1.0);
}
