// Seed drivers: reading a seed element and the range driver.
#include "model/SeedDriver.h"

#include "model/Seed.h"

bool IsSeedElementReadable(const SeedItem* seed, int32_t index) {
  if (!seed || !seed->variable || !seed->variable->floatValues || index < 0) return false;
  // The index must lie below valueSize / 4. For example, valueSize 12 allows indices 0 to 2.
  return static_cast<uint64_t>(index) < seed->variable->valueSize / 4;
}

float ReadSeedElement(const SeedItem* seed, bool valid, int32_t index) {
  // Readability is checked again on every read, not only through `valid`.
  return valid && IsSeedElementReadable(seed, index) ? seed->variable->floatValues[index] : 0.0f;
}

SeedDriverKeyframe::SeedDriverKeyframe(fxBase* owner, ParamDesc* target) : KeyFrameDriver(owner, target) {
  AddString("_sSeedName", &_sSeedName);
  AddInt("_iIndex", &_iIndex);
  AddFloat("_fRemap[0]", &_fRemap[0], 0);
  AddFloat("_fRemap[1]", &_fRemap[1], 0);
}

void SeedDriverKeyframe::Lookup() {
  lookedUp = true;
  valid = false;
  if (!seed) {
    // The name is cut before its first ".", "[" or "]", so "Hue.x" searches for "Hue". A found
    // seed is kept, so the search is not repeated.
    const std::string name = _sSeedName.substr(0, _sSeedName.find_first_of(".[]"));
    seed = FindSeed(name.c_str(), nullptr);
  }
  if (seed) valid = IsSeedElementReadable(seed, _iIndex);
}

bool SeedDriverKeyframe::Evaluate(float seconds, float* value) {
  if (!lookedUp) Lookup();
  float keyed = 0.0f;
  // A failed key evaluation counts as an offset of 0.
  if (!KeyFrameDriver::Evaluate(seconds, &keyed)) keyed = 0.0f;
  const float s = ReadSeedElement(seed, valid, _iIndex);
  // For example, remap [2, 4], element 0.25 and keys at 1 give 2 * 0.25 + 2 + 1 = 3.5.
  if (value) *value = (_fRemap[1] - _fRemap[0]) * s + _fRemap[0] + keyed;
  return true;
}

SeedDriverRange::SeedDriverRange(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddString("_sSeedName", &_sSeedName);
  AddInt("_iIndex", &_iIndex);
  AddFloat("_fRemap[0]", &_fRemap[0], 0);
  AddFloat("_fRemap[1]", &_fRemap[1], 0);
}

void SeedDriverRange::Lookup() {
  lookedUp = true;
  valid = false;
  // Passing &_iIndex overwrites the loaded index with the component named in the text.
  if (!seed) seed = FindSeed(_sSeedName.c_str(), &_iIndex);
  if (seed) valid = IsSeedElementReadable(seed, _iIndex);
}

bool SeedDriverRange::IsInRange(float s) const {
  return s >= _fRemap[0] && (s < _fRemap[1] || (s == 1.0f && _fRemap[1] == 1.0f));
}

bool SeedDriverRange::Evaluate(float /*seconds*/, float* value) {
  if (!lookedUp) Lookup();
  // An unreadable element reads as 0, so a range starting at 0 still gives 1.
  if (value) *value = IsInRange(ReadSeedElement(seed, valid, _iIndex)) ? 1.0f : 0.0f;
  return true;
}
