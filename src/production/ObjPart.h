// The ship parts: a named mesh of points with face and edge index lists and named connectors (the
// frames where other parts attach, or where reactors and lights sit), with the ".part" file reader
// and writer. The catalogue parts come from files; the machines' generated parts use the same record.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Part flags. The first five are the designer's; 0x20 is kept by the writer; the top bit marks a
// part generated in code and owned by one object (never a catalogue part).
inline constexpr int32_t kPartCanPitch = 0x01;
inline constexpr int32_t kPartCanHead = 0x02;
inline constexpr int32_t kPartCanRoll = 0x04;
inline constexpr int32_t kPartLeaf = 0x08;
inline constexpr int32_t kPartHull = 0x10;
inline constexpr int32_t kPartHasReactor = 0x20;
inline constexpr int32_t kPartGenerated = INT32_MIN;

// Connector kinds: the direction class of the frame's z column in the low six bits, then what sits
// there. Reactor and Light connectors never take a part.
inline constexpr uint32_t kConnectorYNeg = 0x01;
inline constexpr uint32_t kConnectorYPos = 0x02;
inline constexpr uint32_t kConnectorZNeg = 0x04;
inline constexpr uint32_t kConnectorZPos = 0x08;
inline constexpr uint32_t kConnectorXPos = 0x10;
inline constexpr uint32_t kConnectorXNeg = 0x20;
inline constexpr uint32_t kConnectorDirectionMask = 0x3F;
inline constexpr uint32_t kConnectorReactor = 0x100;
inline constexpr uint32_t kConnectorLight = 0x200;

struct ObjPart;

struct ObjConnector {
  ObjPart* part = nullptr;
  std::string name;
  // The frame in part space: column 2 is the way an attached part points, column 3 the position;
  // the lengths of columns 0 and 1 scale the reactor particles drawn there.
  glm::mat4 matrix = glm::mat4(1.0f);
  uint32_t kind = 0;
  int32_t index = 0;

  // Recomputes the direction bits of kind from column 2; the other bits stay.
  void UpdateKind();
  // kind with its direction bits taken from the direction (each axis beyond +-0.7, strictly).
  static uint32_t KindWithDirection(uint32_t kind, const glm::vec3& direction);
};

struct ObjPart {
  std::string name;
  std::vector<ObjConnector> connectors;
  std::vector<glm::vec4> points;
  std::vector<uint32_t> pointCodes;  // one per point: its place in the part's bounding cube, 8 bits per axis
  std::vector<uint32_t> polygons;    // per polygon: its index count n, then n point indices
  std::vector<uint32_t> quads;
  std::vector<uint32_t> triangles;
  std::vector<uint32_t> edges;  // two indices per edge; rebuilt from the faces before every save
  glm::mat4 anchor = glm::mat4(1.0f);
  int32_t flags = 0;
  int32_t catalogueIndex = 0;

  ObjPart(std::string partName, int32_t index);
  // The connectors point back at their part: a copied part would keep pointing at the original.
  ObjPart(const ObjPart&) = delete;
  ObjPart& operator=(const ObjPart&) = delete;

  // Appends a connector of this part (direction bits recomputed); returns its index.
  int32_t AddConnector(const std::string& connectorName, const glm::mat4& connectorMatrix, uint32_t connectorKind);

  // Reads one file into a part whose lists are empty. Stops at the first short read or impossible
  // count and keeps what was whole so far; faces that name a point the file does not have are
  // dropped. False when any of that happened (the part then holds what could be kept); why, when
  // given, then says what was wrong ("it ends inside its point list", ...), else it is emptied.
  bool Read(std::istream& in, std::string* why = nullptr);
  // Writes the part as version 1. Updates the reactor flag and the edge list first. False when
  // the stream failed.
  bool Write(std::ostream& out);

  // Every distinct undirected edge of the polygons, then the quads, then the triangles, once, in
  // order of first appearance.
  void BuildEdges();
  // From the points' bounding cube (at least one unit wide): (X << 24) | (Y << 16) | (Z << 8) | 0x10
  // with X, Y, Z in 0..255.
  void BuildPointCodes();
  // Empties every list and puts the anchor back to identity; name, flags and index stay.
  void ClearGeometry();
};
