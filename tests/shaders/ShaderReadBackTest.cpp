// Reading a uniform's current value back by name from a program's value block: the exact name,
// at most the record's words and never past the block.
#include <gtest/gtest.h>

#include <cstring>

#include "shaders/Shader.h"

namespace {

TEST(ShaderUniformReadBack, ByExactNameWithinTheRecordAndTheBlock) {
  shShader program;
  uint32_t block[16] = {};
  program.block = block;
  program.blockCapacity = 16;
  ASSERT_GE(program.AddVariable("uPos", UNIFORM_VEC3, KIND_PLAIN, 0, 1, ""), 0);
  ASSERT_GE(program.AddVariable("uScale", UNIFORM_FLOAT, KIND_PLAIN, 0, 1, ""), 0);
  const float pos[3] = {1.0f, 2.0f, 3.0f};
  std::memcpy(block + program.variables[0].dataSlot, pos, sizeof(pos));
  const float scale = 4.5f;
  std::memcpy(block + program.variables[1].dataSlot, &scale, sizeof(scale));

  float out[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_TRUE(program.GetVariableVec2("uPos", out));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], -1.0f);
  // Asked for more than it keeps: its words only (a float keeps its value and padding zeros).
  float wide[8] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_TRUE(program.GetVariableFloats("uScale", wide, 8));
  EXPECT_EQ(wide[0], 4.5f);
  EXPECT_EQ(wide[1], 0.0f);
  EXPECT_EQ(wide[program.variables[1].size - 1], 0.0f);
  EXPECT_EQ(wide[program.variables[1].size], -1.0f);
  EXPECT_FALSE(program.GetVariableFloat("uPo", out));
  EXPECT_FALSE(program.GetVariableFloat("uPos.x", out));
  EXPECT_FALSE(program.GetVariableFloat(nullptr, out));
  EXPECT_FALSE(program.GetVariableFloat("uPos", nullptr));
  // A record said to run past the block keeps to the block.
  program.variables[0].dataSlot = 14;
  out[0] = out[1] = out[2] = -1.0f;
  EXPECT_TRUE(program.GetVariableVec3("uPos", out));
  EXPECT_EQ(out[2], -1.0f);
  program.block = nullptr;
}

}  // namespace
