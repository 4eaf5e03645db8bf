// SPDX-License-Identifier: GPL-3.0-or-later
// Names for GoogleTest's parameterised tables: each row is named after its
// `name` field, with every character that a test name cannot hold made '_'.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace support {

struct RowName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    std::string name = info.param.name;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }
};

}  // namespace support
