// The core's interface texts: numbers of the texts it shows and writes, and the one
// interface-text object of the module.
#pragma once
#include "lang/multilang.h"

enum : UINT {
  IDS_PROGRAM_ERROR = 1473,
  IDS_USERDATA_NOT_FOUND = 1474,
  IDS_LOG_ERROR = 1603,
  IDS_LOG_WARNING = 1604,
  IDS_LOG_INFO = 1605,
};

bMultiLangModule &CoreTexts();
