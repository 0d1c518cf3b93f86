// Effect properties: the JSON blocks of an item's "FX" object written into the effect's fields
// through its class descriptors, the drivers rebuilt from "_apAttribDrivers", saving back into
// JSON values, and the driver list operations the loader, the editor and some effects use.
#include <algorithm>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/fxBase.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/SafeJson.h"

namespace {

// Stores one JSON value into a leaf field by the descriptor's type. False when the value's kind
// cannot become that type (the field keeps its value). Null converts to false, 0 or "".
bool StoreParamValue(fxBase& fx, const ParamDesc& desc, const Json::Value& block, const std::string& key) {
  // The value is fetched here only to tell null apart; the typed reads below go back to block and
  // key.
  const Json::Value& value = JsonMember(block, key);
  const bool isNull = value.isNull();
  switch (desc.type) {
    case ParamBool: {
      bool b = false;
      if (!isNull && !JsonReadBool(block, key, b)) return false;
      WriteParamBool(&fx, desc, b);
      return true;
    }
    case ParamIntSlider:
    case ParamInt:
    case ParamEnum: {
      int32_t i = 0;
      if (!isNull && !JsonReadInt(block, key, i)) return false;
      // Integers are clamped to the descriptor's range before the write; floats below are stored
      // as read, with no clamp.
      WriteParamScalar<int32_t>(&fx, desc, ClampParamInt(desc, i));
      return true;
    }
    case ParamFloat: {
      float f = 0.0f;
      if (!isNull && !JsonReadFloat(block, key, f)) return false;
      WriteParamScalar<float>(&fx, desc, f);
      return true;
    }
    case ParamString:
    case ParamFilePath: {
      std::string text;
      if (!isNull && !JsonReadString(block, key, text)) return false;
      // Paths are normalized before they are stored, so a later save writes the normalized text,
      // not the loaded one.
      if (desc.type == ParamFilePath) NormalizeDataPath(text);
      if (std::string* field = ParamStringField(&fx, desc)) *field = text;
      return true;
    }
    default:
      return true;  // composites and non-values carry nothing of their own
  }
}

const char* ClassNameOf(const fxBase& fx) { return fx.descriptor ? fx.descriptor->className.c_str() : "?"; }

}  // namespace

void fxBase::LoadProperties(const Json::Value& block) {
  if (!block.isObject() || !descriptor) return;
  // Member names come in ascending byte order, which some classes rely on (a shader compiles
  // when "Shaders/Vertex" arrives, after the other stage paths).
  for (const std::string& memberName : JsonMemberNames(block)) {
    // The rename works on a copy: the lookup uses the renamed key while the read and the log keep
    // the stored name.
    std::string key = memberName;
    RenamePropertyKey(key);
    ParamDesc* desc = descriptor->FindParam(key);
    if (!desc) continue;
    if (!StoreParamValue(*this, *desc, block, memberName)) {
      LogPrintf(GetLog(), "[Fx] %s \"%s\": property \"%s\" has a value of the wrong kind, kept %s\n",
                ClassNameOf(*this), Name.c_str(), memberName.c_str(), "its previous value");
      continue;
    }
    // The hook runs once per stored member, in member order, and never for a skipped or refused
    // one.
    OnPropertyLoaded(desc);
  }
}

void fxBase::LoadAttribDrivers(const Json::Value& propertiesBlock) {
  // Existing drivers are deleted first even with no list or no descriptor, so a load replaces the
  // driver set.
  ClearAttribDrivers();
  const Json::Value& list = JsonMember(propertiesBlock, "_apAttribDrivers");
  if (descriptor) {
    for (const Json::Value* element : JsonListElements(list)) {
      std::string name = JsonGetString(*element, "_attribName", "");
      RenamePropertyKey(name);
      ParamDesc* desc = descriptor->FindParam(name);
      if (!desc) {
        LogPrintf(GetLog(), "[Fx] %s \"%s\": driver for unknown property \"%s\" skipped\n", ClassNameOf(*this),
                  Name.c_str(), name.c_str());
        continue;
      }
      // The type is an 8-bit code held in a JSON integer: only its low byte counts.
      const auto type = static_cast<uint8_t>(JsonGetInt(*element, "_eType", 0));
      // Because of the byte cast a stored 257 is read as type 1; codes at or above DriverTypeCount
      // are logged and skipped.
      if (type >= DriverTypeCount) {
        LogPrintf(GetLog(), "[Fx] %s \"%s\": driver of unknown type %d for \"%s\" skipped\n", ClassNameOf(*this),
                  Name.c_str(), static_cast<int>(type), name.c_str());
        continue;
      }
      NoneDriver* driver = CreateAttribDriver(this, type, desc);
      if (!driver) continue;
      driver->Load(*element);
      // The list takes ownership; drivers keep their JSON order, which is the order ApplyDrivers
      // runs them in.
      drivers.emplace_back(driver);
    }
  }
  // An effect past FxStateCreated is asked to ReInit, so its next update reruns the state steps
  // with the new drivers.
  if (state > FxStateCreated) reInitRequest = true;
}

void fxBase::SaveParam(Json::Value& target, const ParamDesc& desc) {
  // A composite saves only its leaves, flattened into the same object under each leaf's own name.
  if (desc.HasChildren()) {
    for (const auto& child : desc.children) SaveParam(target, *child);
    return;
  }
  // A property whose driver has keys is not written as a plain value; the driver's entry in
  // _apAttribDrivers carries it.
  if (NoneDriver* driver = FindDriver(&desc); driver && driver->HasKeys()) return;
  switch (desc.type) {
    case ParamBool:
      JsonSetMember(target, desc.name, Json::Value(ReadParamBool(this, desc)));
      break;
    case ParamIntSlider:
    case ParamInt:
    case ParamEnum:
      JsonSetMember(target, desc.name, Json::Value(ReadParamScalar<int32_t>(this, desc)));
      break;
    case ParamFloat:
      JsonSetMember(target, desc.name, Json::Value(static_cast<double>(ReadParamScalar<float>(this, desc))));
      break;
    case ParamString:
    case ParamFilePath:
      if (const std::string* text = ParamStringField(static_cast<const void*>(this), desc))
        JsonSetMember(target, desc.name, Json::Value(*text));
      break;
    default:
      break;
  }
}

void fxBase::SavePropertyBlocks(Json::Value& properties, Json::Value& dynamicProperties) {
  for (const ClassDesc* desc = descriptor; desc; desc = desc->parent) {
    // The walk goes from the most derived class up through parent, each level writing to
    // properties when shared, else to dynamicProperties.
    Json::Value& target = desc->IsShared() ? properties : dynamicProperties;
    for (const auto& param : desc->params) SaveParam(target, *param);
  }
}

void fxBase::SaveProperties(Json::Value& properties, Json::Value& dynamicProperties) {
  SavePropertyBlocks(properties, dynamicProperties);
  // With no drivers nothing is written, so an _apAttribDrivers member already in properties stays
  // as it was.
  if (drivers.empty()) return;
  Json::Value list(Json::arrayValue);
  for (const auto& driver : drivers) {
    Json::Value entry(Json::objectValue);
    driver->Save(entry);
    list.append(entry);
  }
  // The driver list always goes into properties, whichever block the driven properties were saved
  // to.
  JsonSetMember(properties, "_apAttribDrivers", list);
}

void fxBase::ClearAttribDrivers() { drivers.clear(); }

void fxBase::AddDriver(NoneDriver* driver) {
  if (driver) drivers.emplace_back(driver);
}

void fxBase::RemoveDriver(NoneDriver* driver) {
  // Matches by raw pointer; the erase deletes the driver, so the caller's pointer dangles
  // afterwards. An unknown pointer changes nothing.
  const auto it = std::find_if(drivers.begin(), drivers.end(), [driver](const auto& d) { return d.get() == driver; });
  if (it != drivers.end()) drivers.erase(it);
}

NoneDriver* fxBase::FindDriver(const ParamDesc* desc) const {
  for (const auto& driver : drivers) {
    // The first driver whose target is this exact descriptor wins, so at most one driver per
    // property is ever returned.
    if (driver->target == desc) return driver.get();
  }
  return nullptr;
}

NoneDriver* fxBase::SetDriverType(ParamDesc* desc, int32_t type) {
  NoneDriver* current = FindDriver(desc);
  // No driver counts as type 0, so asking for type 0 when none exists returns null straight away.
  const int32_t currentType = current ? static_cast<int32_t>(current->_eType) : 0;
  if (type == currentType) return current;
  if (type == DriverNone) {
    RemoveDriver(current);
    return nullptr;
  }
  // Codes outside a byte are refused here rather than cut to their low byte as the loader does.
  if (type < 0 || type > 255) return nullptr;
  NoneDriver* driver = CreateAttribDriver(this, static_cast<uint8_t>(type), desc);
  if (!driver) return nullptr;
  // A replacement inherits min, max, period and phase before the old driver is deleted; a new one
  // takes the descriptor's range, e.g. int slider 0..10 becomes 0.0..10.0.
  if (current) {
    driver->_fMin = current->_fMin;
    driver->_fMax = current->_fMax;
    driver->_fPeriod = current->_fPeriod;
    driver->_fPhase = current->_fPhase;
    RemoveDriver(current);
  } else if (desc && desc->range) {
    if (desc->type == ParamIntSlider) {
      driver->_fMin = static_cast<float>(desc->range->minInt);
      driver->_fMax = static_cast<float>(desc->range->maxInt);
    } else {
      driver->_fMin = desc->range->min;
      driver->_fMax = desc->range->max;
    }
  }
  // A keyframed bool steps between its keys.
  if (type == DriverKeyframe && desc && desc->type == ParamBool)
    static_cast<KeyFrameDriver*>(driver)->_eInterpolation = InterpNone;
  driver->requestedType = driver->_eType = static_cast<uint8_t>(type);
  drivers.emplace_back(driver);
  return driver;
}

void fxBase::ApplyDrivers() {
  for (const auto& driver : drivers) driver->ApplyToProperty();
}
