// Wrappers over GL buffer objects and vertex-array objects, and the shared six-vertex quad
// through which every 2D screen-space shader draws (built on first compile of a 2D shader).
// Main thread only, with the context current; GL objects are released explicitly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A GL buffer object of any target. Uncreated (id 0) until Create succeeds.
class GenericBuffer {
 public:
  // Defaults: GL_ARRAY_BUFFER, GL_STATIC_DRAW.
  explicit GenericBuffer(uint32_t bufferTarget = 0x8892u, uint32_t bufferUsage = 0x88E4u)
      : target(bufferTarget), usage(bufferUsage) {}
  // Releases the GL buffer only while the context is alive; otherwise the name dies with the context.
  virtual ~GenericBuffer();
  GenericBuffer(const GenericBuffer&) = delete;
  GenericBuffer& operator=(const GenericBuffer&) = delete;

  // Releases any existing buffer, generates a new one and uploads bytes; leaves it bound.
  void Create(const void* data, int32_t bytes);
  // Re-uploads (sub-data when the size is unchanged); nothing when the buffer is not created.
  void Update(const void* data, int32_t bytes);
  virtual void Release();
  virtual void Bind();
  virtual void Unbind();

  bool IsCreated() const { return id != 0; }

  uint32_t target = 0x8892u;  // GL_ARRAY_BUFFER
  uint32_t usage = 0x88E4u;   // GL_STATIC_DRAW
  uint32_t id = 0;
  int32_t elementCount = 0;  // 4-byte elements last uploaded (bytes / 4)

 protected:
  // Runs after Create/Update changed the contents (vertex buffers recompute their vertex count).
  virtual void OnCreated() {}
  virtual void OnUpdated(int32_t /*bytes*/) {}
  void DeleteName();
};

// One float vertex attribute inside an interleaved vertex.
struct VertexAttribute {
  int32_t location = 0;
  int32_t components = 0;
  int32_t offset = 0;  // bytes from the start of the vertex
  bool normalized = false;
};

// A buffer of interleaved float vertices with its attribute layout.
class VertexBuffer : public GenericBuffer {
 public:
  using GenericBuffer::GenericBuffer;
  ~VertexBuffer() override;

  // Appends a 2-float attribute at the current stride; nothing when the GL buffer does not exist.
  void AddAttribute2f(int32_t location) { AddAttribute(location, 2); }
  // Appends a float attribute of 1 to 4 components at the current stride; nothing when the GL
  // buffer does not exist or the count is out of range.
  void AddAttribute(int32_t location, int32_t components);

  void Release() override;
  // Binds and points/enables every attribute in order; nothing when not created.
  void Bind() override;
  void Unbind() override;

  std::vector<VertexAttribute> attributes;
  int32_t stride = 0;
  int32_t vertexCount = 0;

 protected:
  void OnCreated() override;
  void OnUpdated(int32_t bytes) override;
};

// A vertex-array object owning its buffers (and an optional 32-bit index buffer).
class VertexArray {
 public:
  VertexArray() = default;
  // Releases GL objects only while the context is alive; the owned buffers are always deleted.
  ~VertexArray();
  VertexArray(const VertexArray&) = delete;
  VertexArray& operator=(const VertexArray&) = delete;

  // Takes ownership: the caller's pointer becomes null.
  void AddBuffer(std::unique_ptr<GenericBuffer>& buffer);
  template <class T>
  void AddBuffer(std::unique_ptr<T>& buffer) {
    std::unique_ptr<GenericBuffer> owned(buffer.release());
    AddBuffer(owned);
  }
  // Takes ownership of the index buffer (GL_ELEMENT_ARRAY_BUFFER, 32-bit indices).
  void SetIndexBuffer(std::unique_ptr<GenericBuffer>& buffer);

  // Records the buffers' layout in a new VAO; nothing when no buffer was added.
  void Create();
  // Draws triangles: indexed when there is an index buffer, else the first buffer's vertex count.
  void Draw();
  // Deletes the VAO and every owned buffer (GL objects first) and empties the list.
  void Release();

  bool IsCreated() const { return vao != 0; }

  uint32_t vao = 0;
  std::unique_ptr<GenericBuffer> indexBuffer;
  std::vector<std::unique_ptr<GenericBuffer>> buffers;
};

// Six vertices of (x, y, u, v): two counter-clockwise triangles covering clip space.
extern const float QuadVertices[24];
constexpr int32_t kQuadVertexBytes = 96;

// The one quad of every 2D shader; null until EnsureSharedQuad builds it.
extern std::unique_ptr<VertexArray> SharedQuad;

// Builds SharedQuad once (VAO + vertex buffer with QuadVertices, attributes 0 and 1) and returns it.
VertexArray* EnsureSharedQuad();
// The quad's vertex buffer (null when there is no quad).
VertexBuffer* SharedQuadBuffer();
// Releases the quad's GL objects and deletes it; call at teardown while the context is current.
void ReleaseSharedQuad();
