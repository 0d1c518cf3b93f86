// The seed change effect: its command parser and the running of the command list.
#include "production/fxSeedChange.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

// Blanks do not count anywhere in a line; a text saved with CRLF ends or tabs reads the same.
void RemoveBlanks(std::string& line) {
  // Spaces go first, then tabs, CR, VT and FF, so a line made only of blanks ends up empty and is
  // skipped.
  RemoveSpaces(line);
  line.erase(
      std::remove_if(line.begin(), line.end(), [](char c) { return c == '\t' || c == '\r' || c == '\v' || c == '\f'; }),
      line.end());
}

// The decimal integer at the start of text (sign allowed, the rest ignored, 0 without digits),
// negated when asked. Seed numbers are 32-bit: a larger number is held at the nearest end.
int32_t ReadNumber(const std::string& line, const std::string& text, bool negate) {
  // The number is negated before it is held, so "-=2147483648" becomes INT32_MIN and fits without
  // a log line.
  int64_t value = ParseLeadingInteger(text);
  if (negate) value = -value;
  // For example "+=5000000000" is held at 2147483647, and the line is logged with the number used.
  const int64_t held = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  if (held != value) {
    LogPrintf(GetLog(), "[fxSeedChange] %s: number out of range, %lld used\n", line.c_str(),
              static_cast<long long>(held));
  }
  return static_cast<int32_t>(held);
}

bool Ignored(const std::string& name, const std::vector<std::string>& ignores) {
  for (const std::string& pattern : ignores) {
    // The first matching ignore pattern is enough.
    if (WildcardMatch(name, pattern)) return true;
  }
  return false;
}

// A missing variable counts as not writable, the same as a locked one.
bool Writable(const VariableItem* variable) { return variable && (variable->flags & kVariableFlagLocked) == 0; }

// Seed numbers wrap modulo 2^32.
int32_t WrapAdd(int32_t a, int64_t b) {
  // The sum is taken in uint32 and read back as int32, so 2147483647 + 1 gives -2147483648; only
  // the low 32 bits of b count.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

const char* const fxSeedChange::kSeedsHelp =
    " Commands (separated by \\n) : \n"
    " - Ignore : (myseed*) \n"
    " - Add/Sub : myseed*++  myseed*--  myseed*+=k  myseed*-=k \n"
    " - Set : myseed=k \n"
    " - Backup in var : myvar = myseed ";

ClassDesc* fxSeedChange::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSeedChange", &fxSeedChange::Create);
  return &desc;
}

fxBase* fxSeedChange::Create(ClassDesc* desc) { return CreateEffect<fxSeedChange>(desc); }

ClassDesc* fxSeedChange::InitClassDesc() {
  using T = fxSeedChange;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xffffc0b7u;
  desc->AddParam(ParamBool, "ChangeAllAtOnce", NOCTURN_FIELD_OFFSET(T, ChangeAllAtOnce));
  desc->AddParam(ParamFloat, "RepeatStep", NOCTURN_FIELD_OFFSET(T, RepeatStep));
  ParamDesc* seeds = desc->AddParam(ParamString, "Seeds", NOCTURN_FIELD_OFFSET(T, Seeds));
  // A multi-line edit box, since the parser reads one command per line.
  seeds->multiLine = true;
  seeds->SetTooltip(kSeedsHelp);
  return desc;
}

// Patterns are matched against the seeds registered at the time of parsing, and only the names are
// stored, so a seed registered later is never included.
std::vector<fxSeedChange::Command> fxSeedChange::Parse(const std::string& text) {
  std::vector<Command> list;
  std::vector<std::string> ignores;
  std::vector<std::string> lines;
  SplitLines(lines, text);
  for (std::string& line : lines) {
    RemoveBlanks(line);
    if (line.empty()) continue;
    // Ignores pile up as the text is read, so one only affects the lines below it.
    if (line.size() >= 2 && line.front() == '(' && line.back() == ')') {
      ignores.push_back(line.substr(1, line.size() - 2));
      continue;
    }

    std::string pattern;
    int32_t value = 0;
    int32_t kind = kAdd;
    size_t at = 0;
    // The "++"/"--" test comes first, so "seed++" is never taken as "+="; after "+=" a sign is
    // still read, so "x+=-3" steps by -3.
    if (EndsWith(line, "++") || EndsWith(line, "--")) {
      pattern = line.substr(0, line.size() - 2);
      value = line.back() == '+' ? 1 : -1;
    } else if ((at = line.find("+=")) != std::string::npos) {
      // The pattern is everything before the first '+' in the line.
      pattern = line.substr(0, line.find('+'));
      value = ReadNumber(line, line.substr(at + 2), false);
    } else if ((at = line.find("-=")) != std::string::npos) {
      pattern = line.substr(0, line.find('-'));
      value = ReadNumber(line, line.substr(at + 2), true);
    } else if ((at = line.find('=')) != std::string::npos && line.find('*') == std::string::npos) {
      const std::string left = line.substr(0, at);
      const std::string right = line.substr(at + 1);
      VariableItem* variable = FindVariable(left.c_str(), nullptr);
      SeedItem* seed = FindSeed(right.c_str(), nullptr);
      // A backup needs a writable variable on the left and a seed with a variable on the right; it
      // yields one command named after that seed's variable.
      if (Writable(variable) && seed && seed->variable) {
        if (!Ignored(seed->variable->name, ignores)) {
          list.push_back(Command{seed->variable->name, variable->name, 0, kBackup});
        }
        // An ignored seed still uses up the line: it does not go on to be read as a set.
        continue;
      }
      // Any other line sets the seeds named on the left to the number on the right. A seed named
      // there reads as the number 0, which is likely not what was meant: the log says so.
      if (seed && seed->variable) {
        LogPrintf(GetLog(), "[fxSeedChange] %s: %s is no writable variable, so the seeds named so are set to 0\n",
                  line.c_str(), left.c_str());
      }
      // A set's left side is matched as a pattern like the others, so it can reach every seed
      // whose name matches.
      pattern = left;
      value = ReadNumber(line, right, false);
      kind = kSet;
    } else {
      continue;
    }

    // A line such as "++" has nothing left for a pattern and yields no command.
    if (pattern.empty()) continue;
    // One command for each matching seed, in the order of the registry.
    for (SeedItem* seed : SeedManager::List()) {
      if (!seed->variable) continue;
      const std::string& name = seed->variable->name;
      if (WildcardMatch(name, pattern) && !Ignored(name, ignores)) list.push_back(Command{name, {}, value, kind});
    }
  }
  return list;
}

// Seeds is read once per demo start; edits made later reach the list only at the next start.
void fxSeedChange::OnStartDemo() { commands = Parse(Seeds); }

void fxSeedChange::OnItemEnter() {
  // Only a play head that has moved forward starts the list; entering with time equal to the
  // previous time does not.
  if (ownerSequence && ownerSequence->time > ownerSequence->previousTime) StartList(1);
  repeatTimer = RepeatStep;
}

void fxSeedChange::OnItemLeave() {
  // Only a backward move counts. StartList(-1) first completes anything still pending from the
  // forward run, and then the whole list runs reversed; sets and backups skip themselves in that
  // direction, so only the steps are taken back.
  if (!ownerSequence || !(ownerSequence->previousTime > ownerSequence->time)) return;
  StartList(-1);
  StepList(true);
}

void fxSeedChange::OnUpdate() {
  if (RepeatStep > 0.0f) {
    // The min brings the timer down when RepeatStep has been made smaller than what is left.
    repeatTimer = std::min(repeatTimer, RepeatStep) - delta;
    if (repeatTimer < 0.0f) {
      // Back into (0, RepeatStep]: one restart however many periods the frame crossed.
      const double step = RepeatStep;
      const double timer = repeatTimer;
      // With step 0.5 and a timer at -1.1: floor(2.2) + 1 = 3, and 3 × 0.5 - 1.1 = 0.4.
      repeatTimer = static_cast<float>((std::floor(-timer / step) + 1.0) * step + timer);
      // The restart takes its direction from the way the play head is moving at that moment.
      const bool backward = ownerSequence && ownerSequence->previousTime > ownerSequence->time;
      StartList(backward ? -1 : 1);
    }
  }
  // Runs every frame, whether or not a restart happened, which lets a list begun in OnItemEnter go
  // forward.
  StepList(false);
}

bool fxSeedChange::Pending() const { return commandIndex >= 0 && static_cast<size_t>(commandIndex) < commands.size(); }

void fxSeedChange::StartList(int32_t newDirection) {
  // Commands left over run with the old direction before it changes, so a restart never leaves a
  // pass half done.
  if (Pending()) StepList(true);
  direction = newDirection;
  commandIndex = 0;
}

void fxSeedChange::StepList(bool all) {
  while (Pending()) {
    Execute(commands[static_cast<size_t>(commandIndex)]);
    // The index moves on only after its command has run, so Pending stays true until the last
    // command is finished.
    ++commandIndex;
    if (!all && !ChangeAllAtOnce) break;
  }
}

void fxSeedChange::Execute(const Command& command) const {
  // Found by name at run time; a seed missing by now is passed over.
  SeedItem* seed = FindSeed(command.seed.c_str(), nullptr);
  if (!seed) return;
  switch (command.kind) {
    case kAdd: {
      // The product is taken in 64 bits, so a step of INT32_MIN run backwards does not overflow
      // before wrapping; Apply runs only when the number really changes.
      const int32_t number = WrapAdd(seed->seedNumber, static_cast<int64_t>(command.value) * direction);
      if (number != seed->seedNumber) {
        seed->seedNumber = number;
        seed->Apply();
      }
      break;
    }
    case kSet: {
      // Sets and backups are not undone: going backwards they do nothing.
      if (direction != 1) break;
      // With a group base of 100 and k = 5 the target is 105, wrapped like every seed number.
      const int32_t target = WrapAdd(seed->groupBase, command.value);
      if (target != seed->seedNumber) {
        seed->seedNumber = target;
        seed->Apply();
      }
      break;
    }
    case kBackup: {
      if (direction != 1) break;
      VariableItem* variable = FindVariable(command.variable.c_str(), nullptr);
      // The variable is checked again here: it may have become locked since parsing.
      if (Writable(variable) && seed->variable) variable->CopyValuesFrom(seed->variable);
      break;
    }
    default:
      break;
  }
}
