// OBJ and MTL reading: meshes, polygons and display vertices from small texts, groups and
// material switches, malformed and out-of-range lines skipped, material files through the archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ObjLoader.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "support/ArchiveFixture.h"

namespace {

// The unit square's corners can be named as 1..4 or, relative to the end, as -4..-1.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Turns a brace list into a vector so that EXPECT_EQ can compare it with index lists.
std::vector<uint32_t> Indices(std::initializer_list<uint32_t> list) { return list; }

TEST(ObjLoader, SquareFacesReadTheSameWhateverTheirIndexForm) {
  const glm::vec3 color(0.25f, 0.5f, 1.0f);
  // The face normal cross(p0 - p1, p2 - p1) of the square is (0, 0, -1); the file's normal is (0, 0, 2).
  const struct {
    const char* face;
    float normalZ;
  } cases[] = {{"f 1 2 3 4", -1.0f},
               {"f -4 -3 -2 -1", -1.0f},
               {"f 1/1 2/2 3/3 4/4", -1.0f},
               {"f 1//1 2//1 3//1 4//1", 2.0f},
               {"f 1/1/1 2/2/1 3/3/1 4", -1.0f},
               {"f 1/1/1 2/2/1 3/3/1 4/4/1", 2.0f},
               {"f  1 2  3 4", -1.0f}};
  for (const auto& [face, normalZ] : cases) {
    SCOPED_TRACE(face);
    ObjLoader loader;
    const std::string text = std::string(kSquare) + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 2\n" + face;
    ASSERT_TRUE(loader.LoadText(text, "m.obj", color, 0.75f));
    ASSERT_EQ(loader.meshes.size(), 1u);
    const ObjMesh& mesh = loader.meshes[0];
    EXPECT_EQ(mesh.name, "");
    // A polygon is stored as its vertex count followed by its 0-based vertex indices. Negative
    // indices resolve to the same 0..3.
    EXPECT_EQ(mesh.indices, Indices({4, 0, 1, 2, 3}));
    EXPECT_EQ(loader.allIndices, Indices({4, 0, 1, 2, 3}));
    // There is one display vertex per vertex, carrying the colour and width passed to LoadText,
    // with flags cleared.
    ASSERT_EQ(mesh.displayVertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mesh.displayVertices[i].position, mesh.vertices[i].position);
      EXPECT_EQ(mesh.displayVertices[i].color, color);
      EXPECT_EQ(mesh.displayVertices[i].width, 0.75f);
      EXPECT_EQ(mesh.displayVertices[i].flags, 0);
    }
    EXPECT_EQ(mesh.vertices[2].position, glm::vec3(1, 1, 0));
    // Without a normal on every item, every vertex takes the face normal.
    for (const ObjVertex& v : mesh.vertices) EXPECT_EQ(v.normal.z, normalZ);
  }
}

TEST(ObjLoader, GroupsAndMaterialSwitchesCommitMeshes) {
  ObjLoader loader;
  // Three newmtl lines give three materials. The nameless one is called "none", and map_Kd keeps
  // the space inside its file name.
  loader.LoadMaterialText(
      "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nKd 0.5 0.5\nnewmtl\nNs 12.5\nillum 2\n"
      "map_Kd a b.png\nbump n.png\nd 0.5");
  ASSERT_EQ(loader.materials.size(), 3u);
  EXPECT_EQ(loader.materials[1].Kd, glm::vec3(0, 0, 1)) << "a Kd line with two values is ignored";
  EXPECT_EQ(loader.materials[2].name, "none");
  EXPECT_EQ(loader.materials[2].Ns, 12.5f);
  EXPECT_EQ(loader.materials[2].illum, 2);
  EXPECT_EQ(loader.materials[2].map_Kd, "a b.png");
  EXPECT_EQ(loader.materials[2].map_bump, "n.png");
  EXPECT_EQ(loader.materials[2].d, 0.5f);

  // The group "first" has no faces and makes no mesh. The switch to blue commits the red triangles
  // under "a_2". "g b" commits the blue triangle under "a". The last line is still read without a
  // trailing line break.
  const std::string text = std::string(kSquare) +
                           "g first\ng a\nusemtl red\nf 1 2 3\nf 1 3 4\nusemtl blue\nf 2 3 4\n"
                           "g b\nf 1 2 3 4";  // no final line break
  ASSERT_TRUE(loader.LoadText(text, "m.obj", glm::vec3(1), 1.0f));
  ASSERT_EQ(loader.meshes.size(), 3u);
  EXPECT_EQ(loader.meshes[0].name, "a_2");
  // Each face gets its own vertices, so two triangles take indices 0..5 rather than sharing
  // corners.
  EXPECT_EQ(loader.meshes[0].indices, Indices({3, 0, 1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(loader.meshes[1].name, "a");
  EXPECT_EQ(loader.meshes[1].indices, Indices({3, 0, 1, 2}));
  EXPECT_EQ(loader.meshes[2].name, "b");
  EXPECT_EQ(loader.meshes[2].indices, Indices({4, 0, 1, 2, 3}));
  EXPECT_EQ(loader.meshes[0].material.name, "red");
  EXPECT_EQ(loader.meshes[1].material.name, "blue");
  // The mesh made after "g b" carries no material name, even though "usemtl blue" came earlier.
  EXPECT_EQ(loader.meshes[2].material.name, "");
  // 3 + 3 + 3 + 4 vertices make 13 in all. The last entry of allIndices being 12 shows that the
  // combined list is offset across meshes.
  EXPECT_EQ(loader.allVertices.size(), 13u);
  EXPECT_EQ(loader.allIndices.back(), 12u);
  // Loading the OBJ text adds nothing to the three materials read beforehand.
  EXPECT_EQ(loader.materials.size(), 3u) << "a load adds materials only from its files";
}

TEST(ObjLoader, MalformedLinesAndFacesAreSkipped) {
  struct Case {
    const char* text;
    size_t positions;  // vertices kept by the one valid face "f 1 2 3" when it can still resolve
    bool loads;
  } cases[] = {
      {"v 0 0 0\nv 1 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", 3, true},          // too few numbers: line skipped
      {"v 0 0 0\nv x y z\nv 1 0 0\nv 0 1 0\nf 1 2 3", 3, true},        // not numbers
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\nf 1 2 3", 3, true},        // index 0
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\nf 1 2 3", 3, true},        // past the positions read so far
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 1 2\nf 1 2 3", 3, true},       // before the first
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\nf 1 2 3", 3, true},  // texture index with no vt
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\nf 1 2 3", 3, true},  // four parts
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3", 3, true},          // fewer than three vertices
      {"f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0", 0, false},                // faces before their vertices
      {"# nothing\n\n\r\n", 0, false},
  };
  // Each bad line or face is dropped without failing the load. The load fails only when no face
  // resolves, as when faces precede their vertices or the text has no geometry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ObjLoader loader;
    EXPECT_EQ(loader.LoadText(c.text, "m.obj", glm::vec3(1), 1.0f), c.loads);
    EXPECT_EQ(loader.allVertices.size(), c.positions);
    if (c.positions) {
      ASSERT_EQ(loader.meshes.size(), 1u);
      EXPECT_EQ(loader.meshes[0].indices, Indices({3, 0, 1, 2}));
      // The second kept vertex being (1, 0, 0) shows that skipped "v" lines do not shift the
      // positions that follow.
      EXPECT_EQ(loader.meshes[0].vertices[1].position, glm::vec3(1, 0, 0));
    }
  }
}

TEST(ObjLoader, FilesComeThroughTheArchiveWithTheirMaterialLibraries) {
  ScratchDir scratch;
  // The material library is named relative to the OBJ's own folder. The text uses CRLF line
  // endings, which must still parse.
  scratch.Write("pack/DataFarvoyage/meshes/box.obj",
                std::string("mtllib box.mtl\nmtllib missing.mtl\no box\nusemtl shiny\n") + kSquare + "f 1 2 3 4\r\n");
  scratch.Write("pack/DataFarvoyage/meshes/box.mtl", "newmtl shiny\r\nKs 1 1 1\r\n");
  scratch.Write("pack/DataFarvoyage/meshes/empty.obj", "# no geometry\n");
  const std::string archive = scratch.path() + "/obj.sts";
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", archive, kDataArchivePassword));
  DataArchiveScope scope;
  scope.Enter("DataFarvoyage", archive);

  ObjLoader loader;
  EXPECT_TRUE(loader.LoadFile("meshes/box.obj", glm::vec3(0, 1, 0), 2.0f));
  ASSERT_EQ(loader.meshes.size(), 1u);
  EXPECT_EQ(loader.meshes[0].name, "box");
  EXPECT_EQ(loader.meshes[0].material.Ks, glm::vec3(1, 1, 1));
  // Only "shiny" from box.mtl is added. The missing library is skipped and the load still
  // succeeds.
  EXPECT_EQ(loader.materials.size(), 1u) << "the missing library adds nothing";

  // Failures change nothing but the stored colour and width.
  struct Case {
    const char* path;
  } failures[] = {{"meshes/box.OBJ"}, {"meshes/none.obj"}, {"obj"}, {"meshes/empty.obj"}};
  for (const Case& c : failures) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(loader.LoadFile(c.path, glm::vec3(1, 0, 0), 3.0f));
    EXPECT_EQ(loader.color, glm::vec3(1, 0, 0));
    EXPECT_EQ(loader.width, 3.0f);
  }
  // An OBJ file read as a material library is expected to give false.
  EXPECT_FALSE(loader.LoadMaterials("meshes/box.obj"));
  scope.Leave();
}

}  // namespace
