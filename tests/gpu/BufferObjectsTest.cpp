// Buffer objects under a real GL context: uploads, attribute layout, indexed and plain draws.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "GpuTestFixture.h"
#include "gpu/BufferObjects.h"

namespace {

// An empty subclass, so these tests get GpuTest's fixture under their own suite name.
class BufferObjectsTest : public GpuTest {};

// Asks GL for the store's real byte size rather than trusting the wrapper's fields; the buffer's
// target is left bound to 0 afterwards, and -1 comes back if the query writes nothing.
GLint BufferSize(const GenericBuffer& buffer) {
  GLint size = -1;
  glBindBuffer(buffer.target, buffer.id);
  glGetBufferParameteriv(buffer.target, GL_BUFFER_SIZE, &size);
  glBindBuffer(buffer.target, 0);
  return size;
}

// Draws into a 16x16 colour target and returns how many pixels the solid colour covered.
int CoveredPixels(VertexArray& array) {
  // The texture and framebuffer are made and deleted on each call, so every count starts from a
  // fresh black target; the pixel count can be 0 to 256.
  GLuint fbo = 0, texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glViewport(0, 0, 16, 16);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Depth testing is turned off so that no depth state set elsewhere can reject the green
  // fragments.
  glDisable(GL_DEPTH_TEST);
  const GLuint program = BuildTestProgram(
      "#version 450 core\nlayout(location=0) in vec2 aPos;\nvoid main(){gl_Position=vec4(aPos,0,1);}\n",
      "#version 450 core\nout vec4 c;\nvoid main(){c=vec4(0,1,0,1);}\n");
  glUseProgram(program);
  array.Draw();
  glUseProgram(0);
  glDeleteProgram(program);
  std::vector<uint8_t> pixels(16 * 16 * 4);
  // Rows are read into the vector tightly packed, 4 bytes per pixel.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int covered = 0;
  // Only drawn pixels have a full green channel, byte 1 of each RGBA pixel, because the clear
  // colour is black.
  for (size_t i = 0; i < pixels.size(); i += 4) covered += pixels[i + 1] == 255 ? 1 : 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  return covered;
}

}  // namespace

// Without Create, the calls that record a layout or upload data change nothing, so no attribute,
// stride or element count appears.
TEST_F(BufferObjectsTest, UncreatedBufferIgnoresEveryOperation) {
  VertexBuffer buffer;
  buffer.AddAttribute2f(0);
  buffer.Update(QuadVertices, kQuadVertexBytes);
  buffer.Bind();
  EXPECT_TRUE(buffer.attributes.empty());
  EXPECT_EQ(buffer.stride, 0);
  EXPECT_EQ(buffer.elementCount, 0);
  EXPECT_EQ(buffer.id, 0u);
}

// The shared quad holds 24 floats: 6 vertices of 4 floats each, which gives a stride of 16 bytes.
// The second attribute starts 8 bytes in, after the two position floats, and the two triangles
// cover all 16 x 16 = 256 pixels.
TEST_F(BufferObjectsTest, SharedQuadHasItsLayoutAndCoversTheTarget) {
  VertexArray* quad = EnsureSharedQuad();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(EnsureSharedQuad(), quad) << "built once";
  EXPECT_NE(quad->vao, 0u);
  VertexBuffer* vb = SharedQuadBuffer();
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->elementCount, 24);
  EXPECT_EQ(vb->stride, 16);
  EXPECT_EQ(vb->vertexCount, 6);
  ASSERT_EQ(vb->attributes.size(), 2u);
  EXPECT_EQ(vb->attributes[0].location, 0);
  EXPECT_EQ(vb->attributes[0].offset, 0);
  EXPECT_EQ(vb->attributes[1].location, 1);
  EXPECT_EQ(vb->attributes[1].offset, 8);
  EXPECT_EQ(BufferSize(*vb), kQuadVertexBytes);
  EXPECT_EQ(CoveredPixels(*quad), 256);
}

TEST_F(BufferObjectsTest, UpdateKeepsOrResizesTheStore) {
  VertexArray array;
  auto buffer = std::make_unique<VertexBuffer>();
  buffer->Create(QuadVertices, kQuadVertexBytes);
  buffer->AddAttribute2f(0);
  buffer->AddAttribute2f(1);
  // The raw pointer is taken first because AddBuffer moves the unique_ptr out and leaves it null.
  VertexBuffer* vb = buffer.get();
  array.AddBuffer(buffer);
  EXPECT_EQ(buffer, nullptr) << "ownership moves into the array";
  array.Create();

  // The left half only: x in [-1, 0], same byte count, so the store is rewritten in place.
  float half[24];
  for (int i = 0; i < 24; ++i) half[i] = QuadVertices[i];
  // half[v * 4] is vertex v's x. Positive x becomes 0 and the rest -1, so the quad spans 8 of the
  // 16 columns, which is 128 pixels.
  for (int v = 0; v < 6; ++v) half[v * 4] = half[v * 4] > 0.0f ? 0.0f : -1.0f;
  vb->Update(half, kQuadVertexBytes);
  EXPECT_EQ(vb->elementCount, 24);
  EXPECT_EQ(CoveredPixels(array), 128);

  // The first triangle only: 48 bytes re-allocate the store and count 3 vertices.
  vb->Update(QuadVertices, 48);
  EXPECT_EQ(vb->elementCount, 12);
  EXPECT_EQ(vb->vertexCount, 3);
  EXPECT_EQ(BufferSize(*vb), 48);
  // A triangle cut along the square's diagonal covers about 128 pixels. The pixels on the diagonal
  // depend on rasterisation, hence the range.
  const int covered = CoveredPixels(array);
  EXPECT_GT(covered, 100);
  EXPECT_LT(covered, 156);
  array.Release();
  EXPECT_EQ(array.vao, 0u);
  EXPECT_TRUE(array.buffers.empty());
}

// Four corners of 2 floats each give a vertexCount of 4, so only an index buffer can form the
// triangles.
TEST_F(BufferObjectsTest, IndexedDrawUsesTheIndexBuffer) {
  const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  VertexArray array;
  auto vb = std::make_unique<VertexBuffer>();
  vb->Create(corners, sizeof corners);
  vb->AddAttribute2f(0);
  EXPECT_EQ(vb->vertexCount, 4);
  array.AddBuffer(vb);

  // One triangle first (3 indices), then the full quad (6).
  const uint32_t oneTriangle[3] = {0, 1, 2};
  auto indices = std::make_unique<GenericBuffer>(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW);
  indices->Create(oneTriangle, sizeof oneTriangle);
  GenericBuffer* ib = indices.get();
  // ib is kept before SetIndexBuffer moves the owner into the array, which then draws with it.
  array.SetIndexBuffer(indices);
  array.Create();
  EXPECT_EQ(ib->elementCount, 3);
  const int triangle = CoveredPixels(array);
  EXPECT_GT(triangle, 100);
  EXPECT_LT(triangle, 156);

  const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
  // 24 bytes replace the 12-byte store. elementCount then counts 6 indices, and the draw uses the
  // new count, covering the whole target.
  ib->Update(quad, sizeof quad);
  EXPECT_EQ(ib->elementCount, 6);
  EXPECT_EQ(CoveredPixels(array), 256);
  array.Release();
}

// With no buffers, Create makes no vertex array and Draw leaves the cleared black target
// untouched.
TEST_F(BufferObjectsTest, ArrayWithoutBuffersCreatesNothingAndDrawsNothing) {
  VertexArray array;
  array.Create();
  EXPECT_EQ(array.vao, 0u);
  EXPECT_EQ(CoveredPixels(array), 0);
}

// glIsBuffer tells whether GL still knows the name, so a false result shows that Release deleted
// it rather than only zeroing the id.
TEST_F(BufferObjectsTest, ReleaseDeletesTheGlNames) {
  VertexBuffer buffer;
  buffer.Create(QuadVertices, kQuadVertexBytes);
  buffer.AddAttribute2f(0);
  const GLuint id = buffer.id;
  ASSERT_TRUE(glIsBuffer(id));
  buffer.Release();
  EXPECT_FALSE(glIsBuffer(id));
  EXPECT_EQ(buffer.id, 0u);
  EXPECT_TRUE(buffer.attributes.empty());
  EXPECT_EQ(buffer.stride, 0);
  // Re-creating after release works and restarts the layout.
  buffer.Create(QuadVertices, kQuadVertexBytes);
  EXPECT_NE(buffer.id, 0u);
  EXPECT_TRUE(buffer.attributes.empty());
  buffer.Release();
}
