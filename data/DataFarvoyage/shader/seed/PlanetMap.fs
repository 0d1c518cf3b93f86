SHADER_HEADER
// Planet map, first pass: an equirectangular map of the planet (longitude along x, latitude along
// y). Red is the height of the ground, green its roughness (mountain ranges), blue the moisture.
// Noise is taken on the sphere itself, so the map has no seam at the date line and no pinch at
// the poles; the seed's random float moves the whole noise field.
in vec2 TexCoords;
out vec4 FragColor;
uniform float Seed;

float hash(vec3 p) { return fract(sin(dot(p, vec3(17.1, 113.3, 71.7))) * 43758.5453); }
float noise(vec3 p)
{
    vec3 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
float fbm(vec3 p)
{
    float v = 0.0, a = 0.5;
    for (int i = 0; i < 6; i++) { v += a * noise(p); p = p * 2.07 + vec3(1.7, 9.2, 3.1); a *= 0.5; }
    return v;
}

void main()
{
    float lon = TexCoords.x * 6.2831853;
    float lat = (TexCoords.y - 0.5) * 3.14159265;
    vec3 p = vec3(cos(lat) * cos(lon), sin(lat), cos(lat) * sin(lon));
    vec3 shift = vec3(Seed * 97.0, Seed * 41.0, Seed * 13.0);
    float scale = 1.6 + Seed * 1.4;
    float height = fbm(p * scale + shift);
    float ridges = 1.0 - abs(noise(p * 5.0 + shift.zyx) * 2.0 - 1.0);
    float moisture = fbm(p * 2.5 - shift) * (1.0 - abs(sin(lat)) * 0.5);
    FragColor = vec4(height, ridges * ridges, moisture, 1.0);
}
