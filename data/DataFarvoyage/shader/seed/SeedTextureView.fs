SHADER_HEADER
// Shows seed textures side by side over the viewport: texture slot 0 on the left third, slot 1 in
// the middle third, and the cube map of slot 2 on the right third, unfolded as a cross (the four
// side faces across the middle, the top above and the bottom below the first of them). An empty
// slot shows black.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D leftTexture;   // TEXTURE0
uniform sampler2D middleTexture; // TEXTURE1
uniform samplerCube cubeTexture; // TEXTURE2
uniform float fade; // FADE

// The direction of a cube map lookup for face coordinates s, t in [-1, 1] (GL's face table).
vec3 FaceDirection(int face, float s, float t)
{
    if (face == 0) return vec3(1.0, -t, -s);
    if (face == 1) return vec3(-1.0, -t, s);
    if (face == 2) return vec3(s, 1.0, t);
    if (face == 3) return vec3(s, -1.0, -t);
    if (face == 4) return vec3(s, -t, 1.0);
    return vec3(-s, -t, -1.0);
}

void main()
{
    float third = TexCoords.x * 3.0;
    vec3 col = vec3(0.0);
    if (third < 1.0) {
        col = texture(leftTexture, vec2(third, TexCoords.y)).rgb;
    } else if (third < 2.0) {
        col = texture(middleTexture, vec2(third - 1.0, TexCoords.y)).rgb;
    } else {
        // A cross of 4 x 3 cells: +Z, +X, -Z, -X across the middle row, +Y above and -Y below +Z.
        vec2 cell = vec2((third - 2.0) * 4.0, TexCoords.y * 3.0);
        vec2 index = floor(cell);
        vec2 st = (cell - index) * 2.0 - 1.0;
        int face = -1;
        if (index.y == 1.0) face = index.x == 0.0 ? 4 : (index.x == 1.0 ? 0 : (index.x == 2.0 ? 5 : 1));
        else if (index.x == 0.0) face = index.y == 2.0 ? 2 : 3;
        // Face rows run top to bottom in the lookup, bottom to top on screen.
        if (face >= 0) col = texture(cubeTexture, FaceDirection(face, st.x, -st.y)).rgb;
    }
    FragColor = vec4(col * fade, 1.0);
}
