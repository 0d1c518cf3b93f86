// The production's descriptor values and its command-line, launcher and per-frame hooks.
#include "production/DemoHooks.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "model/Seed.h"
#include "platform/KeyState.h"
#include "production/SetupDemo.h"

AppDescriptor* DemoDescriptor = nullptr;
bool RandomSeedTaken = false;
char SeedHexText[kSeedHexTextSize] = {};

namespace {
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// How many hexadecimal digits ParseHexSeed finds in a row in the text (it reads the first 8):
// spaces go, then "0x" or "x".
size_t CountHexDigits(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.compare(0, 2, "0x") == 0) s.erase(0, 2);
  if (!s.empty() && s[0] == 'x') s.erase(0, 1);
  size_t count = 0;
  while (count < s.size() && std::isxdigit(static_cast<unsigned char>(s[count]))) ++count;
  return count;
}

int32_t RandomDemoSeedNow() { return RandomDemoSeed(static_cast<uint32_t>(std::time(nullptr))); }

// The seed as the field shows it; "%X" of a 32-bit value needs at most 8 of the 15 bytes.
void FormatSeedHex(char* text, int32_t seed) {
  std::snprintf(text, kSeedHexTextSize, "%X", static_cast<unsigned>(static_cast<uint32_t>(seed)));
}
}  // namespace

void FillDemoDescriptor(AppDescriptor& descriptor) {
  descriptor.title = "Kalmeria 2023 - Lumicraft - NOCTURN";
  descriptor.shortName = "NOCTURN";
  descriptor.dataFolder = "DataFarvoyage";
  descriptor.archivePath = "./Lumicraft-Nocturn.sts";
  descriptor.loadingListPath = "csv/demo.csv";
  descriptor.sequencePath = "seq/_DemoFull_.seq";
  descriptor.launcherWidth = 500;
  descriptor.launcherHeight = 400;
  descriptor.framebufferFlags = 0x400;
  descriptor.commandLineHook = ParseDemoCommandLine;
  descriptor.launcherOptionsHook = DrawDemoLauncherOptions;
  descriptor.setupHook = SetupDemo;
  descriptor.frameHook = PollSeedKeys;
  DemoDescriptor = &descriptor;
}

int32_t RandomDemoSeed(uint32_t timeSeconds) {
  const uint32_t reversed = SeedByteSwap(SeedNextState(timeSeconds));
  return static_cast<int32_t>(reversed) % 1000000;
}

void ParseDemoCommandLine(const std::string& commandLine) {
  if (Contains(commandLine, "-random") && !RandomSeedTaken) {
    DemoSeed = RandomDemoSeedNow();
    RandomSeedTaken = true;
  }
  const size_t seedSwitch = commandLine.find("-seed");
  if (seedSwitch != std::string::npos) {
    const std::string text = commandLine.substr(seedSwitch + 5);
    DemoSeed = ParseHexSeed(text);
    // Said once per text (the launcher calls this every frame with the same command line).
    static std::string reported;
    const size_t digits = CountHexDigits(text);
    if ((digits == 0 || digits > 8) && reported != commandLine) {
      reported = commandLine;
      if (digits == 0)
        LogPrintf(GetLog(), "[Demo] -seed is followed by no hexadecimal digit; seed %X is used\n",
                  static_cast<uint32_t>(DemoSeed));
      else
        LogPrintf(GetLog(), "[Demo] -seed has %zu hexadecimal digits, more than 8: it is cut to seed %X\n", digits,
                  static_cast<uint32_t>(DemoSeed));
    }
  }
  if (Contains(commandLine, "-loop")) LoopMode = true;
  if (DemoDescriptor) {
    DemoDescriptor->loopEnabled = LoopMode;
    DemoDescriptor->loopEndFrame = LoopMode ? kDemoLoopEndFrame : 0;
  }
}

std::string DrawDemoLauncherOptions(std::string& out, const std::string& commandLine) {
  ParseDemoCommandLine(commandLine);
  FormatSeedHex(SeedHexText, DemoSeed);

  ImGui::SetNextItemWidth(64.0f);
  // The buffer size bounds the edit: at most 14 characters, whatever is typed or pasted.
  if (ImGui::InputText("Seed (hexa)", SeedHexText, sizeof(SeedHexText))) DemoSeed = ParseHexSeed(SeedHexText);
  if (ImGui::Button("Seed Random")) DemoSeed = RandomDemoSeedNow();
  if (ImGui::Button("Seed Kalmeria")) DemoSeed = BaseSeed;
  ImGui::Checkbox("Loop (infinite travels)", &LoopMode);

  out.clear();
  if (DemoSeed != BaseSeed) {
    // The seed's own digits, not the raw field text: whatever was typed (spaces, other switches)
    // must not reach the command line.
    char hex[kSeedHexTextSize] = {};
    FormatSeedHex(hex, DemoSeed);
    out += " -seed";
    out += hex;
  }
  if (LoopMode) out += " -loop";
  return out;
}

void PollSeedKeys() {
  if (platform::IsKeyReported(GLFW_KEY_KP_ADD) || platform::IsKeyReported(GLFW_KEY_PAGE_DOWN))
    SeedManager::NextSeed();
  else if (platform::IsKeyReported(GLFW_KEY_KP_SUBTRACT) || platform::IsKeyReported(GLFW_KEY_PAGE_UP))
    SeedManager::PreviousSeed();
}
