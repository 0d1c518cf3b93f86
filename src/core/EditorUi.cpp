// Editor helpers: the editors' font with the merged icon font, icon text and the record of drawn
// items.
#include "core/EditorUi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "core/LogConsole.h"

namespace {
bool recording = false;
std::vector<EditorItem>& Items() {
  static std::vector<EditorItem> items;
  return items;
}
}  // namespace

std::string Utf8Icon(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Read where Debian installs them (scripts/setup), never copied into the tree. Licences:
// - Material Icons: Apache License 2.0, Copyright 2014-2020 Material Design Authors and 2019-2022
//   Jossef Harush (/usr/share/doc/fonts-material-design-icons-iconfont/copyright).
// - Font Awesome 4.7: SIL Open Font License 1.1, Copyright 2012-2018 Dave Gandy
//   (/usr/share/doc/fonts-font-awesome/copyright).
const EditorIconFont kEditorIconFonts[2] = {
    {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf", 0xE000, 0xF8FF, 12.0f, 3.0f},
    {"/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf", 0xF000, 0xF2FF, 12.0f, 1.0f}};

namespace {

constexpr float kEditorFontPixels = 13.0f;  // the size of Dear ImGui's default font
constexpr ImWchar kTriangleWaveIcon = 0xF15F;
constexpr int kIconCell = 12;

// One and a half periods of a triangle wave, anti-aliased, into the atlas's alpha pixels (before the
// renderer asks for the texture, which it converts from them).
void DrawTriangleWave(ImFontAtlas* atlas, const ImFontAtlasCustomRect& rect) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
  if (!pixels || !rect.IsPacked()) return;
  const float points[5][2] = {{0.5f, 8.5f}, {3.25f, 2.5f}, {6.0f, 8.5f}, {8.75f, 2.5f}, {11.5f, 8.5f}};
  for (int y = 0; y < rect.Height; ++y) {
    for (int x = 0; x < rect.Width; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float nearest = 1e9f;
      for (int k = 0; k + 1 < 5; ++k) {
        const float ax = points[k][0], ay = points[k][1];
        const float dx = points[k + 1][0] - ax, dy = points[k + 1][1] - ay;
        const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float ex = px - ax - t * dx, ey = py - ay - t * dy;
        nearest = std::min(nearest, std::sqrt(ex * ex + ey * ey));
      }
      const float alpha = std::clamp(1.6f - nearest, 0.0f, 1.0f);  // a stroke about 2 pixels wide
      pixels[(rect.Y + y) * width + rect.X + x] = static_cast<unsigned char>(alpha * 255.0f + 0.5f);
    }
  }
}

uint32_t BigEndian(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// True when the bytes are a TrueType or OpenType font whose table directory lies inside them and
// names the tables a glyph lookup reads. The font reader checks none of this: a cut or damaged
// file would stop the atlas build by assertion or read past the buffer.
bool IsWholeFont(const unsigned char* data, size_t size) {
  if (size < 12) return false;
  const uint32_t version = BigEndian(data, 4);
  if (version != 0x00010000u && std::memcmp(data, "true", 4) != 0 && std::memcmp(data, "OTTO", 4) != 0) return false;
  const size_t tables = BigEndian(data + 4, 2);
  if (12 + 16 * tables > size) return false;
  bool cmap = false, head = false, hhea = false, hmtx = false, maxp = false, glyf = false, loca = false, cff = false;
  for (size_t t = 0; t < tables; ++t) {
    const unsigned char* entry = data + 12 + 16 * t;
    const uint64_t offset = BigEndian(entry + 8, 4), length = BigEndian(entry + 12, 4);
    if (offset + length > size) return false;
    const std::string tag(reinterpret_cast<const char*>(entry), 4);
    cmap |= tag == "cmap";
    head |= tag == "head";
    hhea |= tag == "hhea";
    hmtx |= tag == "hmtx";
    maxp |= tag == "maxp";
    glyf |= tag == "glyf";
    loca |= tag == "loca";
    cff |= tag == "CFF ";
  }
  return cmap && head && hhea && hmtx && maxp && ((glyf && loca) || cff);
}

// The whole file in a buffer of ImGui's allocator (the atlas frees it); null when it cannot be read
// or is not a whole font.
void* ReadFontFile(const char* path, int& size) {
  size = 0;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff length = in.tellg();
  if (length < 12 || length > (64 << 20)) return nullptr;
  void* data = ImGui::MemAlloc(static_cast<size_t>(length));
  in.seekg(0);
  in.read(static_cast<char*>(data), length);
  if (!in || !IsWholeFont(static_cast<const unsigned char*>(data), static_cast<size_t>(length))) {
    ImGui::MemFree(data);
    return nullptr;
  }
  size = static_cast<int>(length);
  return data;
}

// The ranges must outlive the atlas build.
const ImWchar* IconRange(size_t font) {
  static ImWchar ranges[2][3] = {};
  ranges[font][0] = kEditorIconFonts[font].first;
  ranges[font][1] = kEditorIconFonts[font].last;
  return ranges[font];
}

}  // namespace

int32_t AddEditorFonts(ImFontAtlas* atlas, const char* materialPath, const char* awesomePath) {
  if (!atlas) return 0;
  atlas->AddFontDefault();
  const char* paths[2] = {materialPath, awesomePath};
  int32_t merged = 0;
  for (size_t k = 0; k < 2; ++k) {
    if (!paths[k]) continue;  // left out on purpose
    int size = 0;
    void* data = ReadFontFile(paths[k], size);
    if (!data) {
      LogPrintf(GetLog(), "[Editor] icon font %s not found or not a font: its icons draw as boxes\n", paths[k]);
      continue;
    }
    ImFontConfig icons;
    icons.MergeMode = true;
    icons.PixelSnapH = true;
    // Icons keep one width, so that rows of icon buttons line up.
    icons.GlyphMinAdvanceX = kEditorFontPixels;
    icons.GlyphOffset = ImVec2(0.0f, kEditorIconFonts[k].offsetY);
    // A code point that an earlier font already has keeps that font's glyph.
    atlas->AddFontFromMemoryTTF(data, size, kEditorIconFonts[k].pixels, &icons, IconRange(k));
    ++merged;
  }
  // The triangle wave's code point has no fitting glyph in any icon font Debian ships: we draw our own.
  const int triangleRect = merged ? atlas->AddCustomRectFontGlyph(atlas->Fonts[0], kTriangleWaveIcon, kIconCell,
                                                                  kIconCell, kEditorFontPixels, ImVec2(0.0f, 1.0f))
                                  : -1;
  // Tables that the font reader refuses fail the whole atlas: the default font is then kept alone.
  if (!atlas->Build()) {
    atlas->Clear();
    atlas->AddFontDefault();
    atlas->Build();
    LogPrintf(GetLog(), "[Editor] the icon fonts could not be read: icons draw as boxes\n");
    return 0;
  }
  if (triangleRect >= 0) DrawTriangleWave(atlas, *atlas->GetCustomRectByIndex(triangleRect));
  return merged;
}

void SetEditorItemRecording(bool on) {
  recording = on;
  Items().clear();
}
bool IsEditorItemRecording() { return recording; }

void NoteEditorItem(const std::string& label) {
  if (!recording) return;
  Items().push_back({label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void ClearEditorItems() { Items().clear(); }
const std::vector<EditorItem>& EditorItems() { return Items(); }

const EditorItem* FindEditorItem(const std::string& label) {
  for (const EditorItem& item : Items())
    if (item.label == label) return &item;
  return nullptr;
}
