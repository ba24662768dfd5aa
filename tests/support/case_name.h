// Names a table-driven test after its case (the case's `name` member).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace meridox::testing {

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

}  // namespace meridox::testing
