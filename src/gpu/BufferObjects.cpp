// GL buffer, vertex-buffer and vertex-array wrappers, and the shared 2D quad.
#include "gpu/BufferObjects.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "gpu/GlContext.h"

// Four floats (x, y, u, v) per vertex and six vertices make 24 floats, that is 96 bytes, which
// matches kQuadVertexBytes.
const float QuadVertices[24] = {
    -1.0f, 1.0f,  0.0f, 1.0f,  //
    -1.0f, -1.0f, 0.0f, 0.0f,  //
    1.0f,  -1.0f, 1.0f, 0.0f,  //
    -1.0f, 1.0f,  0.0f, 1.0f,  //
    1.0f,  -1.0f, 1.0f, 0.0f,  //
    1.0f,  1.0f,  1.0f, 1.0f,  //
};

std::unique_ptr<VertexArray> SharedQuad;

// ---- GenericBuffer ----

GenericBuffer::~GenericBuffer() {
  // Without a live context the name belongs to a destroyed context: forget it.
  if (id != 0 && IsGlContextAlive()) {
    // The buffer is unbound from its target before deletion.
    glBindBuffer(target, 0);
    glDeleteBuffers(1, &id);
  }
  id = 0;
}

// No unbind and no context check happen here. id is reset, so a second call does nothing.
void GenericBuffer::DeleteName() {
  if (id != 0) {
    glDeleteBuffers(1, &id);
    id = 0;
  }
}

void GenericBuffer::Create(const void* data, int32_t bytes) {
  // Release is virtual, so a VertexBuffer also drops its attribute layout before the new contents
  // arrive.
  if (id != 0) Release();
  if (bytes < 0) bytes = 0;
  glGenBuffers(1, &id);
  // When generation fails, the buffer stays uncreated and OnCreated does not run.
  if (id == 0) return;
  // Counts whole 4-byte elements: 96 bytes give 24, and 10 bytes give 2.
  elementCount = bytes / 4;
  glBindBuffer(target, id);
  glBufferData(target, bytes, data, usage);
  OnCreated();
}

void GenericBuffer::Update(const void* data, int32_t bytes) {
  if (id == 0) return;
  if (bytes < 0) bytes = 0;
  glBindBuffer(target, id);
  // The same element count reuses the storage through sub-data; any other count reallocates it.
  if (elementCount == bytes / 4) {
    glBufferSubData(target, 0, bytes, data);
  } else {
    elementCount = bytes / 4;
    glBufferData(target, bytes, data, usage);
  }
  OnUpdated(bytes);
}

void GenericBuffer::Release() {
  Unbind();
  DeleteName();
}

void GenericBuffer::Bind() { glBindBuffer(target, id); }

void GenericBuffer::Unbind() { glBindBuffer(target, 0); }

// ---- VertexBuffer ----

VertexBuffer::~VertexBuffer() {
  // Called by its qualified name because this class's Unbind also disables the attribute arrays.
  if (id != 0 && IsGlContextAlive()) {
    VertexBuffer::Unbind();
    DeleteName();
  }
  // With id at 0 the base destructor skips its own deletion, so the name is never deleted twice.
  id = 0;
  attributes.clear();
}

void VertexBuffer::OnCreated() {
  // New contents invalidate the old layout; attributes must be added again after each Create.
  attributes.clear();
  stride = 0;
  vertexCount = 0;
}

void VertexBuffer::OnUpdated(int32_t bytes) {
  // Before any attribute the stride is 0: there is no vertex size to count with.
  if (stride > 0) vertexCount = bytes / stride;
}

// Each attribute starts at the current stride and grows it. For the quad, elementCount is 24: the
// first 2-float attribute gives stride 8 and 12 vertices, and the second gives stride 16 and 6.
void VertexBuffer::AddAttribute(int32_t location, int32_t components) {
  if (id == 0 || components < 1 || components > 4) return;
  attributes.push_back(VertexAttribute{location, components, stride, false});
  stride += components * 4;
  vertexCount = elementCount * 4 / stride;
}

void VertexBuffer::Release() {
  Unbind();
  DeleteName();
  attributes.clear();
  stride = 0;
}

void VertexBuffer::Bind() {
  if (id == 0) return;
  glBindBuffer(target, id);
  for (const VertexAttribute& a : attributes) {
    glVertexAttribPointer(static_cast<GLuint>(a.location), a.components, GL_FLOAT, a.normalized ? GL_TRUE : GL_FALSE,
                          stride, reinterpret_cast<const void*>(static_cast<intptr_t>(a.offset)));
    glEnableVertexAttribArray(static_cast<GLuint>(a.location));
  }
}

void VertexBuffer::Unbind() {
  for (const VertexAttribute& a : attributes) glDisableVertexAttribArray(static_cast<GLuint>(a.location));
  glBindBuffer(target, 0);
}

// ---- VertexArray ----

VertexArray::~VertexArray() {
  // The VAO and buffer GL names are deleted only with a live context; otherwise they died with the
  // context.
  if (IsGlContextAlive()) Release();
  vao = 0;
  // Owned buffers go with the members; their own destructors check the context again.
}

void VertexArray::AddBuffer(std::unique_ptr<GenericBuffer>& buffer) {
  if (!buffer) return;
  buffers.push_back(std::move(buffer));
  buffer.reset();
}

void VertexArray::SetIndexBuffer(std::unique_ptr<GenericBuffer>& buffer) {
  // The old index buffer's GL name is deleted before the buffer object itself is destroyed by the
  // move.
  if (indexBuffer && IsGlContextAlive()) indexBuffer->Release();
  indexBuffer = std::move(buffer);
  buffer.reset();
}

void VertexArray::Create() {
  if (buffers.empty()) return;
  glGenVertexArrays(1, &vao);
  if (vao == 0) return;
  glBindVertexArray(vao);
  // Binding while the VAO is bound records each buffer's attribute pointers and the element buffer
  // in the VAO.
  for (auto& b : buffers) b->Bind();
  if (indexBuffer) indexBuffer->Bind();
  // The VAO is unbound before the buffers are, because disabling attributes or unbinding the
  // element buffer while it is bound would erase what was just recorded.
  glBindVertexArray(0);
  for (auto& b : buffers) b->Unbind();
  if (indexBuffer) indexBuffer->Unbind();
}

void VertexArray::Draw() {
  if (vao == 0) return;
  glBindVertexArray(vao);
  if (!buffers.empty()) {
    if (indexBuffer) {
      // With 32-bit indices, the 4-byte element count equals the index count.
      glDrawElements(GL_TRIANGLES, indexBuffer->elementCount, GL_UNSIGNED_INT, nullptr);
    } else {
      auto* vertices = dynamic_cast<VertexBuffer*>(buffers.front().get());
      // A plain buffer has no vertex layout: count 4-byte elements as the only sensible unit.
      const int32_t count = vertices ? vertices->vertexCount : buffers.front()->elementCount;
      glDrawArrays(GL_TRIANGLES, 0, count);
    }
  }
  glBindVertexArray(0);
}

void VertexArray::Release() {
  if (vao != 0) {
    // The VAO goes first, then each buffer's GL name; the list and index buffer are emptied last,
    // so Create must be given new buffers afterwards.
    glDeleteVertexArrays(1, &vao);
    vao = 0;
  }
  for (auto& b : buffers) b->Release();
  if (indexBuffer) indexBuffer->Release();
  buffers.clear();
  indexBuffer.reset();
}

// ---- Shared quad ----

VertexArray* EnsureSharedQuad() {
  if (SharedQuad) return SharedQuad.get();
  SharedQuad = std::make_unique<VertexArray>();
  auto buffer = std::make_unique<VertexBuffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW);
  // The buffer must be created before attributes are added, because AddAttribute does nothing
  // while the id is 0.
  buffer->Create(QuadVertices, kQuadVertexBytes);
  // Location 0 takes (x, y) at offset 0, and location 1 takes (u, v) at offset 8.
  buffer->AddAttribute2f(0);
  buffer->AddAttribute2f(1);
  SharedQuad->AddBuffer(buffer);
  SharedQuad->Create();
  return SharedQuad.get();
}

VertexBuffer* SharedQuadBuffer() {
  if (!SharedQuad || SharedQuad->buffers.empty()) return nullptr;
  // The cast gives null if the first buffer is not a VertexBuffer.
  return dynamic_cast<VertexBuffer*>(SharedQuad->buffers.front().get());
}

void ReleaseSharedQuad() {
  if (!SharedQuad) return;
  // GL objects are released before the object is deleted; the destructor alone would skip them
  // once the context is gone.
  SharedQuad->Release();
  SharedQuad.reset();
}
