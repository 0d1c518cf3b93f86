// OBJ and MTL reading: line by line, keywords matched exactly; malformed lines and faces are skipped.
#include "assets/ObjLoader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <glm/geometric.hpp>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StringUtils.h"

namespace {

// Only space and tab count as blanks, so any other whitespace stays inside keywords and items.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// First token (up to the first blank) and the tail (from the next non-blank, trimmed at the end).
void SplitKeyword(const std::string& line, std::string& keyword, std::string& tail) {
  // Lines from ObjSplitLines are already trimmed, so the keyword is empty only for a line that
  // starts with a blank. For example, "v  1 2 3" gives keyword "v" and tail "1 2 3".
  size_t i = 0;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  keyword = line.substr(0, i);
  while (i < line.size() && IsBlank(line[i])) ++i;
  size_t end = line.size();
  while (end > i && IsBlank(line[end - 1])) --end;
  tail = line.substr(i, end - i);
}

// Cut at every single space: two spaces in a row give an empty item.
std::vector<std::string> SplitSpaces(const std::string& text, bool dropEmpty) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    // Only ' ' is searched for, so a tab stays inside an item. "1  2" gives "1", "", "2", or "1",
    // "2" with dropEmpty. An empty text gives one empty item, which dropEmpty removes.
    const size_t space = text.find(' ', start);
    std::string item = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (!(dropEmpty && item.empty())) items.push_back(item);
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return items;
}

// A number from the start of an item (as atof reads it: an empty item is 0); false for an item that
// has characters but no number.
bool ReadFloat(const std::string& item, float& value) {
  if (item.empty()) {
    value = 0.0f;
    return true;
  }
  char* end = nullptr;
  value = std::strtof(item.c_str(), &end);
  // Text after the number is accepted, so "1.5abc" reads 1.5. Infinities and NaN are rejected.
  return end != item.c_str() && std::isfinite(value);
}

bool ReadInt(const std::string& item, long& value) {
  char* end = nullptr;
  // strtol sets ERANGE only on overflow and never clears errno. The reset keeps an earlier error
  // from rejecting a good number.
  errno = 0;
  value = std::strtol(item.c_str(), &end, 10);
  return end != item.c_str() && errno == 0;
}

// Reads n floats from the first n items; false when there are fewer or one is not a number.
bool ReadFloats(const std::vector<std::string>& items, size_t n, float* out) {
  // Items past the first n are ignored, so "v 1 2 3 1" still gives a position.
  if (items.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!ReadFloat(items[i], out[i])) return false;
  return true;
}

// Resolves a 1-based or negative (from the end) OBJ index into a list of `size` elements; -1 when
// it is 0 or outside the list read so far.
long ResolveIndex(long index, size_t size) {
  // With size 5, index 1 gives 0, 5 gives 4, -1 gives 4 and -5 gives 0. Indices 0, 6 and -6 give
  // -1. Size is the count read so far, so a face cannot point at a later vertex line.
  const long n = static_cast<long>(size);
  if (index > 0 && index <= n) return index - 1;
  if (index < 0 && -index <= n) return n + index;
  return -1;
}

// Positions, texcoords and normals are shared by every mesh of the file. faceVertices and
// faceIndices hold only the mesh being built. materialNames gets one entry per usemtl and is
// matched to meshes by order at the end.
struct ObjReadState {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> texcoords;
  std::vector<glm::vec3> normals;
  std::vector<ObjVertex> faceVertices;
  std::vector<uint32_t> faceIndices;
  std::vector<std::string> materialNames;
  std::string name;
  bool listening = false;
  int32_t skippedFaces = 0;
  int32_t skippedLines = 0;
};

}  // namespace

// Any run of '\r' and '\n' ends a line, and blank lines are dropped. "a\r\n\r\n  b \n" gives "a"
// and "b". Every returned line therefore has a first non-blank character.
std::vector<std::string> ObjSplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    size_t a = i, b = end;
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    if (b > a) lines.push_back(text.substr(a, b - a));
    i = end;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
  return lines;
}

namespace {
// The whole text of a model or material file of the given extension, with a log line when the name
// or the read fails.
bool ReadModelText(const std::string& path, const char* extension, std::string& text) {
  if (!EndsWith(path, extension)) {
    LogPrintf(GetLog(), "[OBJ] \"%s\" is not an %s file\n", path.c_str(), extension);
    return false;
  }
  // An empty text is reported as unreadable, so an empty file fails like a missing one.
  GetDataArchive().ReadFileToString(path, text);
  if (text.empty()) {
    LogPrintf(GetLog(), "[OBJ] Cannot read \"%s\"\n", path.c_str());
    return false;
  }
  return true;
}
}  // namespace

bool ObjLoader::LoadFile(const std::string& path, const glm::vec3& c, float w) {
  // Color and width are stored before the read, so they change even when loading fails.
  color = c;
  width = w;
  std::string text;
  if (!ReadModelText(path, ".obj", text)) return false;
  return LoadText(text, path, c, w);
}

bool ObjLoader::LoadText(const std::string& text, const std::string& path, const glm::vec3& c, float w) {
  color = c;
  width = w;
  // materials is not cleared, so names loaded earlier can still match this file's usemtl lines.
  meshes.clear();
  allVertices.clear();
  allIndices.clear();
  ObjReadState s;

  // Moves the current face lists into a new mesh and gives every display vertex the same color and
  // width. The clears below leave the moved-from vectors empty, since a moved-from vector's
  // contents are unspecified.
  const auto commit = [this, &s](const std::string& meshName) {
    ObjMesh mesh;
    mesh.name = meshName;
    mesh.vertices = std::move(s.faceVertices);
    mesh.indices = std::move(s.faceIndices);
    mesh.displayVertices.resize(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      VectorVertex& v = mesh.displayVertices[i];
      v.position = mesh.vertices[i].position;
      v.color = color;
      v.width = width;
    }
    meshes.push_back(std::move(mesh));
    s.faceVertices.clear();
    s.faceIndices.clear();
  };

  std::string keyword, tail;
  for (const std::string& line : ObjSplitLines(text)) {
    SplitKeyword(line, keyword, tail);
    // The first name line only starts naming. A later one commits any pending faces under the
    // previous name. With nothing pending, the name is just replaced. Faces before the first name
    // line go into the first committed mesh.
    if (line[0] == 'o' || line[0] == 'g') {
      if (!s.listening) {
        s.listening = true;
        s.name = tail;
      } else if (!s.faceIndices.empty() || !s.faceVertices.empty()) {
        commit(s.name);
        s.name = tail;
      } else {
        s.name = (keyword == "o" || keyword == "g") ? tail : "unnamed";
      }
    } else if (keyword == "v") {
      float p[3];
      if (ReadFloats(SplitSpaces(tail, true), 3, p))
        s.positions.emplace_back(p[0], p[1], p[2]);
      else
        ++s.skippedLines;
    } else if (keyword == "vt") {
      // A missing second coordinate reads as 0, and a third item is ignored.
      const std::vector<std::string> items = SplitSpaces(tail, false);
      float uv[2] = {0.0f, 0.0f};
      // The second coordinate is optional in the format (a 1D texture); it reads as 0 then.
      if (!items.empty() && ReadFloat(items[0], uv[0]) && (items.size() < 2 || ReadFloat(items[1], uv[1])))
        s.texcoords.emplace_back(uv[0], uv[1]);
      else
        ++s.skippedLines;
    } else if (keyword == "vn") {
      float n[3];
      if (ReadFloats(SplitSpaces(tail, true), 3, n))
        s.normals.emplace_back(n[0], n[1], n[2]);
      else
        ++s.skippedLines;
    } else if (keyword == "f") {
      // A face needs at least three vertices. Each item is split at '/', so "1//3" gives "1", "",
      // "3": the empty texcoord is skipped and the normal is read.
      const std::vector<std::string> items = SplitSpaces(tail, true);
      std::vector<ObjVertex> face;
      bool ok = items.size() >= 3;
      bool allNormals = true;
      for (size_t i = 0; ok && i < items.size(); ++i) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
          const size_t slash = items[i].find('/', start);
          parts.push_back(items[i].substr(start, slash == std::string::npos ? std::string::npos : slash - start));
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
        // Four or more parts reject the whole face.
        if (parts.size() > 3) {
          ok = false;
          break;
        }
        ObjVertex v;
        long index = 0;
        long at = -1;
        // A position index is required. A bad or out-of-range index at any vertex drops the whole
        // face, which is counted in skippedFaces.
        ok = ReadInt(parts[0], index) && (at = ResolveIndex(index, s.positions.size())) >= 0;
        if (!ok) break;
        v.position = s.positions[static_cast<size_t>(at)];
        if (parts.size() >= 2 && !parts[1].empty()) {
          ok = ReadInt(parts[1], index) && (at = ResolveIndex(index, s.texcoords.size())) >= 0;
          if (!ok) break;
          v.texcoord = s.texcoords[static_cast<size_t>(at)];
        }
        // A normal is read only when all three parts are present.
        if (parts.size() == 3) {
          ok = ReadInt(parts[2], index) && (at = ResolveIndex(index, s.normals.size())) >= 0;
          if (!ok) break;
          v.normal = s.normals[static_cast<size_t>(at)];
        } else {
          allNormals = false;
        }
        face.push_back(v);
      }
      if (!ok) {
        ++s.skippedFaces;
        continue;
      }
      if (!allNormals) {
        // When any vertex lacks a normal, every vertex of the face gets this unnormalized normal.
        // For p0=(1,0,0), p1=(0,0,0), p2=(0,1,0) it is (0,0,1). Its length is twice the triangle's
        // area.
        const glm::vec3 n = glm::cross(face[0].position - face[1].position, face[2].position - face[1].position);
        for (ObjVertex& v : face) v.normal = n;
      }
      // Each face gets its own copies of its vertices and is stored as its count followed by its
      // indices. A quad added after 6 mesh vertices gives 4, 6, 7, 8, 9. meshBase counts within
      // the current mesh, allBase across the file.
      const uint32_t meshBase = static_cast<uint32_t>(s.faceVertices.size());
      const uint32_t allBase = static_cast<uint32_t>(allVertices.size());
      const uint32_t n = static_cast<uint32_t>(face.size());
      s.faceVertices.insert(s.faceVertices.end(), face.begin(), face.end());
      allVertices.insert(allVertices.end(), face.begin(), face.end());
      s.faceIndices.push_back(n);
      allIndices.push_back(n);
      for (uint32_t i = 0; i < n; ++i) {
        s.faceIndices.push_back(meshBase + i);
        allIndices.push_back(allBase + i);
      }
    } else if (keyword == "usemtl") {
      // A material change with faces pending closes them as a mesh named after the current name
      // plus "_2".
      s.materialNames.push_back(tail);
      if (!s.faceIndices.empty()) commit(s.name + "_2");
    } else if (keyword == "mtllib") {
      if (!followMaterialFiles) continue;
      std::string materialPath;
      // The material file is looked up in the OBJ's folder: "models/a.obj" with "a.mtl" gives
      // "models/a.mtl". A failed material load does not stop the OBJ.
      const size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) materialPath = path.substr(0, slash + 1);
      LoadMaterials(materialPath + tail);
    }
  }
  // Faces left pending at the end form the last mesh.
  if (!s.faceIndices.empty()) commit(s.name);
  // The i-th usemtl name goes to the i-th mesh, and the first material with that name wins. Meshes
  // past the last usemtl keep their default material.
  for (size_t i = 0; i < s.materialNames.size() && i < meshes.size(); ++i) {
    for (const ObjMaterial& material : materials) {
      if (material.name == s.materialNames[i]) {
        meshes[i].material = material;
        break;
      }
    }
  }
  if (s.skippedFaces > 0 || s.skippedLines > 0)
    LogPrintf(GetLog(), "[OBJ] \"%s\": skipped %d faces and %d vertex lines that are malformed or out of range\n",
              path.c_str(), s.skippedFaces, s.skippedLines);
  // False only when no face was kept.
  return !(meshes.empty() && allVertices.empty() && allIndices.empty());
}

bool ObjLoader::LoadMaterials(const std::string& path) {
  std::string text;
  if (!ReadModelText(path, ".mtl", text)) return false;
  LoadMaterialText(text);
  return true;
}

// Materials are appended. Properties seen before any newmtl fill a material that is still pushed
// at the end.
void ObjLoader::LoadMaterialText(const std::string& text) {
  ObjMaterial material;
  bool listening = false;
  std::string keyword, tail;
  for (const std::string& line : ObjSplitLines(text)) {
    SplitKeyword(line, keyword, tail);
    if (keyword == "newmtl") {
      if (listening) materials.push_back(material);
      material = ObjMaterial();
      listening = true;
      // Lines are trimmed, so a length of 7 or less here means "newmtl" with no name, which is
      // named "none".
      material.name = line.size() <= 7 ? std::string("none") : tail;
    } else if (keyword == "Ka" || keyword == "Kd" || keyword == "Ks") {
      const std::vector<std::string> items = SplitSpaces(tail, false);
      float c[3];
      // Exactly three items are needed. "Kd 1 1" or a double space (which gives an empty item)
      // leaves the previous value.
      if (items.size() != 3 || !ReadFloats(items, 3, c)) continue;
      glm::vec3& target = keyword == "Ka" ? material.Ka : keyword == "Kd" ? material.Kd : material.Ks;
      target = glm::vec3(c[0], c[1], c[2]);
    } else if (keyword == "Ns" || keyword == "Ni" || keyword == "d") {
      float v = 0.0f;
      if (!ReadFloat(tail, v)) continue;
      (keyword == "Ns" ? material.Ns : keyword == "Ni" ? material.Ni : material.d) = v;
    } else if (keyword == "illum") {
      long v = 0;
      // The value is cast to int32_t without a range check.
      if (ReadInt(tail, v)) material.illum = static_cast<int32_t>(v);
    } else if (keyword == "map_Ka") {
      // The map keeps the whole tail, including any options written before the file name.
      material.map_Ka = tail;
    } else if (keyword == "map_Kd") {
      material.map_Kd = tail;
    } else if (keyword == "map_Ks") {
      material.map_Ks = tail;
    } else if (keyword == "map_Ns") {
      material.map_Ns = tail;
    } else if (keyword == "map_d") {
      material.map_d = tail;
    } else if (keyword == "map_Bump" || keyword == "map_bump" || keyword == "bump") {
      material.map_bump = tail;
    }
  }
  // The last material, or the only one, is pushed here.
  materials.push_back(material);
}
