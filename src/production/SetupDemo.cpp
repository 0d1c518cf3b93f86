// Production setup: the named variables and seed items through which the timeline's shaders,
// drivers and effects read the generated journey. Everything is created before the configurations
// are read, so that the seed configuration's apply generates each seed once with its configured
// numbers and offsets, and the tweak variable exists before any seed links to it.
#include "production/SetupDemo.h"

#include "core/StaticObjects.h"
#include "effects/FxClassRegistry.h"
#include "effects/SeedTexShader.h"
#include "model/Seed.h"
#include "model/SeedString.h"
#include "model/SeedTexture.h"
#include "model/Variable.h"
#include "model/VariableTexture.h"
#include "production/PlanetCard.h"
#include "production/ProductionStaticObjects.h"
#include "production/fxBootText.h"
#include "production/fxBufferSeedNames.h"
#include "production/fxCameraNocturn.h"
#include "production/fxHuds.h"
#include "production/fxImageBreak.h"
#include "production/fxLineExpansion.h"
#include "production/fxMotionQuads.h"
#include "production/fxObjBase.h"
#include "production/fxObjExplorer.h"
#include "production/fxObjFlag.h"
#include "production/fxObjRoad.h"
#include "production/fxObjSatellite.h"
#include "production/fxObjSpaceship.h"
#include "production/fxObjTerraform.h"
#include "production/fxObjTerrarium.h"
#include "production/fxObjTrain.h"
#include "production/fxSeedChange.h"
#include "production/fxSetupNocturn.h"
#include "production/fxVectorElectron.h"
#include "production/fxVirusExpansion.h"

namespace {

// The shadow map's render target: two 8-bit channels, one colour attachment.
constexpr uint32_t kMapShadowFlags = 0x4401u;
constexpr int32_t kMapShadowSize = 1024;
// The landscape skybox: a linear two-sided target per face, generated at this size unless its
// configuration entry gives a "size".
constexpr int32_t kLandSkyboxSize = 1024;

// Registers the variable and returns the same pointer with its own type. This lets the caller keep
// setting it up in one expression, such as the shadow map's clear colour or the fade-in's start
// value.
template <typename Kind>
Kind* AddVariable(Kind* variable) {
  VariableManager::Register(variable);
  return variable;
}

// Gives the seed the current start number before it is registered. It returns the seed with its
// own type, so a call can be wrapped directly in Link.
template <typename Kind>
Kind* AddSeed(Kind* seed) {
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  return seed;
}

// Builds the full lookup name of one tweak component (for example "EndVirus" gives
// "Demo_Tweak.EndVirus") and links the seed to it with the given trigger value. The Demo_Tweak
// variable must already be registered, which CreateVariables does before CreateSeeds runs.
void Link(SeedItem* seed, const char* tweak, int32_t trigger) {
  const std::string name = std::string("Demo_Tweak.") + tweak;
  SeedItem::LinkVariable(seed, trigger, name.c_str());
}

// Registers ten variables. Demo_Tweak comes last, and SetupDemo checks for that name to tell
// whether the whole vocabulary has already been made.
void CreateVariables() {
  AddVariable(new VariableTexture("Var_Tex1", 1, nullptr));
  auto* shadow = AddVariable(new VariableTextureBuf("Var_MapShadow", kMapShadowSize, kMapShadowSize, kMapShadowFlags));
  // Cleared once so that an unwritten shadow map reads as "lit" (0.5 in its second channel).
  shadow->framebuffer.clearColor = glm::vec4(0.0f, 0.5f, 0.0f, 0.0f);
  // The current binding is saved before the shadow framebuffer is bound and is restored after the
  // clear. Without this, the shadow target would stay bound for whatever draws next.
  FramebufferBinding saved;
  shadow->framebuffer.Bind(saved);
  shadow->framebuffer.Clear();
  Framebuffer::RestoreBinding(saved);

  AddVariable(new VariableFloat("Var_Hud", "alpha"));
  // Component names are separated by bars. This one has fifteen: the right, up and at axes, then
  // centre and size, each as X, Y and Z.
  AddVariable(new VariableFloat(
      "Var_Ship", "RightX|RightY|RightZ|UpX|UpY|UpZ|AtX|AtY|AtZ|CenterX|CenterY|CenterZ|SizeX|SizeY|SizeZ"));
  AddVariable(new VariableFloat("Var_ExplorerTraces",
                                "PosX|PosZ|DirX|DirZ|Leni|Lenf|Tanm|Tanr|PosX|PosZ|DirX|DirZ|Leni|Lenf|Tanm|Tanr"));
  AddVariable(new VariableFloat("Var_Cam",
                                "PosX|PosY|PosZ|RightX|RightY|RightZ|UpX|UpY|UpZ|AtX|AtY|AtZ|RotDegX|RotDegY|RotDegZ"));
  AddVariable(new VariableFloat("Var_LaboShape", "ArmBoxDepth|ArmCylDepth|ArmCylHeight|ArmCylRotX|ArmCylRotY"));
  AddVariable(new VariableFloat("Var_EyeRot", "rotx|roty|amount"));
  // Registered with an empty component list, but its first value is still set to 1 right away.
  auto* fadeIn = AddVariable(new VariableFloat("Var_Fadein", ""));
  fadeIn->values[0] = 1.0f;
  AddVariable(new VariableInt("Demo_Tweak", "EndVirus|EndHud|EndSpace|StartPlanet"));
}

// Creates every seed item in a fixed order. The texture file seeds receive the address of one of
// the two settings, or nullptr when they take none. The CreateSeed helpers return the seed, so
// each call can be passed straight to Link.
void CreateSeeds(const TextureSettings& clamped, const TextureSettings& tiled) {
  // Laboratory and virus.
  AddSeed(new SeedTexFile("Labo_TexMetal", 8, nullptr));
  AddSeed(new SeedTexFile("Labo_TexFloor", 17, nullptr));
  AddSeed(new SeedTexFile("Labo_TexWall", 17, nullptr));
  CreateSeedFloat("Labo_Shape",
                  "labo_sizex|labo_sizey|labo_sizez|tube_radius|tube_height|tube_refractive|tube_reflective|"
                  "tube_shinny|liquid_height|arm_width|arm_height|arm_surfacesin|desk_papernb|desk_paperseed|"
                  "wall_left|wall_right|wall_top|cam_path|logo_emissive|gridmap_scale|gridmap_alpha|gridmap_color|"
                  "arm_depthB|arm_heightB|arm_rotB|arm_liquidlen|||||");
  CreateSeedFloat("Labo_Pick",
                  "cam_zoom|tige_height|labo_sizez|tube_radius|tube_height|tube_refractive|tube_reflective|"
                  "tube_shinny|liquid_height|socle_bool|sticker_bool|sticker_seed|sticker_height|sticker_size|"
                  "floor_reflective|liquid_height|liquid_color|cam_seed|paper_seed|paper_count|warning_seed|"
                  "logo_seed||||||||||");
  CreateSeedFloat("Labo_Drop", "cam_seed|||||");
  CreateSeedInt("Labo_Tube", "shape0|shape1");
  AddSeed(new SeedTexFile("Virus_TexMap", 8, nullptr));
  AddSeed(new SeedTexFile("Virus_TexLogo", 8, &clamped));
  AddSeed(new SeedTexFile("Virus_TexCell", 5, &clamped));
  // Each virus seed is linked to the EndVirus tweak with trigger 1. The HUD and space seeds do the
  // same with their own tweak component.
  Link(CreateSeedColor("Virus_Color", "low0|low1|high0|high1"), "EndVirus", 1);
  Link(CreateSeedFloat("Virus_Atom",
                       "particle_amount|particle_speed|particle_blur|particle_size|background_reso|background_u|"
                       "background_v|allo_out|allo_mid|allo_center|allo_fadeout|11|12|13|14|15"),
       "EndVirus", 1);
  Link(CreateSeedFloat("Virus_Adn",
                       "id0|posx0|posy0|rot0|id1|posx1|posy1|rot1|id2|posx2|posy2|rot2|id3|posx3|posy3|rot3|id4|"
                       "posx4|posy4|size4|id5|posx5|posy5|size5|"),
       "EndVirus", 1);
  CreateSeedFloat("Virus_Expand",
                  "seed|centerx|centery|explosion_seed|explosion_height|rayofgod|textL|textR|flow_amplitude|"
                  "flow_frequency|flow_rotation");

  // HUD, flag, escape, exploration, corridor and space.
  AddSeed(new SeedTexFile("Hud_TexWarning", 4, &clamped));
  AddSeed(new SeedTexFile("Hud_TexLayer", 6, &clamped));
  Link(CreateSeedColor("Hud_Color", "low|mid|high"), "EndHud", 1);
  CreateSeedFloat("Hud_Shape", "seed|decalx|decaly|seedx|seedy|seedz|seedw|alpha");
  CreateSeedColor("Flag_Color", "flag0|flag1|flag2");
  CreateSeedTexShader("Flag_Tex");
  CreateSeedFloat("Escape_Nasa", "human_bool|human_posx|human_mirrorx|desk_papernb|desk_paperseed||||||||||||");
  AddSeed(new SeedTexFile("Escape_TexShadow", 5, nullptr));
  CreateSeedFloat("Escape_Takeoff",
                  "cam1_seed|cam2_seed|cam3_seed|ship2|ship3|satellite1|satellite2|satellite3|satellite4|ramp_seed");
  CreateSeedFloat("Explore_Shape", "lines_motion|flag_wind||||||||||");
  CreateSeedFloat("Corridor_Shape",
                  "radius|wall_rotup|wall_rotdw|divider_x|divider_y|window_round|door_center|tuyau_height|"
                  "tuyau_turn|lighting|tuyau_radius|tuyau_motion||");
  AddSeed(new SeedTexFilePbr("Corridor_TexWall", 7));
  AddSeed(new SeedTexFilePbr("Corridor_TexDoor", 6));
  AddSeed(new SeedTexFilePbr("Corridor_TexFloor", 4));
  Link(CreateSeedColor("Space_Color", "sun0|sun1|sun2"), "EndSpace", 1);
  Link(CreateSeedFloat("Space_Shape",
                       "color_r|color_g|color_b|color_pow|mask_pow|sun_nb|sun_dx|sun_dy|sun_dz|sun1_i|sun2_i|"
                       "sun1_seed|sun2_seed|stars_amount|asteroids|"),
       "EndSpace", 1);
  // AddSeed's typed return lets a texture file seed be linked in the same statement.
  Link(AddSeed(new SeedTexFile("Space_TexOrganic", 21, &tiled)), "EndSpace", 1);

  // Planet: one below its configured number by default, where the "StartPlanet" tweak applies.
  SeedGroupBase = -1;
  Link(CreateSeedColor("Planet_Color",
                       "water1|water2|land1|land2|mountain1|mountain2|cloud1|cloud2|atmosphere1|atmosphere2|ring1|"
                       "ring2|moon1|moon2|moon3|trees|towers|"),
       "StartPlanet", -1);
  Link(CreateSeedFloat("Planet_Ring", "nb|start|end|scale|offset|land_rotx|land_rotz"), "StartPlanet", -1);
  Link(CreateSeedFloat("Planet_Moon", "nb|moon1|moon2|moon3|height1|height2|height3|rot1|rot2|rot3"), "StartPlanet",
       -1);
  Link(CreateSeedFloat("Planet_Shape",
                       "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|atmosphere_pow|"
                       "sun_pow|floor_height|floor_bump|horizon_scatter|mountain_smooth||||||"),
       "StartPlanet", -1);
  Link(AddSeed(new SeedTexFile("Planet_TexLand", 8, &tiled)), "StartPlanet", -1);
  Link(AddSeed(new SeedTexFile("Planet_TexWater", 8, &tiled)), "StartPlanet", -1);
  Link(AddSeed(new SeedTexFile("Planet_TexCloud", 8, &tiled)), "StartPlanet", -1);
  Link(AddSeed(new SeedTexFile("Planet_TexMoon", 4, &tiled)), "StartPlanet", -1);
  Link(CreateSeedTexShader("Planet_TexMap"), "StartPlanet", -1);
  // Its generation only empties the texts; the planet card refills them after every generation.
  auto* planetString =
      AddSeed(new SeedString("Planet_String", "intro|analysis|laboratory|planet|seed|system|nextseed"));
  planetString->LoadWordList("font/common-syllables.txt");
  planetString->changeCallback = &BuildPlanetCard;
  Link(planetString, "StartPlanet", -1);
  Link(CreateSeedTexShader("Planet_LandMap"), "StartPlanet", -1);
  Link(CreateSeedTexCubeShader("Planet_LandSkybox", kLandSkyboxSize), "StartPlanet", -1);

  // Eyes (also one below) and objects.
  SeedGroupBase = -1;
  CreateSeedColor("Eye_Color", "||||||||||||||||||");
  CreateSeedFloat("Eye_Shape", "||||||||||||||||||");
  AddSeed(new SeedTexFile("Eye_TexIris", 8, nullptr));
  AddSeed(new SeedTexFile("Eye_TexSkin", 8, nullptr));
  // Back to 0 for the object seeds, after the two groups created at -1.
  SeedGroupBase = 0;
  AddSeed(new SeedTexFilePbr("ObjB_Tex", 12));
  AddSeed(new SeedTexFilePbr("ObjW_Tex", 12));
  // Eight object shape seeds, each with a single "seed" component.
  for (const char* name : {"ObjB_Ship_Shape", "ObjW_Explorer_Shape", "ObjW_Terraform_Shape", "ObjW_Terrarium_Shape",
                           "ObjW_Train_Shape", "ObjW_Road_Shape", "ObjW_Satellite_Shape", "ObjW_Screen_Shape"})
    CreateSeedFloat(name, "seed");
  CreateSeedFloat("Obj_Desk_Shape",
                  "plateau_height|plateau_rot|pied_px|pied_pz|pied_sx|pied_sz|pied_rot|pied_stepx|pied_stepz|"
                  "pied_curvf|pied_curvo|pied_roto|screen_size|screen_height|screen_rot|tige_width|screens");
}

// The spaceship's own descriptor adds neither its colour nor its one parameter: the setup does.
void CompleteSpaceshipClassDesc() {
  // The spaceship descriptor is completed here, before its InitClassDesc is called and it is
  // registered in SetupDemo's loop.
  ClassDesc* desc = fxObjSpaceship::GetClassDesc();
  desc->color = 0xff1c3b5au;
  // The lookup by name keeps a second start-up in the same process from adding the parameter
  // twice.
  if (!desc->FindParam("AutoOrientDelay"))
    desc->AddParam(ParamFloat, "AutoOrientDelay", NOCTURN_FIELD_OFFSET(fxObjSpaceship, AutoOrientDelay));
}

}  // namespace

// The order is: exit release entries, then effect classes, then variables and seeds (once only),
// then both configurations. The configurations come last because the seed configuration's apply
// generates seeds that rely on the tweak variable, the links and the planet card callback made
// before it.
void SetupDemo(FxClassRegistry& registry) {
  // Fills in the production's release entries in the shared static object registry before any of
  // those objects can be made.
  RegisterProductionStaticObjects(StaticObjects());

  // The production's classes take the ids after the engine's, in this order. A second start-up in
  // the same process (tests) finds them registered already.
  auto add = [&registry](ClassDesc* desc) {
    if (!registry.Find(desc->className)) registry.Register(desc);
  };
  // fxHuds and fxObjBase come ahead of the list, so they take the first of the production's ids.
  add(fxHuds::InitClassDesc());
  add(fxObjBase::InitClassDesc());
  // Must run before fxObjSpaceship::InitClassDesc in the loop below, so the registered descriptor
  // already carries its colour and AutoOrientDelay.
  CompleteSpaceshipClassDesc();
  for (ClassDesc* (*init)() :
       {&fxObjSpaceship::InitClassDesc, &fxObjExplorer::InitClassDesc, &fxObjTerraform::InitClassDesc,
        &fxObjTerrarium::InitClassDesc, &fxObjTrain::InitClassDesc, &fxObjRoad::InitClassDesc,
        &fxObjFlag::InitClassDesc, &fxObjSatellite::InitClassDesc, &fxBufferSeedNames::InitClassDesc,
        &fxSeedChange::InitClassDesc, &fxSetupNocturn::InitClassDesc, &fxBootText::InitClassDesc,
        &fxVirusExpansion::InitClassDesc, &fxLineExpansion::InitClassDesc, &fxVectorElectron::InitClassDesc,
        &fxImageBreak::InitClassDesc, &fxCameraNocturn::InitClassDesc, &fxMotionQuads::InitClassDesc})
    add(init());

  // A second start-up in the same process (tests) keeps the vocabulary it made the first time
  // instead of making a second seed or variable of every name.
  if (!FindVariable("Demo_Tweak", nullptr)) {
    // Two texture settings used by CreateSeeds. The clamped ones go to the virus logo and cell and
    // to the HUD textures. The tiled ones go to the organic space texture and the four planet
    // surface textures.
    TextureSettings clamped;
    clamped.filter = 1;
    clamped.wrapU = clamped.wrapV = 0;
    TextureSettings tiled;
    tiled.filter = 3;
    tiled.wrapU = tiled.wrapV = 2;
    CreateVariables();
    CreateSeeds(clamped, tiled);
  }
  // Runs on every start-up, including a repeated one. The variable configuration loads first, then
  // the seed configuration, whose apply generates every seed and so fills Planet_String through
  // the card callback.
  VariableManager::LoadConfig();
  SeedManager::LoadConfig();
}
